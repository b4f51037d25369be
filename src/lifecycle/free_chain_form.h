// The two forms of the free chain's chunk links. In a ROM file a link holds the distance
// to the next chain chunk in 2-byte units (its top byte, the owner byte, is 0); while the
// image is edited it holds the card address of the next chain chunk's data, so that it
// stays right when the chunk holding it moves. Either way 0 ends the chain, and so does
// reaching the end marker (the ROM size + 4).
#pragma once

#include <cstdint>
#include <span>

#include "lifecycle/open_report.h"
#include "rom/image.h"

namespace corvale {

// Turns every link of the chain from file form into open form, from the free chunk on.
// False when the chain is bad: a chunk beyond the ROM, an owner byte that is not 0, or a
// link that does not lead forward (only possible when the card address wraps at 16 MB).
// `report` then names the failing link. Links before the bad one stay converted.
bool FreeChainToOpenForm(RomImage& image, OpenReport& report);

// The free list of a heap of free chunks (a NOR image's), whose links stay as the file
// holds them, the distance in 2-byte units to the next free chunk: from the heap header's
// first free chunk (0 for none) through every free chunk of `chunks` (the heap's chunks
// in address order, as they tile it), in address order and no other, the last leading to
// the terminator. False, with the first link that differs in `report`, otherwise.
bool FreeListHolds(const RomImage& image, OpenReport& report,
                   std::span<const std::uint32_t> chunks);

// Turns the links back into file form. Relies on the open form that opening produced and
// every edit keeps; it stops rather than circle on a link that does not lead forward.
void FreeChainToFileForm(RomImage& image);

}  // namespace corvale
