// The store of a Palm OS 5 NOR image (os5_layout.h): what opening's rules read, the free
// space, and the edits (import, removal) with every stored reference kept right. Its
// databases are read as every format's are (rom/database_header.h, databases/extract.h).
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
// removal rule keeps what they designate, an edit keeps them right); the card header's
// branch; and the directory's order.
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
// Whether the databases whose header data lie at `before` and `after` may stand in the
// directory in this order: by type, then creator, then name, the names of one type and
// creator by their bytes or, as the system's own comparison may have sorted them, without
// regard to case.
bool InDirectoryOrder(const RomImage& image, std::uint32_t before, std::uint32_t after);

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

// The free space: the whole sizes of the free chunks and of the allocated chunks that
// nothing refers to and that hold one fill byte (0x00 or 0xFF) throughout.
std::uint32_t FreeBytes(const RomImage& image);
// The largest run of adjacent such chunks: the most that one import can take.
std::uint32_t LargestFreeStretch(const RomImage& image);

// The form an open image is edited in, which is also the form it is saved in: every
// allocated chunk that nothing refers to and that holds one fill byte becomes a free
// chunk, adjacent free chunks are joined, and the free list runs through them in
// address order. Opening applies it once the rules hold.
void ToEditForm(RomImage& image);

// A database to import, as a database file gives it (big-endian).
struct NewEntry {
  // A resource's type (4 bytes) and ID (2), or a record's attributes (1) and unique ID
  // (3, high byte first), as the file's entry holds them.
  std::uint8_t carried[6] = {};
  // Empty: an entry without a chunk.
  std::span<const std::uint8_t> data;
};
struct NewDatabase {
  // The file header's first 76 bytes, name to next record list; its AppInfo and SortInfo
  // offsets are not read.
  std::span<const std::uint8_t> fields;
  std::vector<NewEntry> entries;
  std::span<const std::uint8_t> appInfo;  // empty for none
  std::span<const std::uint8_t> sortInfo;
};
bool IsResourceDatabase(const NewDatabase& db);

// The heap bytes an import of `db` takes: its chunks, and the directory's growth.
std::uint32_t BytesNeeded(const RomImage& image, const NewDatabase& db);

// Imports `db` into an image in edit form: its chunks in the lowest free chunk that
// holds them all, its last entry lowest, then the others, SortInfo, AppInfo and the
// header on top (as the ROM's own databases lie), its directory entry in sorted place.
// Returns its directory position (from 1), or nothing, and no change, when no free chunk
// holds it.
std::optional<std::uint32_t> Import(RomImage& image, const NewDatabase& db);

// Removes the database at directory position `position` (from 1) from an image in edit
// form: its chunks become free chunks and its directory entry goes.
void Remove(RomImage& image, std::uint32_t position);

// Whether a header field that the boot code reads designates data of the database at
// `position`: such a database stays. BootFieldInto gives the NOR offset of the first such
// field (the card header's branch: its offset, 0x20000), 0 when none does.
bool HoldsBootData(const RomImage& image, std::uint32_t position);
std::uint32_t BootFieldInto(const RomImage& image, std::uint32_t position);

}  // namespace corvale::os5
