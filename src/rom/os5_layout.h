// The fixed places of a Palm OS 5 ROM: the 8 MiB NOR flash image of the ARM handhelds, as
// their emulators load it. Every multi-byte field is little-endian, four-character codes
// included ('Palm' is stored as the bytes 6d 6c 61 50); resource and record contents are
// stored as a database file holds them.
//
//   0x000000  the ARM boot stub: exception vectors and a target table
//   0x000060  the small ROM, a card of its own
//   0x010000  read-only parameters, then erased bytes
//   0x020000  the big ROM's card header (card address 0x20020000)
//   0x020100  its store header
//   0x020200  the RAM block list
//   0x020208  the heap list: one heap
//   0x020210  the one ROM heap, to the NOR's last byte
//
// Every field that an edit reads or writes is a field of the format description
// (palmOs5Format in rom_format.h), named by what it means on the device. What is left here
// is what opening checks and nothing edits: the places of the block list and the heap
// list, the card address base, the store header's signature, the card header's version,
// and the ARM branch the card header begins with. Only the big ROM's heap and the header
// fields that designate its chunks change in an edit; everything before the heap stays as
// it was, and the image neither grows nor shrinks (nothing maps ROM past 8 MiB).
#pragma once

#include <cstdint>

#include "rom/rom_format.h"

namespace corvale::os5 {

// The card header's place in the NOR, and the version it holds there.
inline constexpr std::uint32_t cardHeaderStart = palmOs5Format.cardHeaderOffset;
inline constexpr std::uint32_t headerVersion6 = 6;
// The card address of NOR offset 0, as the big ROM address says (0x20020000 for the card
// header at 0x20000).
inline constexpr std::uint32_t cardAddressBase = 0x2000'0000;

// The card header's ROM size counts to the NOR's end; its block list address designates
// the block list, the store header's heap list address the heap list.
inline constexpr std::uint32_t blockListStart = 0x2'0200;
inline constexpr std::uint32_t heapListStart = 0x2'0208;

// The store header (offsets from its start, the card header's end): its signature.
inline constexpr std::uint32_t storeSignature = 0x00;
inline constexpr std::uint32_t storeSignatureValue = 0xFEED'FACE;

// The ARM branch the card header begins with: condition "always", opcode B; its target is
// the branch + 8 + 4 x the signed 24-bit word count in its low bits.
inline constexpr std::uint32_t armBranchAlways = 0xEA00'0000;

}  // namespace corvale::os5
