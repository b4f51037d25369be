// Loading a ROM file into the image, deciding whether it is a usable Palm OS ROM, and
// preparing it for editing: free chain to open form, and the free chunk grown until the
// ROM is openRomSize bytes long (for a ROM that fits in 2 MB; a larger one until it fills
// its ROM chip).
#pragma once

#include "lifecycle/open_report.h"

namespace corvale {

// Opens the file at RomPath(). True when it was loaded, accepted and prepared.
bool OpenRom();
// What the last OpenRom saw; the one report every check of the opening writes to.
const OpenReport& LastOpenReport();

}  // namespace corvale
