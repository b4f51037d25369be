#include "databases/staging_area.h"

namespace corvale {
namespace {
// About 24 MB, in zero-initialised static data: room for the largest accepted file.
StagingArea staging;
}  // namespace

StagingArea& Staging() { return staging; }

std::uint32_t EntrySizeOf(const StagedDatabaseHeader& header) {
  return (header.fields[33] & 1) != 0 ? 10 : 8;
}

std::uint32_t StagedEntrySize() { return EntrySizeOf(staging.header); }

}  // namespace corvale
