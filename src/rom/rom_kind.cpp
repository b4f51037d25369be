#include "rom/rom_kind.h"

#include "rom/directory.h"
#include "rom/header_references.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_layout.h"
#include "rom/os5_store.h"

namespace corvale {

bool IsTrgRom(const RomImage& image) {
  return ReadName(image, image.Format().manufacturer) == "TRG Products";
}
std::uint8_t FillByte(const RomImage& image) { return IsTrgRom(image) ? 0xFF : 0x00; }
std::uint32_t RecordListGap(const RomImage& image) {
  return IsTrgRom(image) ? 0 : image.Format().recordListGap;
}

namespace {

// The fields of the references of one kind that the image's header version holds.
HeaderFields FieldsOfKind(const RomImage& image, ReferenceKind kind) {
  HeaderFields fields;
  for (const HeaderReference& r : HeaderReferences(image)) {
    if (r.kind == kind && fields.count < fields.at.size())
      fields.at[fields.count++] = ReferenceField(image, r);
  }
  return fields;
}

}  // namespace

HeaderFields HeaderAddressFields(const RomImage& image) {
  return FieldsOfKind(image, ReferenceKind::CardAddress);
}

HeaderFields HeaderOffsetFields(const RomImage& image) {
  return FieldsOfKind(image, ReferenceKind::ImageOffset);
}

CardBuild ReadCardBuild(const RomImage& image) {
  if (image.IsNor()) {
    const os5::CardInfo info = os5::CardInfoOf(image);
    return {true, info.companyId, info.halId, info.romVersionText};
  }
  const RomFormat& f = image.Format();
  if (image.Read16(f.headerVersion) != 5) return {};
  return {true, ReadName(image, f.companyId, 4), ReadName(image, f.halId, 4),
          ReadName(image, f.buildText)};
}

}  // namespace corvale

namespace corvale {

CardTexts ReadCardTexts(const RomImage& image) {
  const RomFormat& f = image.Format();
  return {ReadName(image, f.cardName), ReadName(image, f.manufacturer), image.Read32(f.cardCreated),
          ReadName(image, f.storeName), image.Read16(f.headerVersion)};
}

}  // namespace corvale
