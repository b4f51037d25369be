#include "rom/chunks.h"

#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_store.h"
namespace corvale {

bool ChunkInsideHeap(const RomImage& image, std::uint32_t chunk, std::uint64_t dataBytes) {
  const std::uint64_t size = ChunkSize(image, chunk);
  return chunk >= firstChunkData &&
         chunk - std::uint64_t{chunkHeaderSize} + size <= image.RomSize() &&
         size >= chunkHeaderSize + dataBytes;
}

void ChangeChunkSize(RomImage& image, std::uint32_t chunk, std::int32_t amount) {
  image.Write24(ChunkSizeField(chunk),
                ChunkSize(image, chunk) + static_cast<std::uint32_t>(amount));
}

std::uint32_t NextChunk(const RomImage& image, std::uint32_t chunk) {
  return chunk + ChunkSize(image, chunk);
}

void WriteChunkHeader(RomImage& image, std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
                      std::uint8_t owner, std::uint32_t link) {
  image.Write8(ChunkFlagsField(chunk), flags);
  image.Write24(ChunkSizeField(chunk), size);
  image.Write8(ChunkOwnerField(chunk), owner);
  image.Write24(ChunkLinkField(chunk), link);
}

std::uint8_t ChunkFlags(const RomImage& image, std::uint32_t chunk) {
  return image.Read8(ChunkFlagsField(chunk));
}
std::uint8_t ChunkOwner(const RomImage& image, std::uint32_t chunk) {
  return image.Read8(ChunkOwnerField(chunk));
}
std::uint32_t ChunkLink(const RomImage& image, std::uint32_t chunk) {
  return image.Read24(ChunkLinkField(chunk));
}

std::uint32_t FreeChunkOffset(const RomImage& image) {
  return FreeChunkAt(image.Read32(freeChunkWords));
}

std::uint32_t FreeBytes(const RomImage& image) {
  if (image.IsNor()) return os5::FreeBytes(image.Bytes());
  return ChunkSize(image, FreeChunkOffset(image)) - chunkHeaderSize;
}

std::uint32_t EndMarker(const RomImage& image) { return EndMarkerOf(image.RomSize()); }

}  // namespace corvale
