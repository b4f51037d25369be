#include "rom/rom_kind.h"

#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_layout.h"
#include "rom/os5_store.h"

namespace corvale {

bool IsTrgRom(const RomImage& image) { return ReadName(image, manufacturer) == "TRG Products"; }
std::uint8_t FillByte(const RomImage& image) { return IsTrgRom(image) ? 0xFF : 0x00; }
std::uint32_t RecordListGap(const RomImage& image) { return IsTrgRom(image) ? 0 : 2; }

std::span<const std::uint32_t> HeaderAddressFields(const RomImage& image) {
  const std::span<const std::uint32_t> all = headerAddressFields;
  return image.Read16(headerVersion) == 5 ? all : all.first(all.size() - 1);
}

std::span<const std::uint32_t> HeaderOffsetFields(const RomImage& image) {
  const std::span<const std::uint32_t> all = headerOffsetFields;
  switch (image.Read16(headerVersion)) {
    case 4:
      return all.first(2);
    case 5:
      return all;
    default:
      return {};
  }
}

CardBuild ReadCardBuild(const RomImage& image) {
  if (image.IsNor()) {
    const os5::CardInfo info = os5::CardInfoOf(image.Bytes());
    return {true, info.companyId, info.halId, info.romVersionText};
  }
  if (image.Read16(headerVersion) != 5) return {};
  return {true, ReadName(image, companyId, 4), ReadName(image, hardwareId, 4),
          ReadName(image, buildText)};
}

}  // namespace corvale

namespace corvale {

CardTexts ReadCardTexts(const RomImage& image) {
  if (image.IsNor()) {
    const os5::CardInfo info = os5::CardInfoOf(image.Bytes());
    return {info.cardName, info.manufacturer, info.cardCreated, info.storeName,
            os5::headerVersion6};
  }
  return {ReadName(image, cardName), ReadName(image, manufacturer), image.Read32(cardCreated),
          ReadName(image, storeName), image.Read16(headerVersion)};
}

}  // namespace corvale
