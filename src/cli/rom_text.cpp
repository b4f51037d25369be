#include "cli/rom_text.h"

#include <fmt/core.h>

#include "rom/palm_text.h"

namespace corvale::cli {
namespace {

void AppendUtf8(std::string& out, char32_t c) { out += Utf8Text(std::u32string_view(&c, 1)); }

}  // namespace

std::string RomTextUtf8(std::string_view bytes) { return Utf8Text(DisplayCodePoints(bytes)); }

std::string TerminalText(std::string_view bytes) { return EscapedText(bytes); }

std::string JsonText(std::string_view bytes) {
  std::string text = "\"";
  for (const char32_t c : DisplayCodePoints(bytes)) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (IsControlCharacter(c)) {
      text += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
    } else {
      AppendUtf8(text, c);
    }
  }
  text += '"';
  return text;
}

std::size_t TerminalWidth(std::string_view terminalText) {
  std::size_t width = 0;
  for (const char c : terminalText) {
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is C3 A9 and counts 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace corvale::cli
