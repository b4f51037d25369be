// The free-list heap (HeapDiscipline::FreeList, a Palm OS 5 NOR image's): every chunk
// stays where it lies, and the free space is free chunks, linked from the heap header in
// address order through their links (in 2-byte units, the last to the terminator, a
// 4-byte 0 in the heap's last bytes). An import takes the lowest free chunk that holds
// all of a database's chunks (first fit) and what it leaves stays free; a removal's
// chunks become free chunks, joined with their free neighbours. The directory is the
// heap's last chunk: it grows by the chunk alignment out of the free chunk below it and
// gives that back, moving the bytes between them and correcting every reference into
// them. The image keeps its length. Everything here reads the image through its format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rom/directory.h"
#include "rom/image.h"

namespace corvale {

// The heap's chunks from the first, by their data offsets, as far as they tile (on an
// image that opening accepted, to the terminator: its rule "Heap tiling" says why not).
struct HeapChunks {
  std::vector<std::uint32_t> chunks;
  // Whether a chunk's data begins at `data`.
  bool Holds(std::uint64_t data) const;
};
HeapChunks ChunksOfHeap(const RomImage& image);
// The image offset of the heap's terminator, and the data offset that designates it (the
// free list's last link leads there, as though a chunk's header began at the terminator).
std::uint32_t HeapTerminator(const RomImage& image);
std::uint32_t HeapTerminatorData(const RomImage& image);

// Every reference of the database header at `h` to its own chunks (AppInfo, SortInfo,
// entries with a chunk), in that order: visit(field offset, designated data offset).
template <typename Visit>
void ForEachDatabaseReference(const RomImage& image, std::uint32_t h, Visit visit) {
  const auto reference = [&](std::uint32_t field) {
    if (image.Read32(field) != 0) visit(field, image.AddressToOffset(field));
  };
  for (const std::uint32_t field : BlockFields(image, h)) reference(field);
  const std::uint32_t count = RecordCount(image, h);
  for (std::uint32_t i = 1; i <= count; ++i) reference(EntryChunkField(image, h, i));
}

// The free space: the whole sizes of the free chunks and of the allocated chunks that
// nothing refers to and that hold one fill byte (0x00 or 0xFF) throughout.
std::uint32_t FreeListBytes(const RomImage& image);
// The largest run of adjacent such chunks: the most that one import can take.
std::uint32_t LargestFreeStretch(const RomImage& image);
// The form an open image is edited in, which is also the form it is saved in: every
// allocated chunk that nothing refers to and that holds one fill byte becomes a free
// chunk, adjacent free chunks are joined, and the free list runs through them in address
// order. Opening applies it once the layout's rules hold.
void CollectFreeSpace(RomImage& image);

// One chunk of a database to import: its requested length and its owner.
struct NewChunk {
  std::uint32_t requested;
  std::uint32_t owner;
};
// The heap bytes the chunks take, the directory's growth for one more entry included.
std::uint32_t BytesForChunks(const RomImage& image, std::span<const NewChunk> chunks);
// Whether PlaceChunks finds a place for the chunks: the directory's growth may come from
// another free chunk than theirs, so they may fit where BytesForChunks exceeds
// LargestFreeStretch.
bool HoldsChunks(const RomImage& image, std::span<const NewChunk> chunks);
// Places the chunks, from the lowest address up, in the lowest free chunk that holds
// them all (counting the directory's growth for one more entry out of the last free
// chunk, which it makes first): each an allocated chunk of the ROM (locked) of its length
// rounded up to the alignment, the size adjustment set, its data 0; what they leave of
// the free chunk stays free. Returns their data offsets in the same order, or nothing,
// and no change, when no free chunk holds them. The free list is linked again by
// AddDirectoryEntry.
std::optional<std::vector<std::uint32_t>> PlaceChunks(RomImage& image,
                                                      std::span<const NewChunk> chunks);
// Inserts the card address of the header at `header` at directory position `position`
// (from 1; the directory has room for it, as PlaceChunks made it), then links the free
// list.
void AddDirectoryEntry(RomImage& image, std::uint32_t position, std::uint32_t header);
// Removes the database at directory position `position` (from 1): its chunks become free
// chunks, their data 0, and its directory entry goes, the directory giving back the chunk
// alignment's bytes to the free chunk below it when its entries need that many fewer.
void RemoveFromFreeListHeap(RomImage& image, std::uint32_t position);

}  // namespace corvale
