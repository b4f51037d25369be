#include "rom/rom_kind.h"

#include "rom/directory.h"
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

HeaderFields HeaderAddressFields(const RomImage& image) {
  const RomFormat& f = image.Format();
  HeaderFields fields{{f.resetCodeAddress, f.heapListAddress, f.startupCodeAddress,
                       f.secondStartupCodeAddress, f.directoryAddress, f.splashScreenAddress,
                       f.hardResetScreenAddress, f.thirdStartupCodeAddress},
                      8};
  if (image.Read16(f.headerVersion) != 5) fields.count = 7;
  return fields;
}

HeaderFields HeaderOffsetFields(const RomImage& image) {
  const RomFormat& f = image.Format();
  HeaderFields fields{{f.bootEntryOffset, f.halEntryOffset, f.secondHalEntryOffset}, 0};
  switch (image.Read16(f.headerVersion)) {
    case 4:
      fields.count = 2;
      break;
    case 5:
      fields.count = 3;
      break;
    default:
      break;
  }
  return fields;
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
