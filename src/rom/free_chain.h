// The free chain in open form, as the image holds it while it is edited: each chain
// chunk's 32-bit link holds the card address of the next chain chunk's data, so that it
// stays right when the chunk holding it moves. A link of 0 ends the chain, and so does
// reaching the end marker. (A ROM file holds the links in another form; opening and
// saving convert them.)
#pragma once

#include <cstdint>
#include <type_traits>

#include "rom/chunks.h"
#include "rom/image.h"

namespace corvale {

// The data offset of the chain chunk that follows `chunk`, read from its link; 0 when
// the chain ends there: a link of 0, a link lying beyond the ROM, or a link that does not
// lead forward. The end marker is returned like any chunk.
std::uint32_t NextInOpenChain(const RomImage& image, std::uint32_t chunk);

// The one walk along the chain: calls visit(chunk) for each chain chunk, the free chunk
// first, and then follows that chunk's link as the visit left it, so that a visit may
// correct the link it is about to follow. Never visits the end marker. A visit that
// returns a bool ends the walk by returning false. Returns where the walk ended: the end
// marker, 0 when a link ended the chain before it, or the chunk whose visit ended it.
template <typename Visit>
std::uint32_t WalkOpenChain(const RomImage& image, Visit&& visit) {
  const std::uint32_t end = EndMarker(image);
  std::uint32_t chunk = FreeChunkOffset(image);
  while (chunk != 0 && chunk != end) {
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, std::uint32_t>, bool>) {
      if (!visit(chunk)) return chunk;
    } else {
      visit(chunk);
    }
    chunk = NextInOpenChain(image, chunk);
  }
  return chunk;
}

}  // namespace corvale
