// The kind of ROM, worked out from the image at each call: a TRG ROM fills vacated
// bytes with 0xFF and builds database headers without the 2-byte record-list gap; the
// header version says which header fields hold addresses.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "rom/image.h"

namespace corvale {

bool IsTrgRom(const RomImage& image);
std::uint8_t FillByte(const RomImage& image);
std::uint32_t RecordListGap(const RomImage& image);

// The header fields that an edit keeps right in the image's header version: the card
// addresses (4, 304, 308, 312, 316, 342, 346, and 504 in version 5) and the plain image
// offsets (none in version 3; 0 and 122 in version 4; 0, 122 and 170 in version 5).
std::span<const std::uint32_t> HeaderAddressFields(const RomImage& image);
std::span<const std::uint32_t> HeaderOffsetFields(const RomImage& image);

// What a version-5 card header says of the ROM's build: the company and hardware IDs (4
// characters each, "palm" and "astn" on the Palm IIIc) and the build text ("2001-02-23
// 19:13:30 58630"), as the Info dialog and `corvale-cli info` show them. Other versions
// hold other things there: `present` is false and the texts empty. A Palm OS 5 NOR
// image's card header names its company and HAL IDs and its ROM version text ("Palm",
// the HAL's code, "Palm OS 5.2.8"), shown in the same three places.
struct CardBuild {
  bool present = false;
  std::string companyId;
  std::string hardwareId;
  std::string buildText;
};
CardBuild ReadCardBuild(const RomImage& image);

// What the card and store headers name, in whichever layout the image holds: the texts
// as stored (up to the first zero byte), the card's Palm time and the header version (6
// for a Palm OS 5 NOR image).
struct CardTexts {
  std::string cardName;
  std::string manufacturer;
  std::uint32_t cardCreated = 0;
  std::string storeName;
  std::uint32_t headerVersion = 0;
};
CardTexts ReadCardTexts(const RomImage& image);

}  // namespace corvale
