#include "rom/store_date.h"

#include <ctime>
#include <utility>

#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

LocalClock& Clock() {
  static LocalClock clock;
  return clock;
}

// Days from 1970-01-01 to a Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t DaysSince1904(int year, int month, int day) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
         DaysFromCivil(1904, 1, 1);
}

std::uint32_t PalmTime(const LocalDateTime& when) {
  const std::int64_t seconds = DaysSince1904(when.year, when.month, when.day) * 86400 +
                               when.hour * 3600 + when.minute * 60 + when.second;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

LocalDateTime SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void SetLocalClock(LocalClock clock) { Clock() = std::move(clock); }

void StampStoreDate() {
  const LocalDateTime now = Clock() ? Clock()() : SystemLocalTime();
  Write32(storeCreated, PalmTime(now));
}

}  // namespace corvale
