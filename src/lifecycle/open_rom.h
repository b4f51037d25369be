// Loading a ROM file into the image, deciding whether it is a usable Palm OS ROM, and
// preparing it for editing: free chain to open form, and the free chunk grown until the
// ROM is openRomSize bytes long (for a ROM that fits in 2 MB; a larger one until it fills
// its ROM chip).
#pragma once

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

}  // namespace corvale
