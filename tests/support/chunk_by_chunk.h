// The reference for taking a database out of the heap: its chunks deleted one at a time
// with DeleteChunk, then its directory entry taken out with RemoveDirectoryEntry, each
// step moving bytes and relocating every stored address on its own. Slow (the
// database's records times every stored address), and the definition that the one-pass
// removal must meet byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lifecycle/rom.h"
#include "rom/image.h"

namespace corvale::testing {

// The steps a removal is defined by, one at a time, for the tests that judge the one-pass
// removal (heap_cuts.h) against them.

// Removes the chunk at data offset `chunk` (not the free chunk): the chunks between it
// and the free chunk move over it, its bytes go to the free chunk, and every stored
// address of the moved chunks is corrected. An address that designated the deleted
// chunk itself designates nothing meaningful afterwards; callers clear such addresses.
void DeleteChunk(RomImage& image, std::uint32_t chunk);

// Takes directory position `position` (1 .. count) out of the directory: the entries
// after it move one place forward, the count shrinks by one, and the free chunk takes
// the 4 bytes. The chunks the entry designated stay; the caller deletes them first.
void RemoveDirectoryEntry(RomImage& image, std::uint32_t position);

// Takes database `position` (1 .. count) out of the ROM in one pass, without the
// removal rule or its overlay question, as the tests that remove every database of a
// store need: its chunks and directory entry go, the modified flag is set and the store
// date stamped. The free space it gave back; 0 when the position names none. On a NOR
// image, the free-list heap's removal.
std::uint32_t RemoveWithoutTheRule(Rom& rom, std::uint32_t position);

// DeleteChunksAndEntry of the chunks at the data offsets `chunks`, gathered as they lie.
std::uint32_t DeleteChunksAndEntry(RomImage& image, std::span<const std::uint32_t> chunks,
                                   std::uint32_t position);

// The chunks a removal of database `position` deletes, in the order it deletes them:
// its record chunks in entry order, its AppInfo and SortInfo chunks, then its header
// chunk.
std::vector<std::uint32_t> ChunksOfDatabase(const RomImage& image, std::uint32_t position);

// Removes database `position` (1 .. count) step by step, in `image`.
void RemoveChunkByChunk(RomImage& image, std::uint32_t position);

// Removes database `position` both ways, DeleteChunksAndEntry and RemoveChunkByChunk,
// from `image` as it is, and leaves the image as it was. Empty when both give
// the same ROM bytes; else where they first differ.
std::string OnePassDiffersFromChunkByChunk(RomImage& image, std::uint32_t position);

}  // namespace corvale::testing
