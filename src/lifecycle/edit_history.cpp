/*
 * Keeps whole-image snapshots in one list, with current_ as the index of the one in force. Record
 * cuts the list after current_ and appends, while Undo, Redo and Revert go through Restore, which
 * writes a snapshot back and derives the modified flag from saved_. Until Start has put in the
 * first snapshot, the other calls change nothing.
 */
#include "lifecycle/edit_history.h"

#include <algorithm>

namespace corvale {
namespace {

// The image up to its last byte that is not 0: every byte beyond it is 0. (The used
// part can be the whole capacity once an edit has asked for the whole image.)
std::vector<std::uint8_t> UsedPart(const RomImage& image) {
  const auto bytes = image.Bytes();
  auto end = bytes.begin() + static_cast<std::ptrdiff_t>(image.UsedEnd());
  while (end != bytes.begin() && *(end - 1) == 0) --end;
  return std::vector<std::uint8_t>(bytes.begin(), end);
}

// True when the image holds exactly the snapshot: its bytes, and zeros beyond them.
bool ImageHolds(const RomImage& image, const std::vector<std::uint8_t>& snapshot) {
  const auto bytes = image.Bytes();
  const auto used = static_cast<std::ptrdiff_t>(image.UsedEnd());
  // Trailing zeros do not count as a difference: snapshot 1, 2 matches used bytes 1, 2, 0, since
  // the 2 common bytes agree and the rest is 0.
  const auto common = std::min(used, static_cast<std::ptrdiff_t>(snapshot.size()));
  if (!std::equal(snapshot.begin(), snapshot.begin() + common, bytes.begin())) return false;
  const auto zero = [](std::uint8_t byte) { return byte == 0; };
  return std::all_of(snapshot.begin() + common, snapshot.end(), zero) &&
         std::all_of(bytes.begin() + common, bytes.begin() + used, zero);
}

}  // namespace

void EditHistory::Start(const RomImage& image, bool modified) {
  snapshots_.clear();
  snapshots_.push_back(UsedPart(image));
  current_ = 0;
  modifiedAtOpening_ = modified;
  saved_.reset();
}

bool EditHistory::Record(const RomImage& image) {
  if (snapshots_.empty() || ImageHolds(image, snapshots_[current_])) return false;
  snapshots_.resize(current_ + 1);
  // With current_ 1 and saved_ 2 the saved snapshot was just dropped, and index 2 is about to name
  // a different one.
  if (saved_ && *saved_ > current_) saved_.reset();
  snapshots_.push_back(UsedPart(image));
  ++current_;
  return true;
}

bool EditHistory::Undo(RomImage& image, bool& modified) {
  if (!CanUndo()) return false;
  Restore(current_ - 1, image, modified);
  return true;
}

bool EditHistory::Redo(RomImage& image, bool& modified) {
  if (!CanRedo()) return false;
  Restore(current_ + 1, image, modified);
  return true;
}

void EditHistory::Revert(RomImage& image, bool& modified) {
  if (!snapshots_.empty()) Restore(current_, image, modified);
}

void EditHistory::MarkSaved(const RomImage& image, bool& modified) {
  if (snapshots_.empty()) return;
  // Recording first makes current_ the image being marked, even when no command has recorded it
  // yet.
  Record(image);
  saved_ = current_;
  modified = false;
}

void EditHistory::Restore(std::size_t index, RomImage& image, bool& modified) {
  const std::vector<std::uint8_t>& snapshot = snapshots_[index];
  // The larger of the two lengths is taken so that the fill below clears what a longer image
  // leaves beyond the snapshot.
  const std::span<std::uint8_t> bytes =
      image.Writable(std::max<std::uint64_t>(image.UsedEnd(), snapshot.size()));
  std::copy(snapshot.begin(), snapshot.end(), bytes.begin());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(snapshot.size()), bytes.end(), 0);
  current_ = index;
  modified = saved_ ? index != *saved_ : index > 0 || modifiedAtOpening_;
}

}  // namespace corvale
