// The fields of a database header in the ROM store, read once, through the image's
// format, for every reader that shows or compares them: the listing, the description of
// a database, and what the front ends show of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/image.h"

namespace corvale {

struct DatabaseHeader {
  std::string name;              // the header's name bytes, up to the first zero, at most 32
  std::string type;              // 4 bytes in reading order ("appl"), zero bytes included
  std::string creator;           // 4 bytes, zero bytes included
  bool resource = false;         // a resource database (.prc) rather than a record one (.pdb)
  std::uint16_t attributes = 0;  // the header's attribute bits (AttributeText for words)
  std::uint16_t version = 0;
  // Palm times (seconds since 1904 in the handheld's local time); 0 where never set.
  std::uint32_t created = 0;
  std::uint32_t modified = 0;
  std::uint32_t backedUp = 0;
  std::uint32_t modificationNumber = 0;
  std::uint32_t uniqueIdSeed = 0;
  std::uint32_t records = 0;  // record entries: records of a .pdb, resources of a .prc
  // The data bytes of the AppInfo and SortInfo blocks; 0 when there is none.
  std::uint32_t appInfoSize = 0;
  std::uint32_t sortInfoSize = 0;
  // The image offset of the database header (its chunk's data), as it stands now; 0 for
  // a header read from a database file.
  std::uint32_t headerOffset = 0;

  friend bool operator==(const DatabaseHeader&, const DatabaseHeader&) = default;
};

// The header whose data begins at image offset `header`, each field in the format's byte
// order and place.
DatabaseHeader ReadDatabaseHeader(const RomImage& image, std::uint32_t header);

// The header of the database at directory position `position` (1 .. DatabaseCount), and
// every header of the store in directory order.
DatabaseHeader DatabaseHeaderAt(const RomImage& image, std::uint32_t position);
std::vector<DatabaseHeader> DatabaseHeaders(const RomImage& image);

// The data bytes of the chunk that the card address stored at `field` designates, its
// requested length (ChunkDataLength); 0 for a field of 0.
std::uint32_t BlockDataSize(const RomImage& image, std::uint32_t field);

}  // namespace corvale
