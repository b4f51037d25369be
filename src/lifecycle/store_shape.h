// What opening demands of the store before it edits anything: the directory, the
// database headers, their AppInfo, SortInfo and record chunks and the free chain's chunks
// are chunks inside the heap, apart from one another; headers, blocks and records have
// even sizes; every directory entry designates a header; the directory and the headers hold their
// own lists; and no header address designates the stretch past the ROM's end that the growth at
// opening fills. A file that breaks one of these was never written by a Palm OS device or a ROM
// builder, and editing it would move addresses or bytes that mean something else.
//
// Each is a rule of opening's table (open_checks.cpp), run in the order below on an image
// whose free chain is in open form; each relies on the ones before it. A broken rule is
// refused as OpenCheck::StoreShape, and `report` names what broke it.
#pragma once

#include <cstdint>

#include "lifecycle/open_report.h"
#include "rom/image.h"

namespace corvale {

// The directory is a chunk inside the heap that holds its entries, no entry holds 0, and
// the record lists of all its databases together fit in the ROM.
bool DirectoryHolds(const RomImage& image, OpenReport& report);
// Each listed header is a chunk inside the heap that holds its record list.
bool HeadersHold(const RomImage& image, OpenReport& report);
// The chain chunks and the AppInfo, SortInfo and record chunks lie inside the heap; the
// headers, blocks and records have even sizes; and no two of the store's chunks overlap.
bool ChunksApart(const RomImage& image, OpenReport& report);
// No header address or offset designates the free chunk's data past its first byte, or the
// stretch past the ROM's end that opening's growth to `grownRomSize` bytes fills.
bool NoHeaderAddressPastTheEnd(const RomImage& image, OpenReport& report,
                               std::uint32_t grownRomSize);

}  // namespace corvale
