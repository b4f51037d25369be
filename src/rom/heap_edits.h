// The heap edits that give room to or take room from the free chunk: resizing the free
// chunk as a whole, and adding one directory entry. (A removal takes a database out in
// one pass, heap_cuts.h.)
#pragma once

#include <cstdint>

#include "rom/image.h"

namespace corvale {

// Grows (positive) or shrinks (negative) the free chunk, and with it the ROM size and
// the heap size, by `amount` bytes; everything after the free chunk moves.
void ResizeFreeSpace(RomImage& image, std::int32_t amount);

// Lists the header chunk at data offset `header` at directory position `position`
// (1 .. count + 1): the directory chunk takes 4 bytes from the free chunk, the count
// grows by one, and the entries from `position` on move one place back. What lies
// between the new entry and the free chunk moves, and every stored address is
// corrected, `header`'s new entry included.
void InsertDirectoryEntry(RomImage& image, std::uint32_t position, std::uint32_t header);

}  // namespace corvale
