#include "rom/directory.h"

#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

std::uint32_t DirectoryOffset(const RomImage& image) {
  const RomFormat& f = image.Format();
  return image.AddressToOffset(f.directoryAddress);
}

std::uint32_t DatabaseCount(const RomImage& image) {
  const RomFormat& f = image.Format();
  return image.Read16(DirectoryOffset(image) + f.directoryCount);
}

std::uint32_t DirectoryEntryOffset(const RomImage& image, std::uint32_t position) {
  const RomFormat& f = image.Format();
  return f.DirectoryEntryField(DirectoryOffset(image), position);
}

std::uint32_t DatabaseHeaderOffset(const RomImage& image, std::uint32_t position) {
  return image.AddressToOffset(DirectoryEntryOffset(image, position));
}

std::uint32_t RecordCount(const RomImage& image, std::uint32_t header) {
  const RomFormat& f = image.Format();
  return image.Read16(header + f.recordCount);
}

bool IsResourceDatabase(const RomImage& image, std::uint32_t header) {
  return (image.Read16(header + image.Format().dbAttributes) & 1) != 0;
}

std::uint32_t EntrySize(const RomImage& image, std::uint32_t header) {
  const RomFormat& f = image.Format();
  return IsResourceDatabase(image, header) ? f.resourceEntrySize : f.recordEntrySize;
}

std::uint32_t EntryChunkField(const RomImage& image, std::uint32_t header, std::uint32_t index) {
  const RomFormat& f = image.Format();
  return f.EntryChunkFieldOf(header, index, EntrySize(image, header));
}

std::array<std::uint32_t, 2> BlockFields(const RomImage& image, std::uint32_t header) {
  const RomFormat& f = image.Format();
  return {header + f.dbAppInfo, header + f.dbSortInfo};
}

std::string TypeCreator(const RomImage& image, std::uint32_t header) {
  const RomFormat& f = image.Format();
  // Each a 32-bit number in the format's byte order, its characters high byte first.
  std::string text(8, '\0');
  const std::uint32_t codes[2] = {image.Read32(header + f.dbType),
                                  image.Read32(header + f.dbCreator)};
  for (std::uint32_t i = 0; i < 8; ++i)
    text[i] = static_cast<char>(codes[i / 4] >> (24 - 8 * (i % 4)));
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
  const RomFormat& f = image.Format();
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  // A compacting heap's directory gives back its entry with the database; a free-list
  // heap's directory chunk shrinks by its alignment only every so many entries, and what
  // it gives back then is not the database's.
  std::uint32_t size = ChunkSize(image, header);
  if (f.heapDiscipline == HeapDiscipline::Compacting) size += f.directoryEntrySize;
  for (const std::uint32_t field : BlockFields(image, header)) {
    if (image.Read32(field) != 0) size += ChunkSize(image, image.AddressToOffset(field));
  }
  const std::uint32_t records = RecordCount(image, header);
  const std::uint32_t entrySize = EntrySize(image, header);
  for (std::uint32_t i = 1; i <= records; ++i) {
    const std::uint32_t field = f.EntryChunkFieldOf(header, i, entrySize);
    if (image.Read32(field) == 0) continue;
    size += ChunkSize(image, image.AddressToOffset(field));
  }
  return size;
}

}  // namespace corvale
