#include "rom/heap_edits.h"

#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
#include "rom/rom_kind.h"

namespace corvale {

void ResizeFreeSpace(RomImage& image, std::int32_t amount) {
  const RomFormat& f = image.Format();
  // Everything above the free chunk, up to the end of the ROM, moves by `amount`.
  const std::uint32_t above = f.ChunkHeaderStart(NextChunk(image, FreeChunkOffset(image)));
  const std::uint32_t size = image.RomSize();
  MoveBlock(image, above, above + static_cast<std::uint32_t>(amount), size, FillByte(image));
  image.Add32(f.romSize, amount);
  image.Add32(f.heapSize, amount);
  // The old end marker is the upper end of the range, so the link that led to it leads
  // to the new one.
  RelocateAddresses(image, f.EndMarkerOf(size), -amount);
}

void InsertDirectoryEntry(RomImage& image, std::uint32_t position, std::uint32_t header) {
  const RomFormat& f = image.Format();
  const std::uint32_t d = DirectoryOffset(image);
  const std::uint32_t oldCount = image.Read16(d + f.directoryCount);
  ChangeChunkSize(image, d, static_cast<std::int32_t>(f.directoryEntrySize));
  image.Write16(d + f.directoryCount, oldCount + 1);

  // Open a 4-byte hole at the entry by moving what lies between it and the free chunk
  // toward the free chunk, and put the header's address into it. The address is the
  // one from before the move; the relocation below corrects it with all the others.
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t entry = f.DirectoryEntryField(d, position);
  if (d > free) {
    const std::uint32_t afterFree = f.ChunkHeaderStart(NextChunk(image, free));
    MoveBlock(image, afterFree, afterFree - f.directoryEntrySize, entry, FillByte(image));
    image.Write32(entry - f.directoryEntrySize, image.OffsetToAddress(header));
  } else {
    MoveBlock(image, entry, entry + f.directoryEntrySize, free, FillByte(image));
    image.Write32(entry, image.OffsetToAddress(header));
  }
  RelocateAddresses(image, d + f.directoryCount, static_cast<std::int32_t>(f.directoryEntrySize));
}

}  // namespace corvale
