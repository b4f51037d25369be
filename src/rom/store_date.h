// The store's creation date that every edit stamps, in Palm time (see palm_time.h),
// and the clock it reads.
#pragma once

#include <cstdint>
#include <functional>

#include "rom/image.h"

namespace corvale {

// A local date and time to the second, as the system clock shows it.
struct LocalDateTime {
  int year = 1904;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The Palm time of a local date and time, modulo 2^32.
std::uint32_t PalmTime(const LocalDateTime& when);

// The clock StampStoreDate reads; by default the system's local time, fractions of
// a second dropped. Tests put a fixed clock in its place.
using LocalClock = std::function<LocalDateTime()>;
LocalDateTime SystemLocalTime();
// Puts `clock` in place (an empty clock is the system's) and returns the one it replaces.
LocalClock SetLocalClock(LocalClock clock);

// Writes the current Palm time into storeCreated, big-endian.
void StampStoreDate(RomImage& image);

}  // namespace corvale
