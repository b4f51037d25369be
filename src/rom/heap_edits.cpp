#include "rom/heap_edits.h"

#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/directory.h"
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
  // Everything above the free chunk, up to the end of the ROM, moves by `amount`.
  const std::uint32_t above = ChunkHeaderStart(NextChunk(FreeChunkOffset()));
  const std::uint32_t size = RomSize();
  MoveBlock(above, above + static_cast<std::uint32_t>(amount), size);
  Add32(romSize, amount);
  Add32(heapSize, amount);
  // The old end marker is the upper end of the range, so the link that led to it leads
  // to the new one.
  RelocateAddresses(EndMarkerOf(size), -amount);
}

void InsertDirectoryEntry(std::uint32_t position, std::uint32_t header) {
  const std::uint32_t d = DirectoryOffset();
  const std::uint32_t oldCount = Read16(d + directoryCount);
  ChangeChunkSize(d, static_cast<std::int32_t>(directoryEntrySize));
  Write16(d + directoryCount, oldCount + 1);

  // Open a 4-byte hole at the entry by moving what lies between it and the free chunk
  // toward the free chunk, and put the header's address into it. The address is the
  // one from before the move; the relocation below corrects it with all the others.
  const std::uint32_t free = FreeChunkOffset();
  const std::uint32_t entry = DirectoryEntryField(d, position);
  if (d > free) {
    const std::uint32_t afterFree = ChunkHeaderStart(NextChunk(free));
    MoveBlock(afterFree, afterFree - directoryEntrySize, entry);
    Write32(entry - directoryEntrySize, OffsetToAddress(header));
  } else {
    MoveBlock(entry, entry + directoryEntrySize, free);
    Write32(entry, OffsetToAddress(header));
  }
  RelocateAddresses(d + directoryCount, static_cast<std::int32_t>(directoryEntrySize));
}

void RemoveDirectoryEntry(std::uint32_t position) {
  const std::uint32_t d = DirectoryOffset();
  const std::uint32_t oldCount = Read16(d + directoryCount);
  ChangeChunkSize(d, -static_cast<std::int32_t>(directoryEntrySize));
  Write16(d + directoryCount, oldCount - 1);

  // Close the entry's 4-byte hole by moving what lies between it and the free chunk
  // toward the hole; the free chunk takes the 4 bytes.
  const std::uint32_t free = FreeChunkOffset();
  const std::uint32_t entry = DirectoryEntryField(d, position);
  if (d > free) {
    const std::uint32_t afterFree = ChunkHeaderStart(NextChunk(free));
    MoveBlock(afterFree, afterFree + directoryEntrySize, entry);
  } else {
    MoveBlock(entry + directoryEntrySize, entry, free);
  }
  RelocateAddresses(d + directoryCount, -static_cast<std::int32_t>(directoryEntrySize));
}

}  // namespace corvale
