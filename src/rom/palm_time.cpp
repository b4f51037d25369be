#include "rom/palm_time.h"

#include <cstdio>

namespace corvale {

std::string PalmDateText(std::uint32_t palmTime) {
  const std::chrono::year_month_day date = PalmCalendarDate(palmTime);
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
  return text;
}

std::string PalmDateIso(std::uint32_t palmTime) {
  const std::chrono::year_month_day date = PalmCalendarDate(palmTime);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace corvale
