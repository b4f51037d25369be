// What the list of databases shows of each database: the one reading of the directory
// that the window's table, `corvale-cli list` and the tests all use. Every column of the
// table is here, read from the database header in the ROM, and so is whether the
// removal rule keeps the database and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "databases/removal.h"

namespace corvale {

struct ListedDatabase {
  std::uint32_t position = 0;    // directory position, from 1
  std::string name;              // the header's name bytes, up to the first zero, at most 32
  std::string type;              // 4 bytes, zero bytes included
  std::string creator;           // 4 bytes, zero bytes included
  std::uint32_t size = 0;        // DatabaseSize: the free space removing it would give back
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
  // The image offset of the database header (its chunk's data), as it stands now.
  std::uint32_t headerOffset = 0;
  // Whether the removal rule keeps it, and why.
  RemovalProtection protection;

  // "PRC" for a resource database, "PDB" for a record database.
  const char* Kind() const { return resource ? "PRC" : "PDB"; }

  friend bool operator==(const ListedDatabase&, const ListedDatabase&) = default;
};

// The database at a directory position (1 .. DatabaseCount(image)).
ListedDatabase ListedDatabaseAt(const RomImage& image, std::uint32_t position);
// Every database of the store, in directory order.
std::vector<ListedDatabase> ListedDatabases(const RomImage& image);

// The data bytes of the chunk that the card address stored at `field` designates (its
// size less the header and the pad byte); 0 for a field of 0.
std::uint32_t BlockDataSize(const RomImage& image, std::uint32_t field);

}  // namespace corvale
