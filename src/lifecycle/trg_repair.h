// The TRG repair: a TRG card stores the free chunk's data erased and three header
// addresses in a form of its own, so its stored checksum matches only once they are
// rebuilt as the device sees them.
#pragma once

#include <cstdint>

#include "rom/image.h"

namespace corvale {

struct TrgRepairOutcome {
  bool checksumMatches = false;
  std::uint16_t checksumAfter = 0;  // computed over the repaired image
};

// Rebuilds a few header addresses and the free chunk's contents, and tells whether the
// checksum matches now. A repaired image differs from its file: the caller marks it
// modified, so that it is written at close whatever else happens, even when the checksum
// still fails.
TrgRepairOutcome RepairTrgImage(RomImage& image);

}  // namespace corvale
