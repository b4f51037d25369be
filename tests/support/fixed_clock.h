// The tests' clock: one fixed local time in place of the system's, so that the store date
// that every edit and every save stamps is the same on each run. Installed for the lifetime
// of the object; the clock that was there before comes back after it.
#pragma once

#include <cstdint>
#include <utility>

#include "rom/store_date.h"

namespace corvale::testing {

inline constexpr LocalDateTime fixedClock{2024, 5, 17, 10, 30, 0};
// The Palm time of fixedClock: the store date of a ROM saved under it.
inline const std::uint32_t fixedPalmTime = PalmTime(fixedClock);

class FixedClock {
 public:
  explicit FixedClock(LocalDateTime when = fixedClock)
      : previous_(SetLocalClock([when] { return when; })) {}
  ~FixedClock() { SetLocalClock(std::move(previous_)); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  LocalClock previous_;
};

}  // namespace corvale::testing
