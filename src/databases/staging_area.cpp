/*
 * Derives the entry length of a staged database's record list from one header bit.
 */
#include "databases/staging_area.h"

namespace corvale {
std::uint32_t EntrySizeOf(const StagedDatabaseHeader& header) {
  return (header.fields[dbfile::resourceFlag] & 1) != 0 ? dbfile::resourceEntrySize
                                                        : dbfile::recordEntrySize;
}

}  // namespace corvale
