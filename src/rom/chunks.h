// Chunks of the heap and the free chunk. A chunk is designated by its data offset;
// its 8-byte header lies just before it.
#pragma once

#include <cstdint>

#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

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
// True when the chunk lies inside the heap (from the first chunk to the ROM size) and
// holds at least `dataBytes` bytes besides its header.
bool ChunkInsideHeap(const RomImage& image, std::uint32_t chunk, std::uint64_t dataBytes = 0);
// The data offset of the chunk that follows in memory.
std::uint32_t NextChunk(const RomImage& image, std::uint32_t chunk);
// Writes the four header fields in front of `chunk`. Writing the fields read from
// one header in front of another data offset copies that header, its link included.
void WriteChunkHeader(RomImage& image, std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
                      std::uint8_t owner, std::uint32_t link);
std::uint8_t ChunkFlags(const RomImage& image, std::uint32_t chunk);
std::uint8_t ChunkOwner(const RomImage& image, std::uint32_t chunk);
std::uint32_t ChunkLink(const RomImage& image, std::uint32_t chunk);  // the 24-bit link field

// The free chunk: the one chunk whose size the program grows and shrinks.
std::uint32_t FreeChunkOffset(const RomImage& image);
// The free space: the free chunk's size less its header.
std::uint32_t FreeBytes(const RomImage& image);
// The data offset that ends the free chain: the ROM size + 4. Nothing is read there.
std::uint32_t EndMarker(const RomImage& image);

}  // namespace corvale
