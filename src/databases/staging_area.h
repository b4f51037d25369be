// The staging area: where a database file is read before it is imported. One block in
// the program's static data, reused by every import; nothing is allocated per file.
#pragma once

#include <cstdint>

#include "rom/layout.h"

namespace corvale {

inline constexpr std::uint32_t maxStagedRecords = 383;
inline constexpr std::uint32_t maxRecordLength = 65535;
// The header fields that a database file and a database header in ROM share, name to
// sort-info field; the record count follows them.
inline constexpr std::uint32_t headerFieldsLength = recordCount;
// The length of the optional gap between a file's record list and its first record.
inline constexpr std::uint32_t fileGapLength = 2;

// The file's first 76 bytes as they stand, then the record count in the machine's own
// byte order, then the 2 gap bytes between the file's record list and its first record
// (zero when the file has no gap).
struct StagedDatabaseHeader {
  std::uint8_t fields[headerFieldsLength];
  std::uint16_t recordCount;
  std::uint8_t gap[fileGapLength];
};
static_assert(sizeof(StagedDatabaseHeader) == 80);

// One record: its entry from the file's record list (10 bytes for a resource database,
// the first 8 for a record database), its data, and its data length in machine order in
// the slot's last 4 bytes.
struct StagedRecord {
  std::uint8_t entry[resourceEntrySize];
  std::uint8_t data[65538];
  std::uint32_t dataLength;
};
static_assert(sizeof(StagedRecord) == 65552);

struct StagingArea {
  StagedDatabaseHeader header;
  StagedRecord records[maxStagedRecords];
};

StagingArea& Staging();

// 10 when bit 0 of byte 33 of the staged header is set (a resource database), else 8.
// The attribute bit alone decides, never the file name.
std::uint32_t StagedEntrySize();
// The same rule for any staged header.
std::uint32_t EntrySizeOf(const StagedDatabaseHeader& header);

}  // namespace corvale
