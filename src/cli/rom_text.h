// How the command line reads and writes the texts of a ROM: names, types, creators and
// the card's and store's names are bytes in the handheld's code page 1252 and may hold
// anything, so they are decoded as the window decodes them and nothing reaches the
// terminal or a JSON reader unescaped.
#pragma once

#include <string>
#include <string_view>

namespace corvale::cli {

// The text as UTF-8, read as the window reads it (DisplayCodePoints): bytes that are
// valid UTF-8 stand as they are, any other text is decoded from code page 1252, whose
// five undefined bytes become C1 control characters, so that the escaping below shows
// them as bytes. Nothing is escaped here: this is what a name given on the command line
// is compared with.
std::string RomTextUtf8(std::string_view bytes);

// For the terminal: the decoded text in UTF-8, a backslash doubled, and every control
// character (below 0x20, 0x7F, and the undefined bytes) as \xNN.
std::string TerminalText(std::string_view bytes);

// A JSON string literal, quotes included: the decoded text in UTF-8, " and \ escaped,
// every control character (below 0x20, 0x7F, and the undefined bytes) as \u00XX.
std::string JsonText(std::string_view bytes);

// The number of characters the decoded text takes on a terminal, escapes included: what
// a column of names is padded by.
std::size_t TerminalWidth(std::string_view terminalText);

}  // namespace corvale::cli
