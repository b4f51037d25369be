#include "databases/database_file_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "lifecycle/file_layer.h"
#include "rom/layout.h"

namespace corvale {
namespace {

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The file offset of a staged record's data, as its entry names it.
std::uint32_t DataOffset(const StagedRecord& record, std::uint32_t entrySize) {
  return BigEndian32(record.entry + EntryLocationOffset(entrySize));
}

}  // namespace

bool ReadDatabaseFile(const std::string& path, StagedDatabaseHeader& header,
                      StagedRecord* records) {
  if (!IsExistingFile(path)) return false;
  std::optional<InputFile> file = InputFile::Open(path);
  if (!file) return false;

  // From here on a rejection only marks the result; the reading goes on in order, so
  // that a file is always read the same way, front to back, one call per field.
  bool good = true;
  if (file->Read(header.fields, headerFieldsLength) != headerFieldsLength) good = false;

  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (file->Read(&high, 1) != 1) good = false;
  if (file->Read(&low, 1) != 1) good = false;
  const std::uint32_t count = std::uint32_t{high} * 256 + low;
  header.recordCount = static_cast<std::uint16_t>(count);

  if (count == 0 || count > maxStagedRecords) {
    good = false;
  } else {
    const std::uint32_t entrySize = EntrySizeOf(header);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (file->Read(records[i].entry, entrySize) != entrySize) good = false;
    }

    // The first record's data must follow the list directly, or after a 2-byte gap;
    // anything between them (an app-info or sort-info block) is not accepted.
    const std::uint32_t listEnd = recordList + entrySize * count;
    const std::uint32_t firstOffset = DataOffset(records[0], entrySize);
    const bool hasGap = firstOffset == listEnd + fileGapLength;
    if (firstOffset != listEnd && !hasGap) good = false;
    if (hasGap) {
      if (file->Read(header.gap, fileGapLength) != fileGapLength) good = false;
    } else {
      header.gap[0] = 0;
      header.gap[1] = 0;
    }

    for (std::uint32_t i = 0; i < count; ++i) {
      // The last record takes everything that is left of the file; the others end where
      // the next one begins. An offset that goes down gives a huge length (modulo 2^32).
      std::uint64_t length = 0;
      if (i + 1 == count) {
        const std::uint64_t size = file->Length();
        length = size > file->Position() ? size - file->Position() : 0;
      } else {
        length = DataOffset(records[i + 1], entrySize) - DataOffset(records[i], entrySize);
      }
      records[i].dataLength =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(length, UINT32_MAX));
      if (length == 0 || length > maxRecordLength) {
        good = false;
        continue;
      }
      if (file->Read(records[i].data, length) != length) good = false;
    }
  }

  if (!file->AtEnd()) good = false;
  return good;
}

}  // namespace corvale
