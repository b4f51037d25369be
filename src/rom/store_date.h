// Palm time: an unsigned 32-bit count of seconds since 1904-01-01 00:00:00 local
// time, and the store's creation date that every edit stamps.
#pragma once

#include <cstdint>
#include <functional>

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

// Whole days from 1904-01-01 to the date, in the Gregorian calendar.
std::int64_t DaysSince1904(int year, int month, int day);
// (days * 86400 + seconds since midnight) modulo 2^32.
std::uint32_t PalmTime(const LocalDateTime& when);

// The clock StampStoreDate reads; by default the system's local time, fractions of
// a second dropped. Tests put a fixed clock in its place.
using LocalClock = std::function<LocalDateTime()>;
LocalDateTime SystemLocalTime();
void SetLocalClock(LocalClock clock);  // an empty clock restores the system's

// Writes the current Palm time into storeCreated, big-endian.
void StampStoreDate();

}  // namespace corvale
