// Moving a stretch of the image in place, and filling the bytes it leaves.
#pragma once

#include <cstdint>

#include "rom/image.h"

namespace corvale {

// Moves the bytes from `from` up to `end` (excluded) so that they begin at `to`, as if
// through a separate buffer, and writes `fill` (the ROM's fill byte, FillByte) into the
// bytes on the side the block has left: [to + n, end) when it moved down, [from, to)
// when it moved up. Everything is clipped to the image: source bytes beyond
// it read as 0, destination and fill bytes beyond it are dropped. A call with
// from > end does nothing.
void MoveBlock(RomImage& image, std::uint32_t from, std::uint32_t to, std::uint32_t end,
               std::uint8_t fill);

}  // namespace corvale
