// Taking a database out of the heap in one pass.
//
// Deleting chunks one at a time moves the stretch between each chunk and the free chunk
// and corrects every stored address each time: a database of n records costs n moves and
// n passes over all the addresses of the store. Taking them out together moves every
// byte that stays once, straight to its final place, and corrects every stored address
// once, from a sorted table of what was cut out.
#pragma once

#include <cstdint>
#include <span>

namespace corvale {

// Deletes the chunks at the data offsets `chunks` (where they lie now), in the order
// given, then takes directory position `position` out of the directory. The image
// afterwards is byte for byte the one that DeleteChunk on each chunk in turn, followed
// by closing the entry's 4-byte hole (the directory chunk 4 bytes shorter, its count one
// less, what lies between the entry and the free chunk moved over the hole, the free
// chunk 4 bytes larger, every address relocated), gives.
// Needs what opening makes sure of: every chunk inside the heap, of even size, apart
// from the others, from the free chunk and from the directory; a listed position.
// Returns the bytes the free chunk gained; 0, having changed nothing, when that does not
// hold.
std::uint32_t DeleteChunksAndEntry(std::span<const std::uint32_t> chunks, std::uint32_t position);

}  // namespace corvale
