// The close rule: what closing the window does with the edits.
#pragma once

#include "lifecycle/rom.h"

namespace corvale {

// Run whenever the main window is asked to close; true when it may close. Nothing is
// written while the ROM's modified flag is clear. Otherwise it asks before it replaces an
// existing Corvale.ROM (Yes saves, No closes without saving, Cancel stays), and after a
// failed write asks whether to close without saving.
bool CloseRule(Rom& rom);

}  // namespace corvale
