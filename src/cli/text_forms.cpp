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

CivilDate PalmDate(std::uint32_t palmTime) {
  // Days from 1970-01-01; 1904-01-01 lies 24107 days before it. The conversion to a
  // Gregorian date counts in 400-year eras from 0000-03-01.
  const std::int64_t z = std::int64_t{palmTime / 86400} - 24107 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

std::string PalmDateText(std::uint32_t palmTime) {
  const CivilDate date = PalmDate(palmTime);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

std::string PalmDateIso(std::uint32_t palmTime) {
  const CivilDate date = PalmDate(palmTime);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace corvale::cli
