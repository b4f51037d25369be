// The kind of ROM, worked out from the image at each call: a TRG ROM fills vacated
// bytes with 0xFF and builds database headers without the 2-byte record-list gap; the
// header version says which header fields hold addresses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rom/image.h"

namespace corvale {

bool IsTrgRom(const RomImage& image);
std::uint8_t FillByte(const RomImage& image);
std::uint32_t RecordListGap(const RomImage& image);

// A few header field offsets, in the order they are corrected.
struct HeaderFields {
  std::array<std::uint32_t, 8> at{};
  std::size_t count = 0;
  const std::uint32_t* begin() const { return at.data(); }
  const std::uint32_t* end() const { return at.data() + count; }
};
// The header fields that an edit keeps right in the image's header version: the card
// addresses (the reset code, the heap list, the two start-up codes, the directory, the
// splash and hard-reset screens, and in version 5 the third start-up code) and the plain
// image offsets (none in version 3; the boot entry and the hardware code in version 4;
// in version 5 also the further hardware code).
HeaderFields HeaderAddressFields(const RomImage& image);
HeaderFields HeaderOffsetFields(const RomImage& image);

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
