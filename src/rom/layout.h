// The sizes that bound a Palm OS ROM image and its growth: how much the image holds, the
// shortest file opening takes, the steps saving gives free space back in, and how a
// leading block (the small ROM) is recognised. The fields of the image are the format's
// (rom_format.h).
#pragma once

#include <cstdint>

namespace corvale {

// The in-memory image holds at most this many bytes (8 MB): no ROM is longer. Palm OS 4
// devices carry ROMs of 2 and 4 MB, the earlier ones 2 MB at most.
inline constexpr std::uint32_t romImageCapacity = 8388608;
// The shortest ROM file opening accepts.
inline constexpr std::uint32_t shortestRomFile = 33281;
// Saving gives free space back in whole steps of this many bytes.
inline constexpr std::uint32_t compactionStep = 32768;
// Opening grows the free chunk of a ROM that fits in smallRomChip bytes with its leading
// block until the ROM is at least openRomSize bytes long: room for imports. A larger ROM
// grows to fill its ROM chip instead (open_rom.cpp).
inline constexpr std::uint32_t openRomSize = 63 * compactionStep;
inline constexpr std::uint32_t smallRomChip = 2097152;
// Some ROM files begin with the device's small ROM, a card of its own, in front of the
// big ROM that the program edits: a leading block of a whole number of leadingBlockUnit
// bytes below leadingBlockLimit (32768 bytes on Palm V-class devices, 65536 on the m515).
inline constexpr std::uint32_t leadingBlockUnit = 32768;
inline constexpr std::uint32_t leadingBlockLimit = 1048576;
// The leading block's length L is romBase - (cardValue88 - leadingBlockMark): the big
// ROM's card address less the small ROM's card base.
inline constexpr std::uint32_t leadingBlockMark = 512;

}  // namespace corvale
