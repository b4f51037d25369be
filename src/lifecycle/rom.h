// One open ROM: everything an editing session of it holds. Every operation that reads
// or edits a ROM takes the Rom (or its image) it works on, so one process can hold
// several, and each front end owns the one it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lifecycle/edit_history.h"
#include "lifecycle/open_report.h"
#include "rom/image.h"

namespace corvale {

struct Rom {
  // The ROM's bytes, in open form while it is edited.
  RomImage image;
  // The file it was opened from, as a full path; saving writes beside it.
  std::string path;
  // Whether closing writes the image. Edits set it; only undoing every edit back to the
  // image as opened clears it again.
  bool modified = false;
  // The small ROM that the file held in front of the big ROM (see leadingBlockMark), as
  // it was, which saving writes back in front when asked to keep it; empty when it held
  // none. Opening drops it from the image.
  std::vector<std::uint8_t> leadingBlock;
  // The length of the file it was opened from, the small ROM included.
  std::uint64_t fileLength = 0;
  // Undo and redo of this ROM's edits.
  EditHistory history;
  // What opening saw of the file (its checksums, the ROM size it held), for Info.
  OpenReport opened;
};

}  // namespace corvale
