#include "support/chunk_by_chunk.h"

#include <algorithm>
#include <cstring>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/heap_cuts.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale::testing {

std::vector<std::uint32_t> ChunksOfDatabase(std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(position);
  std::vector<std::uint32_t> chunks;
  const std::uint32_t records = RecordCount(header);
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkField(header, k);
    if (Read32(field) != 0) chunks.push_back(AddressToOffset(field));
  }
  for (const std::uint32_t field : BlockFields(header)) {
    if (Read32(field) != 0) chunks.push_back(AddressToOffset(field));
  }
  chunks.push_back(header);
  return chunks;
}

void RemoveChunkByChunk(std::uint32_t p) {
  // Each deletion corrects the chunk addresses of the remaining record entries, so the
  // next one is read afresh, and so is the header, which may move too.
  const std::uint32_t records = RecordCount(DatabaseHeaderOffset(p));
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkField(DatabaseHeaderOffset(p), k);
    if (Read32(field) != 0) DeleteChunk(AddressToOffset(field));
  }
  for (std::size_t block = 0; block < 2; ++block) {
    const std::uint32_t field = BlockFields(DatabaseHeaderOffset(p))[block];
    if (Read32(field) != 0) DeleteChunk(AddressToOffset(field));
  }
  // While the header chunk goes, the entry holds 0: the relocation passes over it and
  // over the records, whose chunks are gone.
  const std::uint32_t header = DatabaseHeaderOffset(p);
  Write32(DirectoryEntryOffset(p), 0);
  DeleteChunk(header);

  RemoveDirectoryEntry(p);
}

std::string OnePassDiffersFromChunkByChunk(std::uint32_t position) {
  // Buffers that live across calls: the fuzzers call this for every input.
  static std::vector<std::uint8_t> start;
  static std::vector<std::uint8_t> reference;
  // Only the ROM's bytes move; the growth at opening is inside them.
  const std::size_t length = std::min<std::size_t>(RomSize(), romImageCapacity);
  const auto image = WritableImage(length);
  start.assign(image.begin(), image.end());
  RemoveChunkByChunk(position);
  reference.assign(image.begin(), image.end());
  std::copy(start.begin(), start.end(), image.begin());
  // The removal's own gathering of the chunks, checked against this file's list of them.
  const ChunkCuts cuts = ChunkCuts::OfDatabase(position);
  std::vector<std::uint32_t> gathered;
  for (const ChunkCuts::Piece& piece : cuts.Pieces()) gathered.push_back(piece.chunk);
  if (gathered != ChunksOfDatabase(position)) {
    std::copy(start.begin(), start.end(), image.begin());
    return "the removal gathers other chunks of database " + std::to_string(position);
  }
  const bool done = DeleteChunksAndEntry(cuts, position) != 0;
  // memcmp first: the byte-wise search would cost the fuzzers a coverage hook per byte.
  const bool same = std::memcmp(reference.data(), image.data(), length) == 0;
  const auto [theirs, ours] =
      same ? std::pair{reference.end(), image.end()}
           : std::mismatch(reference.begin(), reference.end(), image.begin());
  std::copy(start.begin(), start.end(), image.begin());
  if (!done) return "the one-pass removal of database " + std::to_string(position) + " refused";
  if (same) return {};
  return "removing database " + std::to_string(position) + " in one pass gives " +
         std::to_string(*ours) + " at offset " + std::to_string(theirs - reference.begin()) +
         " where chunk by chunk gives " + std::to_string(*theirs);
}

}  // namespace corvale::testing
