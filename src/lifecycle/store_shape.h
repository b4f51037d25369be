// What opening demands of the store before it edits anything: the directory, the
// database headers, their AppInfo, SortInfo and record chunks and the free chain's chunks
// are chunks inside the heap, apart from one another; headers, blocks and records have
// even sizes; every directory entry designates a header; the directory and the headers hold their
// own lists; and no header address designates the stretch past the ROM's end that the growth at
// opening fills. A file that breaks one of these was never written by a Palm OS device or a ROM
// builder, and editing it would move addresses or bytes that mean something else.
//
// Each is a rule of opening's table (open_checks.cpp), run in the order below on an image
// whose free chain has been checked (and, in a compacting heap, is in open form); each
// relies on the ones before it. A broken rule is refused as OpenCheck::StoreShape, and
// `report` names what broke it. The same rules hold a Palm OS 5 NOR image, read through
// its format; where its heap differs (free chunks on a free list, chunks that tile the
// heap), the format's heap discipline says so.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lifecycle/open_report.h"
#include "rom/image.h"

namespace corvale {

// A heap that keeps its free space as free chunks on a free list (a NOR image's) is held
// to more: its chunks tile it, and every reference designates an allocated chunk of that
// tiling. `chunks` are the data offsets of its chunks in address order, as HeapTiles
// found them; empty for a compacting heap.

// For a heap of free chunks: the chunks tile the heap from its first chunk to the
// terminator, each a multiple of the chunk alignment with a size adjustment below it, and
// the terminator holds 0. Fills `chunks`. A compacting heap keeps to it as it is.
bool HeapTiles(const RomImage& image, OpenReport& report, std::vector<std::uint32_t>& chunks);
// The directory is a chunk inside the heap that holds its entries, no entry holds 0, and
// the record lists of all its databases together fit in the ROM; in a heap of free
// chunks the directory is an allocated chunk, the heap's last, that holds exactly its
// entries, with no further list.
bool DirectoryHolds(const RomImage& image, OpenReport& report,
                    std::span<const std::uint32_t> chunks);
// Each listed header is a chunk inside the heap that holds its record list; in a heap of
// free chunks an allocated chunk whose requested length holds it, with no further list.
bool HeadersHold(const RomImage& image, OpenReport& report, std::span<const std::uint32_t> chunks);
// The chain chunks and the AppInfo, SortInfo and record chunks lie inside the heap; the
// headers, blocks and records have even sizes; and no two of the store's chunks overlap.
// In a heap of free chunks, whose chunks tile it: every directory entry and AppInfo,
// SortInfo and entry address designates an allocated chunk's data, no chunk twice.
bool ChunksApart(const RomImage& image, OpenReport& report, std::span<const std::uint32_t> chunks);
// The header fields that the removal rule reads designate what the store holds: in a
// compacting heap, no header address or offset designates the free chunk's data past its
// first byte, or the stretch past the ROM's end that opening's growth to `grownRomSize`
// bytes fills; in a heap of free chunks, each field that the boot code reads designates
// an allocated chunk's data.
bool HeaderFieldsHold(const RomImage& image, OpenReport& report, std::uint32_t grownRomSize,
                      std::span<const std::uint32_t> chunks);

// Whether `data` is the data offset of one of the chunks, allocated.
bool IsAllocatedChunk(const RomImage& image, std::span<const std::uint32_t> chunks,
                      std::uint64_t data);

}  // namespace corvale
