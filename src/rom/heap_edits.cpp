#include "rom/heap_edits.h"

#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"

namespace corvale {

void DeleteChunk(std::uint32_t chunk) {
  const std::uint32_t size = ChunkSize(chunk);
  const std::uint32_t free = FreeChunkOffset();
  if (chunk > free) {
    // Everything between the free chunk's end and the chunk's header moves up over it.
    const std::uint32_t freeEnd = ChunkHeaderStart(NextChunk(free));
    MoveBlock(freeEnd, freeEnd + size, ChunkHeaderStart(chunk));
  } else {
    // Everything from the chunk's end up to the free chunk's data, the free chunk's own
    // header included, moves down over it.
    MoveBlock(ChunkHeaderStart(NextChunk(chunk)), ChunkHeaderStart(chunk), free);
  }
  RelocateAddresses(chunk, -static_cast<std::int32_t>(size));
}

void ResizeFreeSpace(std::int32_t amount) {
  const std::uint32_t freeEnd = ChunkHeaderStart(NextChunk(FreeChunkOffset()));
  const std::uint32_t size = RomSize();
  MoveBlock(freeEnd, freeEnd + static_cast<std::uint32_t>(amount), size);
  Add32(romSize, amount);
  Add32(heapSize, amount);
  // The old end marker is the upper end of the range, so the link that led to it leads
  // to the new one.
  RelocateAddresses(EndMarkerOf(size), -amount);
}

}  // namespace corvale
