#include "rom/directory.h"

#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_store.h"

namespace corvale {

std::uint32_t DirectoryOffset(const RomImage& image) {
  return image.AddressToOffset(directoryAddress);
}

std::uint32_t DatabaseCount(const RomImage& image) {
  if (image.IsNor()) return os5::StoredDatabaseCount(image.Bytes());
  return image.Read16(DirectoryOffset(image) + directoryCount);
}

std::uint32_t DirectoryEntryOffset(const RomImage& image, std::uint32_t position) {
  return DirectoryEntryField(DirectoryOffset(image), position);
}

std::uint32_t DatabaseHeaderOffset(const RomImage& image, std::uint32_t position) {
  if (image.IsNor()) return os5::DatabaseHeader(image.Bytes(), position);
  return image.AddressToOffset(DirectoryEntryOffset(image, position));
}

std::uint32_t RecordCount(const RomImage& image, std::uint32_t header) {
  if (image.IsNor()) return os5::EntryCountOf(image.Bytes(), header);
  return image.Read16(header + recordCount);
}

bool IsResourceDatabase(const RomImage& image, std::uint32_t header) {
  if (image.IsNor()) return os5::IsResourceHeader(image.Bytes(), header);
  return (image.Read8(header + dbResourceFlag) & 1) != 0;
}

std::uint32_t EntrySize(const RomImage& image, std::uint32_t header) {
  return IsResourceDatabase(image, header) ? resourceEntrySize : recordEntrySize;
}

std::uint32_t EntryChunkField(const RomImage& image, std::uint32_t header, std::uint32_t index) {
  return EntryChunkFieldOf(header, index, EntrySize(image, header));
}

std::array<std::uint32_t, 2> BlockFields(std::uint32_t header) {
  return {header + dbAppInfo, header + dbSortInfo};
}

std::string TypeCreator(const RomImage& image, std::uint32_t header) {
  if (image.IsNor()) return os5::TypeCreatorOf(image.Bytes(), header);
  std::string text(8, '\0');
  for (std::uint32_t i = 0; i < 8; ++i)
    text[i] = static_cast<char>(image.Read8(header + dbType + i));
  return text;
}

std::string ReadName(const RomImage& image, std::uint32_t offset, std::uint32_t width) {
  std::string text;
  for (std::uint32_t i = 0; i < width; ++i) {
    const std::uint8_t byte = image.Read8(offset + i);
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

std::uint32_t DatabaseSize(const RomImage& image, std::uint32_t position) {
  if (image.IsNor()) {
    const std::vector<os5::StoredDatabase> databases = os5::StoredDatabases(image.Bytes());
    return position >= 1 && position <= databases.size() ? databases[position - 1].size : 0;
  }
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  std::uint32_t size = ChunkSize(image, header) + directoryEntrySize;
  for (const std::uint32_t field : BlockFields(header)) {
    if (image.Read32(field) != 0) size += ChunkSize(image, image.AddressToOffset(field));
  }
  const std::uint32_t records = RecordCount(image, header);
  const std::uint32_t entrySize = EntrySize(image, header);
  for (std::uint32_t i = 1; i <= records; ++i) {
    const std::uint32_t field = EntryChunkFieldOf(header, i, entrySize);
    if (image.Read32(field) == 0) continue;
    size += ChunkSize(image, image.AddressToOffset(field));
  }
  return size;
}

}  // namespace corvale
