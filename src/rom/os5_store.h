// The store of a Palm OS 5 NOR image (os5_layout.h): what opening's rules read of it. Its
// databases are read as every format's are (rom/database_header.h, databases/extract.h),
// its free space and its edits are the free-list heap's (rom/free_list_heap.h).
// Each function works on the image it is given, in the image's format (palmOs5Format:
// its byte order, its field offsets, its chunk header), so that any number of images can
// be open side by side; nothing here reads files or talks to the person. Only the two
// probes that tell a NOR image, which run before a format is chosen, read bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rom/image.h"

namespace corvale::os5 {

// True for bytes that hold a version-6 card header at 0x20000: a NOR image, whatever its
// length, that opening holds to the rules below rather than to those of a Palm OS 3 or 4
// ROM.
bool IsNorImage(std::span<const std::uint8_t> file);

// For a file that is no NOR image by the rule above: the offset of a version-6 card header
// (little-endian, as those images hold it) at its start or at another multiple of 64 KiB,
// such as the big ROM cut out of its NOR or a NOR with bytes in front; nothing when none.
std::optional<std::uint32_t> CardHeaderElsewhere(std::span<const std::uint8_t> file);

// What opening's rules (lifecycle/open_checks.cpp) read of a NOR image beyond its
// fields: the header fields that the boot code reads, each with what it designates (the
// removal rule keeps what they designate, an edit keeps them right), and the card
// header's branch.
struct BootReference {
  std::uint32_t field = 0;   // the image offset of the header field
  std::uint64_t target = 0;  // the image offset it designates; past the image for none
  bool zero = false;         // the field holds 0
  bool required = false;     // the field may not hold 0
  const char* what = "";     // what the boot code finds there ("the splash screen")
};
std::vector<BootReference> BootReferences(const RomImage& image);
// Where the card header's first word leads, an image offset, when it is an ARM branch
// ("always"); nothing for another word.
std::optional<std::int64_t> BootBranchTarget(const RomImage& image);

// What the card and store headers say about the ROM, as Info shows it.
struct CardInfo {
  std::string cardName;
  std::string manufacturer;
  std::uint32_t cardCreated = 0;  // Palm time; 0xF0000000 on the handhelds, not a real one
  std::string companyId;          // four characters in reading order ("Palm")
  std::string halId;
  std::uint32_t romVersion = 0;  // 0x05020800 for 5.2.8
  std::string romVersionText;
  std::string storeName;
  std::uint32_t storeCreated = 0;
};
CardInfo CardInfoOf(const RomImage& image);

}  // namespace corvale::os5
