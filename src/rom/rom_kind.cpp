#include "rom/rom_kind.h"

#include "rom/directory.h"
#include "rom/layout.h"

namespace corvale {

bool IsTrgRom() { return ReadName(manufacturer) == "TRG Products"; }
std::uint8_t FillByte() { return IsTrgRom() ? 0xFF : 0x00; }
std::uint32_t RecordListGap() { return IsTrgRom() ? 0 : 2; }

}  // namespace corvale
