/*
 * Derives fill, gap and field lists from the manufacturer name and header version, read from the
 * image at each call.
 */
#include "rom/rom_kind.h"

#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

bool IsTrgRom() { return ReadName(manufacturer) == "TRG Products"; }
std::uint8_t FillByte() { return IsTrgRom() ? 0xFF : 0x00; }
std::uint32_t RecordListGap() { return IsTrgRom() ? 0 : 2; }

std::span<const std::uint32_t> HeaderAddressFields() {
  const std::span<const std::uint32_t> all = headerAddressFields;
  // Relies on the table's order: the field only version 5 has must stay last.
  return Read16(headerVersion) == 5 ? all : all.first(all.size() - 1);
}

std::span<const std::uint32_t> HeaderOffsetFields() {
  const std::span<const std::uint32_t> all = headerOffsetFields;
  switch (Read16(headerVersion)) {
    case 4:
      return all.first(2);
    case 5:
      return all;
    default:
      return {};
  }
}

CardBuild ReadCardBuild() {
  // The version is tested first, so other versions' bytes are never read as build texts.
  if (Read16(headerVersion) != 5) return {};
  return {true, ReadName(companyId, 4), ReadName(hardwareId, 4), ReadName(buildText)};
}

}  // namespace corvale
