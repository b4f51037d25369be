/*
 * Works on heap chunks named by the offset of their data; the header lies just before it and
 * counts in the chunk's size.
 */
#include "rom/chunks.h"

#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

// The sums are 64-bit so that a large offset cannot wrap past the ROM size test; a chunk may end
// exactly at the ROM's end.
bool ChunkInsideHeap(std::uint32_t chunk, std::uint64_t dataBytes) {
  const std::uint64_t size = ChunkSize(chunk);
  return chunk >= firstChunkData && chunk - std::uint64_t{chunkHeaderSize} + size <= RomSize() &&
         size >= chunkHeaderSize + dataBytes;
}

// A negative amount shrinks the chunk through unsigned wraparound: size 100 with -20 gives 80.
void ChangeChunkSize(std::uint32_t chunk, std::int32_t amount) {
  Write24(ChunkSizeField(chunk), ChunkSize(chunk) + static_cast<std::uint32_t>(amount));
}

// From data offset to data offset: 1000 with size 40 leads to 1040.
std::uint32_t NextChunk(std::uint32_t chunk) { return chunk + ChunkSize(chunk); }

void WriteChunkHeader(std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
                      std::uint8_t owner, std::uint32_t link) {
  Write8(ChunkFlagsField(chunk), flags);
  Write24(ChunkSizeField(chunk), size);
  Write8(ChunkOwnerField(chunk), owner);
  Write24(ChunkLinkField(chunk), link);
}

std::uint8_t ChunkFlags(std::uint32_t chunk) { return Read8(ChunkFlagsField(chunk)); }
std::uint8_t ChunkOwner(std::uint32_t chunk) { return Read8(ChunkOwnerField(chunk)); }
std::uint32_t ChunkLink(std::uint32_t chunk) { return Read24(ChunkLinkField(chunk)); }

std::uint32_t FreeChunkOffset() { return FreeChunkAt(Read32(freeChunkWords)); }

std::uint32_t FreeBytes() { return ChunkSize(FreeChunkOffset()) - chunkHeaderSize; }

std::uint32_t EndMarker() { return EndMarkerOf(RomSize()); }

}  // namespace corvale
