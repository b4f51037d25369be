/*
 * Places every part of a database file by arithmetic, then fills a zeroed buffer of the final
 * size. The offset methods build on each other: BlocksOffset ends the record list and gap,
 * FirstDataOffset adds the two blocks, and Build relies on both. The free functions supply
 * patterned records and whole test files, and bring a file without a gap into the gapped shape.
 */
#include "support/database_file_builder.h"

#include <algorithm>
#include <utility>

namespace corvale::testing {
namespace {

constexpr std::uint32_t headerLength = 78;  // 76 header fields, then the record count

// Stops at the shorter of text and width and writes no terminator: the rest of a field keeps the
// zeros of its buffer, and a 32-character name fills its field completely.
void PutText(Bytes& bytes, std::uint32_t offset, const std::string& text, std::uint32_t width) {
  for (std::uint32_t i = 0; i < width && i < text.size(); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

}  // namespace

std::uint32_t DatabaseFile::BlocksOffset() const {
  return headerLength + EntrySize() * static_cast<std::uint32_t>(records.size()) + (gap ? 2 : 0);
}

// Three resource records with a gap end at 78 + 30 + 2 = 110; a 20-byte AppInfo block then puts
// the first data at 130.
std::uint32_t DatabaseFile::FirstDataOffset() const {
  return BlocksOffset() + static_cast<std::uint32_t>(appInfo.size() + sortInfo.size());
}

// In a resource entry the type and ID take the first 6 bytes, so entry 2 has its offset at 78 + 20
// + 6 = 104.
std::uint32_t DatabaseFile::OffsetField(std::uint32_t index) const {
  return headerLength + EntrySize() * index + (resource ? 6 : 0);
}

Bytes DatabaseFile::EntryCarried(std::uint32_t index) const {
  Bytes entry(EntrySize(), 0);
  if (resource) {
    PutText(entry, 0, "tRes", 4);   // resource type
    Put16(entry, 4, 1000 + index);  // resource ID
  } else {
    // The low four bits cycle with the index: entry 18 gets 0x42.
    entry[4] = static_cast<std::uint8_t>(0x40 | (index & 0x0F));  // attributes, category
    entry[5] = static_cast<std::uint8_t>(index >> 16);            // 3-byte unique ID
    entry[6] = static_cast<std::uint8_t>(index >> 8);
    entry[7] = static_cast<std::uint8_t>(index + 1);
  }
  return entry;
}

Bytes DatabaseFile::Build() const {
  std::uint32_t size = FirstDataOffset();
  for (const Bytes& record : records) size += static_cast<std::uint32_t>(record.size());
  Bytes bytes(size, 0);

  PutText(bytes, 0, name, 32);
  Put16(bytes, 32, resource ? 0x0001 : 0x0008);  // attributes: resource bit, or backup
  Put16(bytes, 34, 1);                           // version
  Put32(bytes, 36, 0xB5A1C2D3);                  // creation date
  Put32(bytes, 40, 0xB5A1C2D4);                  // modification date
  Put32(bytes, 48, 7);                           // modification number
  PutText(bytes, 60, type, 4);
  PutText(bytes, 64, creator, 4);
  Put32(bytes, 68, 0x00123456);  // unique ID seed
  Put16(bytes, 76, static_cast<std::uint32_t>(records.size()));

  std::uint32_t dataOffset = FirstDataOffset();
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const Bytes carried = EntryCarried(i);
    // The carried bytes must go in first, since their zeroed offset part would wipe out an offset
    // already stored.
    std::copy(carried.begin(), carried.end(), bytes.begin() + headerLength + EntrySize() * i);
    Put32(bytes, OffsetField(i), dataOffset);
    std::copy(records[i].begin(), records[i].end(), bytes.begin() + dataOffset);
    dataOffset += static_cast<std::uint32_t>(records[i].size());
  }
  std::uint32_t blockOffset = BlocksOffset();
  // An absent block keeps a zero offset field; without AppInfo, SortInfo starts at BlocksOffset
  // itself.
  for (const auto& [block, field] : {std::pair{&appInfo, 52u}, std::pair{&sortInfo, 56u}}) {
    if (block->empty()) continue;
    Put32(bytes, field, blockOffset);
    std::copy(block->begin(), block->end(), bytes.begin() + blockOffset);
    blockOffset += static_cast<std::uint32_t>(block->size());
  }
  if (gap) {
    const std::uint32_t at = BlocksOffset() - 2;
    bytes[at] = gapBytes[0];
    bytes[at + 1] = gapBytes[1];
  }
  return bytes;
}

Bytes PatternRecord(std::uint32_t length, std::uint32_t seed) {
  Bytes bytes(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    // Values run from 1 to 251, so a byte left at zero cannot pass for record data. Byte 1 with
    // seed 2 is 7 + 62 + 1 = 70.
    bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + (i >> 8)) % 251 + 1);
  }
  return bytes;
}

DatabaseFile FileWithRecords(std::uint32_t count, const std::vector<std::uint32_t>& lengths,
                             bool resource, bool gap) {
  DatabaseFile file;
  file.resource = resource;
  file.gap = gap;
  file.type = resource ? "appl" : "DATA";
  for (std::uint32_t i = 0; i < count; ++i) {
    // `lengths` needs at least one element when `count` is not 0, because its size is the divisor.
    file.records.push_back(PatternRecord(lengths[i % lengths.size()], i));
  }
  return file;
}

std::string WriteIn(const ScratchFolder& folder, const std::string& fileName, const Bytes& bytes) {
  const auto path = folder.File(fileName);
  WriteFile(path, bytes);
  return path.string();
}

Bytes WithRecordListGap(const Bytes& file) {
  if (file.size() < 78) return file;
  const std::uint32_t entrySize = (file[33] & 1) != 0 ? 10 : 8;
  const std::uint32_t count = Get16(file, 76);
  const std::uint32_t listEnd = 78 + entrySize * count;
  std::vector<std::uint32_t> fields;  // the data offsets, AppInfo and SortInfo first
  for (const std::uint32_t field : {52u, 56u})
    if (Get32(file, field) != 0) fields.push_back(field);
  // A resource entry's offset follows its type and ID; a record entry's comes first.
  const std::uint32_t within = entrySize == 10 ? 6 : 0;
  for (std::uint32_t i = 0; i < count; ++i) fields.push_back(78 + entrySize * i + within);
  const std::uint32_t first =
      fields.empty() ? static_cast<std::uint32_t>(file.size()) : Get32(file, fields.front());
  // Two plain records end the list at 94: a first offset of 94 gets the gap, while 96 means it is
  // there already, so a second call changes nothing.
  if (first != listEnd || file.size() < listEnd) return file;
  Bytes gapped = file;
  // The fields all lie before the insertion point, so they can be corrected first and keep their
  // places. Zero block offsets were not collected and stay 0.
  for (const std::uint32_t field : fields) Put32(gapped, field, Get32(file, field) + 2);
  gapped.insert(gapped.begin() + listEnd, 2, std::uint8_t{0});
  return gapped;
}

}  // namespace corvale::testing
