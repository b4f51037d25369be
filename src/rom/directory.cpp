/*
 * Looks databases up by following card addresses through the image: the directory leads to its
 * entries, an entry to a header, and the header to its record entries and blocks. Nothing is
 * cached, so offsets must be fetched again after an edit that moves chunks. Positions must lie
 * within 1 to DatabaseCount.
 */
#include "rom/directory.h"

#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

std::uint32_t DirectoryOffset() { return AddressToOffset(directoryAddress); }

std::uint32_t DatabaseCount() { return Read16(DirectoryOffset() + directoryCount); }

std::uint32_t DirectoryEntryOffset(std::uint32_t position) {
  return DirectoryEntryField(DirectoryOffset(), position);
}

std::uint32_t DatabaseHeaderOffset(std::uint32_t position) {
  return AddressToOffset(DirectoryEntryOffset(position));
}

std::uint32_t RecordCount(std::uint32_t header) { return Read16(header + recordCount); }

bool IsResourceDatabase(std::uint32_t header) { return (Read8(header + dbResourceFlag) & 1) != 0; }

std::uint32_t EntrySize(std::uint32_t header) {
  return IsResourceDatabase(header) ? resourceEntrySize : recordEntrySize;
}

std::uint32_t EntryChunkField(std::uint32_t header, std::uint32_t index) {
  return EntryChunkFieldOf(header, index, EntrySize(header));
}

std::array<std::uint32_t, 2> BlockFields(std::uint32_t header) {
  return {header + dbAppInfo, header + dbSortInfo};
}

std::string TypeCreator(std::uint32_t header) {
  std::string text(8, '\0');
  for (std::uint32_t i = 0; i < 8; ++i) text[i] = static_cast<char>(Read8(header + dbType + i));
  return text;
}

std::string ReadName(std::uint32_t offset, std::uint32_t width) {
  std::string text;
  for (std::uint32_t i = 0; i < width; ++i) {
    const std::uint8_t byte = Read8(offset + i);
    // A name that fills the whole width needs no zero byte.
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

std::uint32_t DatabaseSize(std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(position);
  // With a 90-byte header chunk, no blocks and one 40-byte record chunk, the total is 90 + 4 + 40
  // = 134.
  std::uint32_t size = ChunkSize(header) + directoryEntrySize;
  for (const std::uint32_t field : BlockFields(header)) {
    // The zero test precedes the conversion, since an offset made from address 0 would designate
    // no chunk.
    if (Read32(field) != 0) size += ChunkSize(AddressToOffset(field));
  }
  const std::uint32_t records = RecordCount(header);
  // Read once here; EntryChunkField would read the resource flag again for every record.
  const std::uint32_t entrySize = EntrySize(header);
  for (std::uint32_t i = 1; i <= records; ++i) {
    const std::uint32_t field = EntryChunkFieldOf(header, i, entrySize);
    if (Read32(field) == 0) continue;
    size += ChunkSize(AddressToOffset(field));
  }
  return size;
}

}  // namespace corvale
