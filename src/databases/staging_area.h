// The staged database: what reading a database file gives and an import takes, before
// the image changes. It holds whatever the file holds (any record count, records and
// blocks of any accepted length).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "databases/database_file_layout.h"

namespace corvale {

inline constexpr std::uint32_t maxRecordLength = 65535;
// The header fields of a database file, name to the next record list; the record count
// follows them.
inline constexpr std::uint32_t headerFieldsLength = dbfile::headerFieldsLength;
// The length of the optional gap between a file's record list and what follows it.
inline constexpr std::uint32_t fileGapLength = 2;

// The file's first 76 bytes as they stand (the AppInfo and SortInfo fields hold the
// file's offsets), then the record count in the machine's own byte order, then the 2 gap
// bytes between the file's record list and what follows it (zero when the file has no
// gap).
struct StagedDatabaseHeader {
  std::uint8_t fields[headerFieldsLength] = {};
  std::uint16_t recordCount = 0;
  std::uint8_t gap[fileGapLength] = {};
};

// Bytes the staging area holds, in its `body`.
using StagedBytes = std::span<const std::uint8_t>;

// One record: its entry from the file's record list (10 bytes for a resource database,
// the first 8 for a record database) and its data. Empty data is an empty record, which
// the store holds as an entry without a chunk.
struct StagedRecord {
  std::uint8_t entry[dbfile::resourceEntrySize] = {};
  StagedBytes data;
};

// Moving a staging area keeps its bytes where they are, so the spans stay valid; it is
// not copied.
struct StagingArea {
  StagedDatabaseHeader header;
  // Empty when the file has no such block (an accepted block is never empty).
  StagedBytes appInfo;
  StagedBytes sortInfo;
  std::vector<StagedRecord> records;  // header.recordCount of them
  // What follows the record list and the gap, up to the end of the file: the blocks and
  // the records lie in it one after the other, as in the file, and the spans above
  // designate them.
  std::unique_ptr<std::uint8_t[]> body;
};

// 10 when bit 0 of byte 33 of the staged header is set (a resource database), else 8.
// The attribute bit alone decides, never the file name.
std::uint32_t EntrySizeOf(const StagedDatabaseHeader& header);

}  // namespace corvale
