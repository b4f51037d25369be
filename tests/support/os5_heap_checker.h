// Reads a Palm OS 5 NOR image into the heap checker's logical model and checks its heap,
// for tests, with a reading of its own (little-endian, the layout of os5_rom_builder.h)
// that uses none of the ROM core's code.
//
// The model is the one of heap_checker.h, in the byte order of a database file: the
// database headers' first 76 bytes, the resource entries' type and ID, and the company
// and HAL IDs as big-endian bytes, so that a database held by a NOR image and the same
// database in a Palm OS 3 or 4 ROM compare equal. The header addresses are, in this
// order, the card header's branch (its target), 0x78 and 0xAC, then the store header's
// 0x34, 0x38, 0x58, 0x5C, 0x6C and 0xF8; the free bytes are the whole sizes of the free
// chunks and of the allocated chunks that nothing refers to and that hold one fill byte
// (0x00 or 0xFF) throughout, so that the model does not change when saving turns such a
// chunk into a free one or when free chunks are split or joined.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/heap_checker.h"

namespace corvale::testing {

struct Os5CheckOptions {
  // Each database's chunks in the order of the ROM's own: its last entry lowest, then the
  // others in reverse, SortInfo, AppInfo, the header on top. (Other chunks may lie between
  // them: the slack, and what is imported into it, lies inside the DAL's.)
  bool placement = true;
};

// Every problem found, each line beginning with the rule it breaks ("tiling:", "chunk
// size:", "size adjustment:", "owner:", "free list:", "terminator:", "reference:",
// "directory:", "directory order:", "database header:", "placement:", "slack:",
// "branch:", "boot resource:", "card header:", "store header:", "heap list:", "heap
// header:", "length:"); empty when the image is sound. The rules:
// - the image is 8 MiB; the card header at 0x20000 is version 6 with the signature, the
//   block list, big ROM address and ROM size of the layout, a reset vector of 0 and
//   zeros from 0xB0; the store header's signature, version 2 and heap list address; the
//   block list (0, 0xFFFFFFFF) and the heap list of one heap at 0x20020210; the heap
//   header's flags 0x2001 and its size to the NOR's end;
// - chunks tile the heap from heap + 0x14 to the terminator, a u32 of 0 in the last 4
//   bytes; every size a multiple of 8, every size adjustment below 8;
// - the free list: from the heap header's first free chunk, forward, through every chunk
//   with the free flag and no other, the last one's hOffset leading to the terminator;
//   free chunks have owner and lock 0;
// - the directory (store 0x3C) is the heap's last chunk, owner 1; next list and pad 0; it
//   requests 8 + 4 x count bytes; its entries are sorted by type, creator and name;
// - every directory entry, database AppInfo, SortInfo and entry address (0 for an entry
//   without a chunk) designates the data of an allocated chunk, no chunk twice;
//   headers and the directory have owner 1, the rest owner 2, all lock 15 and hOffset 0;
// - a header requests 0x50 + the entries; its next record list and each resource
//   entry's pad are 0;
// - an allocated chunk that nothing refers to holds one fill byte throughout;
// - the card header's branch at 0x00 is an ARM B to the heap's first chunk, the DAL's
//   'boot' 19000; card 0x78 and 0xAC (from the card header) designate 'amdd' and 'amdi'
//   19000, store 0x34, 0x38 and 0xF8 'boot' 10001, 10002 and 10003; store 0x58, 0x5C and
//   0x6C are 0 or designate data that the store holds.
std::vector<std::string> VerifyOs5Nor(std::span<const std::uint8_t> nor,
                                      Os5CheckOptions options = {});

// The model of a NOR image; for a damaged one it gives what it can, never reading
// outside `nor`.
HeapModel DecodeOs5Nor(std::span<const std::uint8_t> nor);

// The bytes outside the heap's chunks in which two NOR images differ, other than the
// fields an edit keeps right (card 0x00, 0x78, 0xAC; store 0x28, 0x34, 0x38, 0x3C, 0x58,
// 0x5C, 0x6C, 0xF8; the heap header's first free chunk): one line per differing stretch.
std::vector<std::string> Os5FixedBytesChanged(std::span<const std::uint8_t> before,
                                              std::span<const std::uint8_t> after);

}  // namespace corvale::testing
