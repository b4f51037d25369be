// Keeping stored card addresses right after bytes of the heap have moved.
//
// Room is only ever taken from or given to the free chunk, and an edit moves only the
// bytes between the free chunk and the place of the edit, the boundary b. With F the
// free chunk's data offset, the addresses to correct are those designating a position
// t in the relocation range: F < t <= b when F < b, b < t <= F when F > b, none when
// F == b. All of them move by the same distance.
#pragma once

#include <cstdint>
#include <functional>

#include "rom/image.h"

namespace corvale {

// What an edit does to one stored card address: gets the value stored (never 0) and
// returns the value to store.
using AddressCorrection = std::function<std::uint32_t(std::uint32_t)>;

// Hands every stored address the program knows of, except the free chain's links, to
// `correct`: the header addresses, the header offsets of the ROM's version (as card addresses,
// the ROM base added, and stored back as offsets), the directory entries and the record
// entries of every listed database. directoryAddress is corrected before the directory
// is read, and each entry before its header is, so that the entries and records are
// read where they lie once the edit's bytes have moved. An entry of 0 is passed over
// with all its records.
void CorrectStoredAddresses(RomImage& image, const AddressCorrection& correct);

// Hands the free chain's links to `correct`, from the free chunk on, each before it is
// followed; a link that does not lead forward ends the walk.
void CorrectChainLinks(RomImage& image, const AddressCorrection& correct);

// True when the image offset t lies in the relocation range of `boundary` and `free`.
bool InRelocationRange(std::uint32_t t, std::uint32_t boundary, std::uint32_t free);

// Adds `delta` to the card address stored at `offset` when it is not 0 and designates
// a position in the relocation range. All 32 bits take part in the addition.
void RelocateField(RomImage& image, std::uint32_t offset, std::uint32_t boundary,
                   std::uint32_t free, std::int32_t delta);

// Called after the caller has moved the stretch between the free chunk and `boundary`
// by |change| bytes; `change` is what the free chunk loses (negative when it gains).
// Corrects every stored address the program knows of (the header addresses and offsets
// of the header version, the directory entries, the AppInfo and SortInfo fields and the
// record entries of every listed database, the free chain's links) and resizes, and if
// need be moves, the free chunk.
void RelocateAddresses(RomImage& image, std::uint32_t boundary, std::int32_t change);

}  // namespace corvale
