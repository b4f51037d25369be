// The heap edits that give room to or take room from the free chunk: resizing the free
// chunk as a whole, and adding one directory entry. (A removal takes a database out in
// one pass, heap_cuts.h.)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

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

// Moves the free chunk's header `size` bytes higher and gives it the reduced size: the
// free chunk then begins right behind a new chunk of that size at its old place, which
// the caller then writes.
void CarveFromFreeStart(RomImage& image, std::uint32_t size);

// Writes `pieces` as chunks one after the other from the start of the free chunk, as an
// import writes a database's blocks and records: each a chunk header (the flags the
// count of pad bytes, the owner `owner`, no link), the bytes, and pad bytes of 0 up to
// the format's alignment; an empty piece takes no chunk. The free chunk then begins
// behind the last, smaller by their sizes. Returns the card address of each piece's
// chunk, 0 for an empty one. The bytes are those of carving each chunk from the free
// chunk in turn and writing it; the free chunk must hold them.
std::vector<std::uint32_t> WriteChunksAtFreeStart(
    RomImage& image, std::span<const std::span<const std::uint8_t>> pieces, std::uint8_t owner);

}  // namespace corvale
