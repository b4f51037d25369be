// How the command line writes ROM texts. Names in a ROM are bytes in the
// handheld's own character set and may hold anything, so nothing from the image reaches
// the terminal or a JSON reader unescaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale::cli {

// For the terminal: printable ASCII as it stands, a backslash doubled, every other byte
// as \xNN.
std::string TerminalText(std::string_view bytes);

// A JSON string literal, quotes included: printable ASCII as it stands (" and \ escaped),
// every other byte b as \u00XX. Each code point is one byte of the name, so a reader
// gets the exact bytes back.
std::string JsonText(std::string_view bytes);

}  // namespace corvale::cli
