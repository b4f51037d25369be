// The layout of the Palm OS 3/4 ROMs that the builder writes and the checker reads, for
// tests that name a field by where it lies: `layout4.bigRomAddress`, and the bytes of a
// chunk header in such a file.
#pragma once

#include <concepts>

#include "rom/rom_format.h"

namespace corvale {

inline constexpr const RomFormat& layout4 = palmOs4Format;

// A chunk at data offset p has its 8-byte header before it in a Palm OS 3/4 file:
//   p - 8: flags (bit 0: one pad byte follows odd-length data)
//   p - 7: 24-bit size of the whole chunk, header and pad byte included
//   p - 4: owner byte (0xF1 header chunk, 0xF2 record chunk, 0 in the free chain of a file)
//   p - 3: 24-bit link
template <std::unsigned_integral Offset>
constexpr Offset ChunkFlagsField(Offset chunk) {
  return chunk - 8;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkSizeField(Offset chunk) {
  return chunk - 7;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkOwnerField(Offset chunk) {
  return chunk - 4;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkLinkField(Offset chunk) {
  return chunk - 3;
}

}  // namespace corvale
