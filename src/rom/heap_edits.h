// The two heap edits that give room to or take room from the free chunk as a whole.
#pragma once

#include <cstdint>

namespace corvale {

// Removes the chunk at data offset `chunk` (not the free chunk): the chunks between it
// and the free chunk move over it, its bytes go to the free chunk, and every stored
// address of the moved chunks is corrected. An address that designated the deleted
// chunk itself designates nothing meaningful afterwards; callers clear such addresses.
void DeleteChunk(std::uint32_t chunk);

// Grows (positive) or shrinks (negative) the free chunk, and with it the ROM size and
// the heap size, by `amount` bytes; everything after the free chunk moves.
void ResizeFreeSpace(std::int32_t amount);

}  // namespace corvale
