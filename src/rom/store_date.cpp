#include "rom/store_date.h"

#include <ctime>
#include <utility>

#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_time.h"

namespace corvale {
namespace {

LocalClock& Clock() {
  // Starts empty, which StampStoreDate takes to mean the system clock.
  static LocalClock clock;
  return clock;
}

}  // namespace

std::uint32_t PalmTime(const LocalDateTime& when) {
  using namespace std::chrono;
  const local_days date{year{when.year} / month{static_cast<unsigned>(when.month)} /
                        day{static_cast<unsigned>(when.day)}};
  return ToPalmTime(date + hours{when.hour} + minutes{when.minute} + seconds{when.second});
}

LocalDateTime SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: February 2001 arrives as 101 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

LocalClock SetLocalClock(LocalClock clock) { return std::exchange(Clock(), std::move(clock)); }

void StampStoreDate(RomImage& image) {
  const RomFormat& f = image.Format();
  const LocalDateTime now = Clock() ? Clock()() : SystemLocalTime();
  image.Write32(f.storeCreated, PalmTime(now));
}

}  // namespace corvale
