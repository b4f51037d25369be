// A test with a ROM of its own, fresh for each test (empty path, modified flag clear,
// image all zero), that reads the fixed clock, so that the store date every edit and
// every save stamps is the same on each run.
#pragma once

#include <gtest/gtest.h>

#include "lifecycle/rom.h"
#include "rom/image.h"
#include "support/fixed_clock.h"

namespace corvale::testing {

class FreshSessionTest : public ::testing::Test {
 protected:
  Rom rom;
  RomImage& image = rom.image;

 private:
  FixedClock clock_;
};

}  // namespace corvale::testing
