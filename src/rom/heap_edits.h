// The heap edits that give room to or take room from the free chunk: deleting a chunk,
// resizing the free chunk as a whole, and adding or taking out one directory entry.
#pragma once

#include <cstdint>

#include "rom/image.h"

namespace corvale {

// Removes the chunk at data offset `chunk` (not the free chunk): the chunks between it
// and the free chunk move over it, its bytes go to the free chunk, and every stored
// address of the moved chunks is corrected. An address that designated the deleted
// chunk itself designates nothing meaningful afterwards; callers clear such addresses.
void DeleteChunk(RomImage& image, std::uint32_t chunk);

// Grows (positive) or shrinks (negative) the free chunk, and with it the ROM size and
// the heap size, by `amount` bytes; everything after the free chunk moves.
void ResizeFreeSpace(RomImage& image, std::int32_t amount);

// Lists the header chunk at data offset `header` at directory position `position`
// (1 .. count + 1): the directory chunk takes 4 bytes from the free chunk, the count
// grows by one, and the entries from `position` on move one place back. What lies
// between the new entry and the free chunk moves, and every stored address is
// corrected, `header`'s new entry included.
void InsertDirectoryEntry(RomImage& image, std::uint32_t position, std::uint32_t header);

// Takes directory position `position` (1 .. count) out of the directory: the entries
// after it move one place forward, the count shrinks by one, and the free chunk takes
// the 4 bytes. The chunks the entry designated stay; the caller deletes them first.
void RemoveDirectoryEntry(RomImage& image, std::uint32_t position);

}  // namespace corvale
