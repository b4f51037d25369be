// What opening demands of a header version 5 image beyond what every version must hold.
// A Palm OS 4 ROM of the layout the program edits (Palm IIIc, m500 series) keeps the
// bytes of its card and store headers that the program does not know at 0, and its
// reset code jumps straight to the entry that bootEntryOffset designates. Another maker's version-5
// ROM may use those bytes for things that an edit would have to keep right, so such an image is
// refused rather than edited blind.
#pragma once

#include "lifecycle/open_report.h"
#include "rom/image.h"

namespace corvale {

// True for an image of another header version, and for a version-5 image whose reset
// code (at resetCodeAddress) begins with a jmp (0x4EFA) to bootEntryOffset's entry and whose
// card header bytes 174 to 255 and store header bytes 354 to 503 are 0. `report`
// otherwise names the offset and the value that differ.
bool Version5HeaderHolds(const RomImage& image, OpenReport& report);

}  // namespace corvale
