// Keeping stored card addresses right after bytes of the heap have moved.
//
// Room is only ever taken from or given to the free chunk, and an edit moves only the
// bytes between the free chunk and the place of the edit, the boundary b. With F the
// free chunk's data offset, the addresses to correct are those designating a position
// t in the relocation range: F < t <= b when F < b, b < t <= F when F > b, none when
// F == b. All of them move by the same distance.
#pragma once

#include <cstdint>

namespace corvale {

// True when the image offset t lies in the relocation range of `boundary` and `free`.
bool InRelocationRange(std::uint32_t t, std::uint32_t boundary, std::uint32_t free);

// Adds `delta` to the card address stored at `offset` when it is not 0 and designates
// a position in the relocation range. All 32 bits take part in the addition.
void RelocateField(std::uint32_t offset, std::uint32_t boundary, std::uint32_t free,
                   std::int32_t delta);

// Called after the caller has moved the stretch between the free chunk and `boundary`
// by |change| bytes; `change` is what the free chunk loses (negative when it gains).
// Corrects every stored address the program knows of (the header addresses and offsets
// of the header version, the directory entries, the AppInfo and SortInfo fields and the
// record entries of every listed database, the free chain's links) and resizes, and if
// need be moves, the free chunk.
void RelocateAddresses(std::uint32_t boundary, std::int32_t change);

}  // namespace corvale
