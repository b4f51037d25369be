// Undo and redo of the edits of one run, by snapshots of the ROM image: the image as
// opened, then the image after each import or removal that changed it. A snapshot is
// the image's used part (about the ROM's size, 2 MB for most), which makes undo and
// redo one copy each, whatever the edit did to the heap: no edit needs an inverse of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvale {

class EditHistory {
 public:
  // Forgets every edit: the image as it is now is the image as opened, and the modified
  // flag as it is now (a repair at opening sets it) is the flag that undoing every edit
  // gives back.
  void Start();
  // Called after each command. When the image differs from the current snapshot, the
  // edits undone before are dropped and the image becomes the newest snapshot; true
  // then. Before Start it records nothing.
  bool Record();

  bool CanUndo() const { return current_ > 0; }
  bool CanRedo() const { return current_ + 1 < snapshots_.size(); }
  // Puts the snapshot before (after) the current one back into the image and sets the
  // modified flag to match: as at opening for the image as opened, set otherwise. False,
  // with nothing changed, when there is none.
  bool Undo();
  bool Redo();
  // Puts the current snapshot back: a command that changed the image and then failed
  // leaves nothing of itself (Replace, when the import after the removal is refused).
  void Revert();
  // The image as it is now is what the saved file holds: the modified flag clears, and
  // undoing or redoing back to this snapshot clears it again. A snapshot that a later
  // edit drops takes the mark with it.
  void MarkSaved();

 private:
  void Restore(std::size_t index);

  std::vector<std::vector<std::uint8_t>> snapshots_;
  std::size_t current_ = 0;
  bool modifiedAtOpening_ = false;
  // The snapshot that the last save wrote, when one of them is.
  std::optional<std::size_t> saved_;
};

}  // namespace corvale
