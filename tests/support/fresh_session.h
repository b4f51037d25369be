// A test that starts from the state of a new process (empty ROM path, modified flag
// clear, image all zero) and reads the fixed clock, so that the store date every edit
// and every save stamps is the same on each run.
#pragma once

#include <gtest/gtest.h>

#include "lifecycle/session.h"
#include "support/fixed_clock.h"

namespace corvale::testing {

class FreshSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }

 private:
  FixedClock clock_;
};

}  // namespace corvale::testing
