// What the list of databases shows of each database: the one reading of the directory
// that the window's table, `corvale-cli list` and the tests all use. Every column of the
// table is here, read from the database header in the ROM, and so is whether the
// removal rule keeps the database and why.
#pragma once

#include <cstdint>
#include <vector>

#include "databases/removal.h"
#include "rom/database_header.h"

namespace corvale {

// The header's fields (DatabaseHeader), and what the listing adds to them.
struct ListedDatabase : DatabaseHeader {
  std::uint32_t position = 0;  // directory position, from 1
  std::uint32_t size = 0;      // DatabaseSize: the free space removing it would give back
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

}  // namespace corvale
