#include "support/chunk_by_chunk.h"

#include <algorithm>
#include <cstring>

#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_list_heap.h"
#include "rom/heap_cuts.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
#include "rom/rom_kind.h"
#include "rom/store_date.h"

namespace corvale::testing {

void DeleteChunk(RomImage& image, std::uint32_t chunk) {
  const RomFormat& f = image.Format();
  const std::uint32_t size = ChunkSize(image, chunk);
  const std::uint32_t free = FreeChunkOffset(image);
  if (chunk > free) {
    // Everything between the free chunk's end and the chunk's header moves up over it.
    const std::uint32_t freeEnd = f.ChunkHeaderStart(NextChunk(image, free));
    MoveBlock(image, freeEnd, freeEnd + size, f.ChunkHeaderStart(chunk), FillByte(image));
  } else {
    // Everything from the chunk's end up to the free chunk's data, the free chunk's own
    // header included, moves down over it.
    MoveBlock(image, f.ChunkHeaderStart(NextChunk(image, chunk)), f.ChunkHeaderStart(chunk), free,
              FillByte(image));
  }
  RelocateAddresses(image, chunk, -static_cast<std::int32_t>(size));
}

void RemoveDirectoryEntry(RomImage& image, std::uint32_t position) {
  const RomFormat& f = image.Format();
  const std::uint32_t d = DirectoryOffset(image);
  const std::uint32_t oldCount = image.Read16(d + f.directoryCount);
  ChangeChunkSize(image, d, -static_cast<std::int32_t>(f.directoryEntrySize));
  image.Write16(d + f.directoryCount, oldCount - 1);

  // Close the entry's 4-byte hole by moving what lies between it and the free chunk
  // toward the hole; the free chunk takes the 4 bytes.
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t entry = f.DirectoryEntryField(d, position);
  if (d > free) {
    const std::uint32_t afterFree = f.ChunkHeaderStart(NextChunk(image, free));
    MoveBlock(image, afterFree, afterFree + f.directoryEntrySize, entry, FillByte(image));
  } else {
    MoveBlock(image, entry + f.directoryEntrySize, entry, free, FillByte(image));
  }
  RelocateAddresses(image, d + f.directoryCount, -static_cast<std::int32_t>(f.directoryEntrySize));
}

std::uint32_t DeleteChunksAndEntry(RomImage& image, std::span<const std::uint32_t> chunks,
                                   std::uint32_t position) {
  return DeleteChunksAndEntry(image, ChunkCuts(image, chunks), position);
}

std::uint32_t RemoveWithoutTheRule(Rom& rom, std::uint32_t position) {
  if (position < 1 || position > DatabaseCount(rom.image)) return 0;
  rom.modified = true;
  if (rom.image.Format().heapDiscipline == HeapDiscipline::FreeList) {
    // The free-list heap's removal: its chunks become free chunks, joined.
    const std::uint32_t before = FreeBytes(rom.image);
    RemoveFromFreeListHeap(rom.image, position);
    StampStoreDate(rom.image);
    return FreeBytes(rom.image) - before;
  }
  const std::uint32_t freed =
      DeleteChunksAndEntry(rom.image, ChunkCuts::OfDatabase(rom.image, position), position);
  StampStoreDate(rom.image);
  return freed;
}

std::vector<std::uint32_t> ChunksOfDatabase(const RomImage& image, std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  std::vector<std::uint32_t> chunks;
  const std::uint32_t records = RecordCount(image, header);
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkField(image, header, k);
    if (image.Read32(field) != 0) chunks.push_back(image.AddressToOffset(field));
  }
  for (const std::uint32_t field : BlockFields(image, header)) {
    if (image.Read32(field) != 0) chunks.push_back(image.AddressToOffset(field));
  }
  chunks.push_back(header);
  return chunks;
}

void RemoveChunkByChunk(RomImage& image, std::uint32_t p) {
  // Each deletion corrects the chunk addresses of the remaining record entries, so the
  // next one is read afresh, and so is the header, which may move too.
  const std::uint32_t records = RecordCount(image, DatabaseHeaderOffset(image, p));
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkField(image, DatabaseHeaderOffset(image, p), k);
    if (image.Read32(field) != 0) DeleteChunk(image, image.AddressToOffset(field));
  }
  for (std::size_t block = 0; block < 2; ++block) {
    const std::uint32_t field = BlockFields(image, DatabaseHeaderOffset(image, p))[block];
    if (image.Read32(field) != 0) DeleteChunk(image, image.AddressToOffset(field));
  }
  // While the header chunk goes, the entry holds 0: the relocation passes over it and
  // over the records, whose chunks are gone.
  const std::uint32_t header = DatabaseHeaderOffset(image, p);
  image.Write32(DirectoryEntryOffset(image, p), 0);
  DeleteChunk(image, header);

  RemoveDirectoryEntry(image, p);
}

std::string OnePassDiffersFromChunkByChunk(RomImage& image, std::uint32_t position) {
  // Buffers that live across calls: the fuzzers call this for every input.
  static std::vector<std::uint8_t> start;
  static std::vector<std::uint8_t> reference;
  // Only the ROM's bytes move; the growth at opening is inside them.
  const std::size_t length = std::min<std::size_t>(image.RomSize(), romImageCapacity);
  const auto bytes = image.Writable(length);
  start.assign(bytes.begin(), bytes.end());
  RemoveChunkByChunk(image, position);
  reference.assign(bytes.begin(), bytes.end());
  std::copy(start.begin(), start.end(), bytes.begin());
  // The removal's own gathering of the chunks, checked against this file's list of them.
  const ChunkCuts cuts = ChunkCuts::OfDatabase(image, position);
  std::vector<std::uint32_t> gathered;
  for (const ChunkCuts::Chunk& chunk : cuts.Chunks()) gathered.push_back(chunk.offset);
  if (gathered != ChunksOfDatabase(image, position)) {
    std::copy(start.begin(), start.end(), bytes.begin());
    return "the removal gathers other chunks of database " + std::to_string(position);
  }
  const bool done = DeleteChunksAndEntry(image, cuts, position) != 0;
  // memcmp first: the byte-wise search would cost the fuzzers a coverage hook per byte.
  const bool same = std::memcmp(reference.data(), bytes.data(), length) == 0;
  const auto [theirs, ours] =
      same ? std::pair{reference.end(), bytes.end()}
           : std::mismatch(reference.begin(), reference.end(), bytes.begin());
  std::copy(start.begin(), start.end(), bytes.begin());
  if (!done) return "the one-pass removal of database " + std::to_string(position) + " refused";
  if (same) return {};
  return "removing database " + std::to_string(position) + " in one pass gives " +
         std::to_string(*ours) + " at offset " + std::to_string(theirs - reference.begin()) +
         " where chunk by chunk gives " + std::to_string(*theirs);
}

}  // namespace corvale::testing
