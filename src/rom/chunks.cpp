#include "rom/chunks.h"

#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

std::uint32_t ChunkSize(std::uint32_t chunk) { return Read24(chunk - 7); }

bool ChunkInsideHeap(std::uint32_t chunk, std::uint64_t dataBytes) {
  const std::uint64_t size = ChunkSize(chunk);
  return chunk >= firstChunkData && chunk - std::uint64_t{chunkHeaderSize} + size <= RomSize() &&
         size >= chunkHeaderSize + dataBytes;
}

void ChangeChunkSize(std::uint32_t chunk, std::int32_t amount) {
  Write24(chunk - 7, ChunkSize(chunk) + static_cast<std::uint32_t>(amount));
}

std::uint32_t NextChunk(std::uint32_t chunk) { return chunk + ChunkSize(chunk); }

void WriteChunkHeader(std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
                      std::uint8_t owner, std::uint32_t link) {
  Write8(chunk - 8, flags);
  Write24(chunk - 7, size);
  Write8(chunk - 4, owner);
  Write24(chunk - 3, link);
}

std::uint8_t ChunkFlags(std::uint32_t chunk) { return Read8(chunk - 8); }
std::uint8_t ChunkOwner(std::uint32_t chunk) { return Read8(chunk - 4); }
std::uint32_t ChunkLink(std::uint32_t chunk) { return Read24(chunk - 3); }

std::uint32_t FreeChunkOffset() { return 2 * Read32(freeChunkWords) + 538; }

std::uint32_t FreeBytes() { return ChunkSize(FreeChunkOffset()) - chunkHeaderSize; }

std::uint32_t EndMarker() { return RomSize() + 4; }

}  // namespace corvale
