// Loading a ROM file into the image, deciding whether it is a usable Palm OS ROM, and
// preparing it for editing: free chain to open form, and the free chunk grown until the
// ROM is openRomSize bytes long (for a ROM that fits in 2 MB; a larger one until it fills
// its ROM chip).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "lifecycle/open_report.h"
#include "lifecycle/rom.h"

namespace corvale {

// Opens the file at `path` into `rom`, which it starts afresh: the path, the image, the
// small ROM, the modified flag (set by a TRG repair) and an empty edit history. Returns
// what opening saw, the one report every check of the opening writes to: `refusedBy` is
// OpenCheck::Accepted when the ROM was loaded, accepted and prepared, otherwise the check
// that refused it, with its detail.
// `formats`: the layouts the file may be in; opening takes the first whose card signature
// the file holds where that layout has it, else the first.
OpenReport OpenRom(Rom& rom, const std::string& path,
                   std::span<const RomFormat* const> formats = romFormats);

// The sizes that Info gives of an open ROM, in the window, on the page and in
// `corvale-cli info`, so that the three say the same.
struct ShownSizes {
  // The ROM size being edited: the card header's, once opening grew it. A NOR image never
  // grows: its card header's ROM size, which counts from the card header to the NOR's end.
  std::uint32_t romSize = 0;
  // Beside it where it differs (0 where not): the ROM size the file held before opening
  // grew it; for a NOR image the file's length, which holds the bytes before the card
  // header as well.
  std::uint64_t inFile = 0;
  // The bytes in front of the card header: the leading block that opening dropped (the
  // small ROM), or a NOR image's boot stub, small ROM and parameters, kept in place.
  std::uint32_t smallRom = 0;
};
ShownSizes SizesShown(const RomImage& image, const OpenReport& opened);

}  // namespace corvale
