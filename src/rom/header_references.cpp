#include "rom/header_references.h"

#include "rom/os5_layout.h"

namespace corvale {
namespace {

constexpr std::uint32_t branchWords = 0xFF'FFFF;

}  // namespace

HeaderReferences::HeaderReferences(const RomImage& image) {
  const RomFormat& f = image.Format();
  const std::uint32_t version = image.Read16(f.headerVersion);
  for (const HeaderReference& r : std::span(f.headerReferences, f.headerReferenceCount)) {
    if (version < r.firstVersion || version > r.lastVersion) continue;
    if (count_ < std::size(held_)) held_[count_++] = r;
  }
}

std::uint32_t ReferenceField(const RomImage& image, const HeaderReference& reference) {
  return image.Format().*reference.field;
}

bool ReferenceHeld(const RomImage& image, const HeaderReference& reference) {
  if (reference.kind == ReferenceKind::ArmBranch) return ReferenceTarget(image, reference) >= 0;
  return image.Read32(ReferenceField(image, reference)) != 0;
}

std::int64_t ReferenceTarget(const RomImage& image, const HeaderReference& reference) {
  const std::uint32_t field = ReferenceField(image, reference);
  const std::uint32_t stored = image.Read32(field);
  switch (reference.kind) {
    case ReferenceKind::CardAddress:
      return image.CardAddressOffset(stored);
    case ReferenceKind::ImageOffset:
      // Turned into a card address, as the store's addresses are compared.
      return image.CardAddressOffset(stored + image.RomBaseAddress());
    case ReferenceKind::FromCardHeader:
      return std::int64_t{image.Format().cardHeaderOffset} + stored;
    case ReferenceKind::ArmBranch: {
      std::int64_t words = stored & branchWords;
      if (words > branchWords / 2) words -= std::int64_t{branchWords} + 1;
      return std::int64_t{field} + 8 + 4 * words;
    }
  }
  return -1;
}

void MoveReference(RomImage& image, const HeaderReference& reference, std::int32_t delta) {
  const std::uint32_t field = ReferenceField(image, reference);
  if (reference.kind != ReferenceKind::ArmBranch) {
    image.Add32(field, delta);
    return;
  }
  const auto target = static_cast<std::uint32_t>(ReferenceTarget(image, reference) + delta);
  image.Write32(field, os5::armBranchAlways | ((target - field - 8) / 4 & branchWords));
}

}  // namespace corvale
