// Chunks of the heap and the free chunk. A chunk is designated by its data offset;
// its 8-byte header lies just before it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

// The bytes that round `length` up to a whole number of the format's chunk alignment;
// for an alignment of a power of two without a division, which would cost more than
// writing the chunk's header.
inline std::uint32_t ChunkPad(const RomFormat& f, std::uint64_t length) {
  const std::uint32_t alignment = f.chunkAlignment;
  if ((alignment & (alignment - 1)) == 0) {
    return static_cast<std::uint32_t>(0 - length) & (alignment - 1);
  }
  return static_cast<std::uint32_t>((alignment - length % alignment) % alignment);
}

// A field of the header in front of `chunk`, as the format lays it out.
inline std::uint32_t ChunkField(const RomImage& image, std::uint32_t chunk,
                                const ChunkHeaderField& field) {
  return (image.Read32(image.Format().ChunkWord(chunk, field)) >> field.shift) & field.mask;
}
void WriteChunkField(RomImage& image, std::uint32_t chunk, const ChunkHeaderField& field,
                     std::uint32_t value);
// Size of the whole chunk, header and pad byte included.
inline std::uint32_t ChunkSize(const RomImage& image, std::uint32_t chunk) {
  return ChunkField(image, chunk, image.Format().chunkSize);
}
void ChangeChunkSize(RomImage& image, std::uint32_t chunk, std::int32_t amount);
// The length of the chunk's data as requested: its size less the header and the size
// adjustment (a Palm OS 3/4 chunk's pad byte); 0 for a header whose size is smaller.
inline std::uint32_t ChunkDataLength(const RomImage& image, std::uint32_t chunk) {
  const RomFormat& f = image.Format();
  const std::uint32_t size = ChunkSize(image, chunk);
  const std::uint32_t adjustment = ChunkField(image, chunk, f.chunkSizeAdjustment);
  return size >= f.chunkHeaderSize + adjustment ? size - f.chunkHeaderSize - adjustment : 0;
}
inline bool ChunkIsFree(const RomImage& image, std::uint32_t chunk) {
  return ChunkField(image, chunk, image.Format().chunkFree) != 0;
}
// True when the chunk lies inside the heap (from the first chunk to the ROM size) and
// holds at least `dataBytes` bytes besides its header.
bool ChunkInsideHeap(const RomImage& image, std::uint32_t chunk, std::uint64_t dataBytes = 0);
// The data offset of the chunk that follows in memory.
std::uint32_t NextChunk(const RomImage& image, std::uint32_t chunk);
// Writes the four header fields in front of `chunk`. Writing the fields read from
// one header in front of another data offset copies that header, its link included.
void WriteChunkHeader(RomImage& image, std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
                      std::uint8_t owner, std::uint32_t link);
// One field of a chunk header and the value to write there.
struct ChunkFieldValue {
  const ChunkHeaderField& field;
  std::uint32_t value;
};
// Writes each header word that holds one of `fields` in front of `chunk`, made of those
// fields alone: every other bit of the word becomes 0.
void WriteChunkWords(RomImage& image, std::uint32_t chunk,
                     std::initializer_list<ChunkFieldValue> fields);
std::uint8_t ChunkFlags(const RomImage& image, std::uint32_t chunk);
std::uint8_t ChunkOwner(const RomImage& image, std::uint32_t chunk);
std::uint32_t ChunkLink(const RomImage& image, std::uint32_t chunk);  // the 24-bit link field

// The free chunk: the one chunk whose size the program grows and shrinks.
std::uint32_t FreeChunkOffset(const RomImage& image);
// The free space: in a compacting heap the free chunk's size less its header; in a
// free-list heap the whole sizes of its free chunks (free_list_heap.h).
std::uint32_t FreeBytes(const RomImage& image);
// The data offset that ends the free chain: the ROM size + 4. Nothing is read there.
std::uint32_t EndMarker(const RomImage& image);

}  // namespace corvale
