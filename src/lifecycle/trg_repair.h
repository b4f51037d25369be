// The TRG repair, with the checksum it computed afterwards for the open report.
#pragma once

#include <cstdint>

namespace corvale {

// RepairTrgImage, also giving the checksum computed over the repaired image.
bool RepairTrgImage(std::uint16_t& checksumAfter);

}  // namespace corvale
