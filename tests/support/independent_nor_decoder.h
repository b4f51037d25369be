// A second reading of a Palm OS 5 NOR image, kept apart from the program and from the
// test builder and heap checker on purpose: it shares none of their code, constants or
// structures, so that a mistake made once in the program and again in the tools that test
// it still shows. It reads the image as the handheld's boot code would (card header,
// store header, heap, chunks, free list, directory, every database and the boot
// references), turns every database back into the .prc or .pdb file a Palm program
// would write, and names every rule of the layout that the image breaks.
//
// The layout, as a real NOR image holds it (every number little-endian):
//   0x000000  ARM boot stub, small ROM, read-only parameters (never moved)
//   0x020000  big ROM card header (card address 0x20020000; card address 0x20000000 is
//             image offset 0), 0x020100 store header, 0x020200 RAM block list,
//             0x020208 heap list, 0x020210 the one heap, to the image's last byte.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace corvale::testing::independent {

using FileBytes = std::vector<std::uint8_t>;

// One resource or record of a database as the image holds it.
struct NorEntry {
  std::uint32_t resourceType = 0;  // resources: the type as a number ('boot' = 0x626f6f74)
  std::uint16_t resourceId = 0;
  std::uint8_t attributes = 0;  // records
  std::uint32_t uniqueId = 0;   // records, 24 bits
  std::uint32_t address = 0;    // card address of the data, 0 for an empty record
  FileBytes data;
};

struct NorDatabase {
  std::string name;
  std::uint32_t headerOffset = 0;  // image offset of the header's data
  std::uint32_t type = 0;
  std::uint32_t creator = 0;
  bool resource = false;
  std::uint16_t pad = 0;  // the header's field at 0x4E
  std::vector<NorEntry> entries;
  FileBytes appInfo;
  FileBytes sortInfo;
  FileBytes file;  // the .prc/.pdb a Palm program would write (big-endian, 2-byte gap)
};

struct NorDecoding {
  // Every rule the image breaks, each "rule: what was found"; empty for a sound image.
  std::vector<std::string> faults;
  std::vector<NorDatabase> databases;  // in directory order
  std::uint32_t freeChunks = 0;
  std::uint32_t freeBytes = 0;  // whole free chunks, headers included
  // Free chunks right after a free chunk: no rule, the handheld joins them itself.
  std::uint32_t adjacentFreeChunks = 0;
  // Allocated chunks that nothing refers to and that hold one fill byte only.
  std::uint32_t slackChunks = 0;
  // What each boot reference designates, "DAL 'amdd' 19000", "directory", "none", keyed
  // by the field ("card 0x78", "store 0xF8", ...).
  std::map<std::string, std::string> bootTargets;
};

struct NorDecodingRules {
  // A file the program saved holds its free space as free chunks only: an allocated chunk
  // that nothing refers to is then a fault, not slack.
  bool slackIsFault = false;
};

NorDecoding DecodeNor(std::span<const std::uint8_t> image, NorDecodingRules rules = {});

// The bytes outside the big ROM's heap (image offsets 0 .. 0x20210) that differ between
// `before` and `after`, but for the fields an edit keeps right (card 0x00, 0x78, 0xAC;
// store 0x28, 0x2C, 0x34, 0x38, 0x3C, 0x58, 0x5C, 0x6C, 0xF8), each "0xOFFSET: b -> a";
// and the heap header's fields that must never change (flags, pad, size, master pointer
// table). A length that differs is one entry.
std::vector<std::string> FixedBytesChanged(std::span<const std::uint8_t> before,
                                           std::span<const std::uint8_t> after);

// A .prc/.pdb file as this decoder writes one: read (records and blocks run to the next
// offset) and written again, with the 2-byte gap after the entries. A file that Palm
// programs wrote comes back byte for byte; one without the gap comes back with it. Empty
// for a file too short for its header and entries.
FileBytes RewrittenPalmFile(std::span<const std::uint8_t> file);

// "appl" for 0x6170706c.
std::string FourCharacters(std::uint32_t code);

}  // namespace corvale::testing::independent
