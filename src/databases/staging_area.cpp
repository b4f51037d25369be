/*
 * Owns the single staging area, so a reference from Staging() stays valid but shows whatever was
 * staged last.
 */
#include "databases/staging_area.h"

namespace corvale {
namespace {
StagingArea staging;
}  // namespace

StagingArea& Staging() { return staging; }

std::uint32_t EntrySizeOf(const StagedDatabaseHeader& header) {
  return (header.fields[dbResourceFlag] & 1) != 0 ? resourceEntrySize : recordEntrySize;
}

std::uint32_t StagedEntrySize() { return EntrySizeOf(staging.header); }

}  // namespace corvale
