// The reference for taking a database out of the heap: its chunks deleted one at a time
// with DeleteChunk, then its directory entry taken out with RemoveDirectoryEntry, each
// step moving bytes and relocating every stored address on its own. Slow (the
// database's records times every stored address), and the definition that the one-pass
// removal must meet byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/image.h"

namespace corvale::testing {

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
