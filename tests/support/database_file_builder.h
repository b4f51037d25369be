// Builds Palm OS database files (.prc and .pdb) byte by byte, as a Palm program writes
// them: the 78-byte header, the record list, an optional 2-byte gap, the optional AppInfo
// and SortInfo blocks, then the records' data one after the other. Tests then damage the bytes to
// make the malformed ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/big_endian.h"  // for damaging built files
#include "support/rom_builder.h"

namespace corvale::testing {

using Bytes = std::vector<std::uint8_t>;

struct DatabaseFile {
  std::string name = "TestDB";
  std::string type = "DATA";     // exactly 4 characters (zero bytes allowed)
  std::string creator = "Test";  // exactly 4 characters
  bool resource = false;         // 10-byte entries and attribute bit 0, else 8-byte entries
  bool gap = false;              // the 2 bytes between record list and first record
  std::uint8_t gapBytes[2] = {0xA5, 0x5A};
  Bytes appInfo;               // empty: no AppInfo block (its offset field holds 0)
  Bytes sortInfo;              // empty: no SortInfo block
  std::vector<Bytes> records;  // an empty one is an empty record

  std::uint32_t EntrySize() const { return resource ? 10 : 8; }
  // File offset of what follows the record list and the gap: the AppInfo block, the
  // SortInfo block or the first record's data.
  std::uint32_t BlocksOffset() const;
  // File offset of the first record's data.
  std::uint32_t FirstDataOffset() const;
  // File offset of the 4-byte data offset of record entry `index` (from 0).
  std::uint32_t OffsetField(std::uint32_t index) const;
  // The 10 or 8 bytes that entry `index` holds apart from its data offset, as they
  // stand in the file (offset bytes zero): resource type and ID, or attributes and ID.
  Bytes EntryCarried(std::uint32_t index) const;

  Bytes Build() const;
};

// `length` bytes of a pattern that differs from record to record (by `seed`), so that a
// shifted or swapped byte shows at once.
Bytes PatternRecord(std::uint32_t length, std::uint32_t seed);

// A file of `count` records of the given lengths, cycling through `lengths`.
DatabaseFile FileWithRecords(std::uint32_t count, const std::vector<std::uint32_t>& lengths,
                             bool resource, bool gap);

// A real database file as a store gives it back by extraction, which always writes the
// 2 gap bytes after the record list, as zeros: a file written without them (nothing
// between its record list and the first block or record) gets them, 2 bytes longer,
// with every data offset 2 bytes further on; other files stay as they are.
Bytes WithRecordListGap(const Bytes& file);

// Writes the bytes as a file of that name in the folder and returns its full path.
std::string WriteIn(const ScratchFolder& folder, const std::string& fileName, const Bytes& bytes);

}  // namespace corvale::testing
