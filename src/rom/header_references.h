// The card and store header fields that designate data in the heap (the format's
// headerReferences), read and moved whatever their kind: a card address, a 68k image
// offset, an offset from the card header or an ARM branch.
#pragma once

#include <cstdint>
#include <span>

#include "rom/image.h"
#include "rom/rom_format.h"

namespace corvale {

// The references that the image's card header version holds, in the format's order.
class HeaderReferences {
 public:
  explicit HeaderReferences(const RomImage& image);
  const HeaderReference* begin() const { return held_; }
  const HeaderReference* end() const { return held_ + count_; }

 private:
  HeaderReference held_[16] = {};
  std::size_t count_ = 0;
};

// The image offset of the field.
std::uint32_t ReferenceField(const RomImage& image, const HeaderReference& reference);
// Whether the field designates anything: a field of 0 does not, but for a branch, whose
// every word leads somewhere.
bool ReferenceHeld(const RomImage& image, const HeaderReference& reference);
// The image offset the field designates as it stands (negative or past 2^32: nothing in
// the image), whether it is held or not.
std::int64_t ReferenceTarget(const RomImage& image, const HeaderReference& reference);
// After the data it designates moved by `delta` bytes: the field designates it where it
// is now, in its kind's encoding (a branch is encoded anew).
void MoveReference(RomImage& image, const HeaderReference& reference, std::int32_t delta);

}  // namespace corvale
