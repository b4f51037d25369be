#include "rom/directory.h"

#include <cstring>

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

namespace {

// A database's place in a TypeCreatorName directory: type and creator, then the name.
struct SortKey {
  std::string typeCreator;  // compared as unsigned bytes: as the two 32-bit numbers
  std::string name;
};
SortKey KeyOf(const RomImage& image, std::uint32_t header) {
  return {TypeCreator(image, header), ReadName(image, header + image.Format().dbName)};
}
// The names' ASCII letters in lower case.
std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}
bool ByBytes(const SortKey& a, const SortKey& b) {
  return a.typeCreator != b.typeCreator ? a.typeCreator < b.typeCreator : a.name < b.name;
}
// Without regard to case, then by the bytes.
bool Caseless(const SortKey& a, const SortKey& b) {
  const std::string x = Lowered(a.name);
  const std::string y = Lowered(b.name);
  return x != y ? x < y : ByBytes(a, b);
}

}  // namespace

std::uint32_t DirectoryPositionFor(const RomImage& image, const std::string& typeCreator,
                                   const std::string& name) {
  const std::uint32_t count = DatabaseCount(image);
  if (image.Format().directoryOrder == DirectoryOrder::TypeCreator) {
    // The first whose type and creator are not below the new one's, compared as unsigned
    // bytes: a new database goes before its equals.
    for (std::uint32_t k = 1; k <= count; ++k) {
      const std::string existing = TypeCreator(image, DatabaseHeaderOffset(image, k));
      if (std::memcmp(existing.data(), typeCreator.data(), 8) >= 0) return k;
    }
    return count + 1;
  }
  // Behind every database of a lower type and creator and, among those of its own, by
  // name in the order they keep: by the bytes, or without regard to case where the ROM's
  // own are so sorted.
  const SortKey key{typeCreator, name};
  const auto keyAt = [&](std::uint32_t k) { return KeyOf(image, DatabaseHeaderOffset(image, k)); };
  std::uint32_t position = 1;
  while (position <= count && keyAt(position).typeCreator < typeCreator) ++position;
  std::uint32_t end = position;
  bool byBytes = true;
  for (; end <= count && keyAt(end).typeCreator == typeCreator; ++end)
    if (end > position && !ByBytes(keyAt(end - 1), keyAt(end))) byBytes = false;
  while (position < end &&
         !(byBytes ? ByBytes(key, keyAt(position)) : Caseless(key, keyAt(position))))
    ++position;
  return position;
}

bool DirectoryOrderHolds(const RomImage& image, std::uint32_t before, std::uint32_t after) {
  const SortKey a = KeyOf(image, before);
  const SortKey b = KeyOf(image, after);
  if (image.Format().directoryOrder == DirectoryOrder::TypeCreator)
    return a.typeCreator <= b.typeCreator;
  // Names of one type and creator in the order of their bytes or, as the system's own
  // comparison may have sorted them, without regard to case.
  if (ByBytes(a, b)) return true;
  return a.typeCreator == b.typeCreator && Lowered(a.name) < Lowered(b.name);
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
