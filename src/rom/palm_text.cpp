/*
 * Turns stored bytes into code points, and code points into UTF-8 for display. DisplayCodePoints
 * tries strict UTF-8 and falls back to PalmCodePoints, which has a character for every byte, so no
 * name is refused. EscapedText builds on that reading and sends what it need not escape through
 * Utf8Text.
 */
#include "rom/palm_text.h"

#include <fmt/core.h>

namespace corvale {
namespace {

// Code page 1252 from 0x80 to 0x9F; the rest of its upper half is Latin-1.
constexpr char32_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool DecodeUtf8(std::string_view bytes, std::u32string& out) {
  // After a false return `out` still holds the code points decoded before the bad sequence, so the
  // caller must discard it.
  out.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    // The lowest code point that needs this length. Anything lower is overlong: C0 80 decodes to
    // 0, below 0x80, and is refused.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
      smallest = 0x10000;
    } else {
      // A continuation byte with no lead, or a byte from 0xF8 up, starts no sequence.
      return false;
    }
    // Must come before the loop below, which reads up to bytes[i + length - 1].
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
      c = c << 6 | (next & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += length;
  }
  return true;
}

bool HasC1Control(std::u32string_view text) {
  for (const char32_t c : text) {
    if (c >= 0x80 && c <= 0x9F) return true;
  }
  return false;
}

}  // namespace

std::u32string PalmCodePoints(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  for (const char b : bytes) {
    // A plain char may be signed; without the cast, bytes from 0x80 up could be negative and miss
    // the table's range.
    const auto byte = static_cast<unsigned char>(b);
    text.push_back(byte >= 0x80 && byte <= 0x9F ? cp1252High[byte - 0x80] : char32_t{byte});
  }
  return text;
}

std::u32string DisplayCodePoints(std::string_view bytes) {
  std::u32string text;
  // C2 80 is valid UTF-8 for the control U+0080, but the second test sends it to code page 1252,
  // where it reads as U+00C2 and U+20AC.
  if (DecodeUtf8(bytes, text) && !HasC1Control(text)) return text;
  return PalmCodePoints(bytes);
}

std::string Utf8Text(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char32_t c : DisplayCodePoints(bytes)) {
    // Doubled so that a name holding the four characters \x0A stays distinct from one holding a
    // line feed.
    if (c == '\\') {
      text += "\\\\";
    } else if (IsControlCharacter(c)) {
      // Two digits are enough, as no control character lies above 0x9F.
      text += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
    } else {
      text += Utf8Text(std::u32string_view(&c, 1));
    }
  }
  return text;
}

}  // namespace corvale
