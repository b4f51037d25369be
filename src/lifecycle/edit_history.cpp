#include "lifecycle/edit_history.h"

#include <algorithm>

#include "lifecycle/session.h"
#include "rom/image.h"

namespace corvale {
namespace {

// The image up to its last byte that is not 0: every byte beyond it is 0. (The used
// part can be the whole capacity once an edit has asked for the whole image.)
std::vector<std::uint8_t> UsedPart() {
  const auto image = RomImageBytes();
  auto end = image.begin() + static_cast<std::ptrdiff_t>(UsedImageEnd());
  while (end != image.begin() && *(end - 1) == 0) --end;
  return std::vector<std::uint8_t>(image.begin(), end);
}

// True when the image holds exactly the snapshot: its bytes, and zeros beyond them.
bool ImageHolds(const std::vector<std::uint8_t>& snapshot) {
  const auto image = RomImageBytes();
  const auto used = static_cast<std::ptrdiff_t>(UsedImageEnd());
  const auto common = std::min(used, static_cast<std::ptrdiff_t>(snapshot.size()));
  if (!std::equal(snapshot.begin(), snapshot.begin() + common, image.begin())) return false;
  const auto zero = [](std::uint8_t byte) { return byte == 0; };
  return std::all_of(snapshot.begin() + common, snapshot.end(), zero) &&
         std::all_of(image.begin() + common, image.begin() + used, zero);
}

}  // namespace

void EditHistory::Start() {
  snapshots_.clear();
  snapshots_.push_back(UsedPart());
  current_ = 0;
  modifiedAtOpening_ = Modified();
  saved_.reset();
}

bool EditHistory::Record() {
  if (snapshots_.empty() || ImageHolds(snapshots_[current_])) return false;
  snapshots_.resize(current_ + 1);
  if (saved_ && *saved_ > current_) saved_.reset();
  snapshots_.push_back(UsedPart());
  ++current_;
  return true;
}

bool EditHistory::Undo() {
  if (!CanUndo()) return false;
  Restore(current_ - 1);
  return true;
}

bool EditHistory::Redo() {
  if (!CanRedo()) return false;
  Restore(current_ + 1);
  return true;
}

void EditHistory::Revert() {
  if (!snapshots_.empty()) Restore(current_);
}

void EditHistory::MarkSaved() {
  if (snapshots_.empty()) return;
  Record();
  saved_ = current_;
  ClearModified();
}

void EditHistory::Restore(std::size_t index) {
  const std::vector<std::uint8_t>& snapshot = snapshots_[index];
  const std::span<std::uint8_t> image =
      WritableImage(std::max<std::uint64_t>(UsedImageEnd(), snapshot.size()));
  std::copy(snapshot.begin(), snapshot.end(), image.begin());
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(snapshot.size()), image.end(), 0);
  current_ = index;
  if (saved_) {
    if (index == *saved_) {
      ClearModified();
    } else {
      SetModified();
    }
  } else if (index > 0 || modifiedAtOpening_) {
    SetModified();
  } else {
    ClearModified();
  }
}

}  // namespace corvale
