// Palm time: an unsigned 32-bit count of seconds since 1904-01-01 00:00:00 in the
// device's local time; a Palm device keeps no time zone. The card's and the store's
// creation dates are Palm times.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace corvale {

inline constexpr std::chrono::local_days palmEpoch{std::chrono::year{1904} / std::chrono::January /
                                                   1};

// The Palm time of a local time: its seconds since the epoch, modulo 2^32.
constexpr std::uint32_t ToPalmTime(std::chrono::local_seconds when) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>((when - palmEpoch).count()));
}

// The local time a Palm time designates.
constexpr std::chrono::local_seconds FromPalmTime(std::uint32_t palmTime) {
  return palmEpoch + std::chrono::seconds{palmTime};
}

// The calendar date of a Palm time, the time of day dropped.
constexpr std::chrono::year_month_day PalmCalendarDate(std::uint32_t palmTime) {
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(FromPalmTime(palmTime))};
}

// The date of a Palm time as "MM/DD/YYYY" whatever the locale, as the Info dialog and
// the command line's info show it.
std::string PalmDateText(std::uint32_t palmTime);
// The date of a Palm time as "YYYY-MM-DD".
std::string PalmDateIso(std::uint32_t palmTime);
// The date and time of day of a Palm time as "YYYY-MM-DD HH:MM:SS".
std::string PalmDateTimeIso(std::uint32_t palmTime);

}  // namespace corvale
