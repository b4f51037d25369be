// Texts stored in a ROM (the names of the card, the store and the databases, types and
// creators) are bytes of the Palm OS character set, Windows code page 1252. The window
// and the command line read them through these two functions, so both show a name alike.
#pragma once

#include <string>
#include <string_view>

namespace corvale {

// Code page 1252, byte by byte: 0x80 to 0x9F by the code page's table, the five bytes it
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) as the C1 control character of the same
// value, every other byte as the Latin-1 character of the same value.
std::u32string PalmCodePoints(std::string_view bytes);

// A text to show: bytes that are valid UTF-8 as a whole, with no C1 control character,
// read as UTF-8 (the system's file names in a message, a name written by a desktop
// tool); anything else as code page 1252.
std::u32string DisplayCodePoints(std::string_view bytes);

// A control character: below 0x20, 0x7F, and 0x80 to 0x9F (the C1 controls, among them
// the five bytes code page 1252 leaves undefined). Every way a name leaves the program
// (a terminal, JSON, a file name) escapes or replaces exactly these.
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The code points in UTF-8.
std::string Utf8Text(std::u32string_view text);

// A text to print where control bytes must not pass, such as a terminal: the bytes read
// by DisplayCodePoints, in UTF-8, a backslash doubled, and every control character
// (below 0x20, 0x7F, and 0x80 to 0x9F, which holds the five bytes code page 1252 leaves
// undefined) as \xNN. What the detail lines of a refusal show a name as.
std::string EscapedText(std::string_view bytes);

}  // namespace corvale
