// Loading a ROM file into the image, deciding whether it is a usable Palm OS ROM, and
// preparing it for editing: free chain to open form, free space grown (to openRomSize
// bytes for a ROM that fits in 2 MB, to fill its ROM chip for a larger one).
#pragma once

#include "lifecycle/open_report.h"

namespace corvale {

// Opens the file at RomPath(). True when it was loaded, accepted and prepared.
bool OpenRom();
// What the last OpenRom saw; the one report every check of the opening writes to.
const OpenReport& LastOpenReport();

}  // namespace corvale
