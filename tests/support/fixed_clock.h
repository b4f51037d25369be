// The tests' clock: one fixed local time in place of the system's, so that the store date
// that every edit and every save stamps is the same on each run. Installed for the lifetime
// of the object; the system's clock comes back after it.
#pragma once

#include <cstdint>

#include "rom/store_date.h"

namespace corvale::testing {

inline constexpr LocalDateTime fixedClock{2024, 5, 17, 10, 30, 0};
// The Palm time of fixedClock: the store date of a ROM saved under it.
inline const std::uint32_t fixedPalmTime = PalmTime(fixedClock);

class FixedClock {
 public:
  explicit FixedClock(LocalDateTime when = fixedClock) {
    SetLocalClock([when] { return when; });
  }
  ~FixedClock() { SetLocalClock({}); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace corvale::testing
