// What opening demands of the store before it edits anything: the directory, the
// database headers, their AppInfo, SortInfo and record chunks and the free chain's chunks
// are chunks inside the heap, apart from one another; headers, blocks and records have
// even sizes; every directory entry designates a header; the directory and the headers hold their
// own lists; and no header address designates the stretch past the ROM's end that the growth at
// opening fills. A file that breaks one of these was never written by a Palm OS device or a ROM
// builder, and editing it would move addresses or bytes that mean something else.
#pragma once

#include <cstdint>

#include "lifecycle/open_report.h"

namespace corvale {

// True when the store keeps to the rules above for an image whose free chain is in open
// form and that opening will grow to `grownRomSize` bytes (the ROM size itself when it does not
// grow). `report` otherwise names what broke them.
bool StoreShapeHolds(OpenReport& report, std::uint32_t grownRomSize);

}  // namespace corvale
