// A test that starts from the state of a new process (empty ROM path, modified flag
// clear, image all zero) and reads a fixed local clock, so that the store date every edit
// and every save stamps is the same on each run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "lifecycle/session.h"
#include "rom/store_date.h"

namespace corvale::testing {

inline constexpr LocalDateTime fixedClock{2024, 5, 17, 10, 30, 0};
inline const std::uint32_t fixedPalmTime = PalmTime(fixedClock);

class FreshSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    SetLocalClock([] { return fixedClock; });
  }
  void TearDown() override {
    SetLocalClock({});
    ResetSession();
  }
};

}  // namespace corvale::testing
