// The kind of ROM, worked out from the image at each call: a TRG ROM fills vacated
// bytes with 0xFF and builds database headers without the 2-byte record-list gap.
#pragma once

#include <cstdint>

namespace corvale {

bool IsTrgRom();
std::uint8_t FillByte();
std::uint32_t RecordListGap();

}  // namespace corvale
