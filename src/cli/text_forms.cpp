/*
 * Turns raw bytes into printable ASCII one byte at a time, once for a terminal and once for a JSON
 * reader. Both functions pass printable bytes through and differ in how they escape the rest.
 */
#include "cli/text_forms.h"

#include <cstdio>

namespace corvale::cli {
namespace {

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

std::string TerminalText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, 0xE9 would otherwise reach snprintf as a negative int and print as
    // FFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      text += "\\\\";
    } else if (IsPrintableAscii(byte)) {
      text += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

std::string JsonText(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += c;
    } else if (IsPrintableAscii(byte)) {
      text += c;
    } else {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      text += escaped;
    }
  }
  text += '"';
  return text;
}

}  // namespace corvale::cli
