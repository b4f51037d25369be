// What Save, Save As and the question before edits would be left behind do with an
// edited ROM: the window's File menu and its close box act through these rules, and the
// scripted person tests them without a window.
//
// Save writes the edited image to its target: the file last chosen with Save As, else
// Corvale.ROM in the folder of the opened ROM. A target that is there and that this run
// has not written itself is replaced only after "Do you want to replace <name>?": Yes
// writes, No goes on to Save As (the edits are never left behind on a No), Cancel writes
// nothing. Save As writes any name the person chooses (the file dialog asks before it
// replaces one), asks before it writes over the opened ROM, and offers to keep the small
// ROM in front when the opened file held one. A save clears the modified flag and marks
// the edit history's snapshot as the one saved.
#pragma once

#include <optional>
#include <string>

#include "lifecycle/rom.h"
#include "lifecycle/save_rom.h"

namespace corvale {

// Why the edits are about to be left behind: the close box or Quit, or another ROM.
enum class Leaving { Closing, OpeningAnother };

class SaveRules {
 public:
  // Where Save writes the ROM now.
  std::string Target(const Rom& rom) const;
  // The file the edits belong to, which the title and the recent ROMs name: the last one
  // Save As wrote, as in every editor, else the opened ROM.
  std::string DocumentPath(const Rom& rom) const;
  // A new ROM is open: Save goes back to Corvale.ROM beside it.
  void Reset();

  // The path written, or nothing when the person cancelled or the write failed (its
  // message has been shown).
  std::optional<std::string> Save(Rom& rom);
  std::optional<std::string> SaveAs(Rom& rom);

  // True when the edits may be left behind: there are none, or the person said Save
  // (and it was written) or Discard to "Save the changes to <ROM> ...?"; false for Cancel.
  bool MayLeave(Rom& rom, Leaving leaving);

 private:
  std::optional<std::string> Write(Rom& rom, const std::string& path);

  std::string chosen_;   // the last name chosen with Save As; empty for Corvale.ROM
  std::string written_;  // the last file this run wrote
  SaveLayout layout_;    // Save As's choice of keeping the small ROM, which Save keeps
};

}  // namespace corvale
