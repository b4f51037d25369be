// Undo and redo of the edits of one open ROM, by snapshots of its image: the image as
// opened, then the image after each import or removal that changed it. A snapshot is
// the image's used part (about the ROM's size, 2 MB for most), which makes undo and
// redo one copy each, whatever the edit did to the heap: no edit needs an inverse of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rom/image.h"

namespace corvale {

class EditHistory {
 public:
  // Forgets every edit: the image as it is now is the image as opened, and `modified`
  // (a repair at opening sets it) is the flag that undoing every edit gives back.
  void Start(const RomImage& image, bool modified);
  // Called after each command. When the image differs from the current snapshot, the
  // edits undone before are dropped and the image becomes the newest snapshot; true
  // then. Before Start it records nothing.
  bool Record(const RomImage& image);

  bool CanUndo() const { return current_ > 0; }
  bool CanRedo() const { return current_ + 1 < snapshots_.size(); }
  // Puts the snapshot before (after) the current one back into the image and sets
  // `modified` to match: as at opening for the image as opened, set otherwise. False,
  // with nothing changed, when there is none.
  bool Undo(RomImage& image, bool& modified);
  bool Redo(RomImage& image, bool& modified);
  // Puts the current snapshot back: a command that changed the image and then failed
  // leaves nothing of itself (Replace, when the import after the removal is refused).
  void Revert(RomImage& image, bool& modified);
  // The image as it is now is what the saved file holds: `modified` clears, and undoing
  // or redoing back to this snapshot clears it again. A snapshot that a later edit drops
  // takes the mark with it.
  void MarkSaved(const RomImage& image, bool& modified);

 private:
  void Restore(std::size_t index, RomImage& image, bool& modified);

  std::vector<std::vector<std::uint8_t>> snapshots_;
  std::size_t current_ = 0;
  bool modifiedAtOpening_ = false;
  // The snapshot that the last save wrote, when one of them is.
  std::optional<std::size_t> saved_;
};

}  // namespace corvale
