// The TRG repair: a TRG card stores the free chunk's data erased and three header
// addresses in a form of its own, so its stored checksum matches only once they are
// rebuilt as the device sees them.
#pragma once

#include <cstdint>

namespace corvale {

struct TrgRepairOutcome {
  bool checksumMatches = false;
  std::uint16_t checksumAfter = 0;  // computed over the repaired image
};

// Rebuilds a few header addresses and the free chunk's contents, sets the modified flag,
// and tells whether the checksum matches now.
TrgRepairOutcome RepairTrgImage();

}  // namespace corvale
