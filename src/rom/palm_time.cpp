#include "rom/palm_time.h"

#include <fmt/core.h>

namespace corvale {
namespace {

// The date of a Palm time in a format whose arguments are the year, the month and the day.
std::string DateText(std::uint32_t palmTime, fmt::format_string<int, unsigned, unsigned> format) {
  const std::chrono::year_month_day date = PalmCalendarDate(palmTime);
  return fmt::format(format, static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

}  // namespace

std::string PalmDateText(std::uint32_t palmTime) {
  return DateText(palmTime, "{1:02}/{2:02}/{0:04}");
}

std::string PalmDateIso(std::uint32_t palmTime) {
  return DateText(palmTime, "{0:04}-{1:02}-{2:02}");
}

std::string PalmDateTimeIso(std::uint32_t palmTime) {
  const std::uint32_t seconds = palmTime % 86400;
  return PalmDateIso(palmTime) +
         fmt::format(" {:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace corvale
