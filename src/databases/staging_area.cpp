#include "databases/staging_area.h"

namespace corvale {
std::uint32_t EntrySizeOf(const StagedDatabaseHeader& header) {
  return (header.fields[dbResourceFlag] & 1) != 0 ? resourceEntrySize : recordEntrySize;
}

}  // namespace corvale
