// What the list of databases shows of each database: the one reading of the directory
// that the window's list, `corvale-cli list` and the tests all use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

struct ListedDatabase {
  std::uint32_t position = 0;  // directory position, from 1
  std::string name;            // the header's name bytes, up to the first zero, at most 32
  std::string type;            // 4 bytes, zero bytes included
  std::string creator;         // 4 bytes, zero bytes included
  std::uint32_t size = 0;      // DatabaseSize: the free space removing it would give back
  bool resource = false;       // a resource database (.prc) rather than a record one (.pdb)

  // "PRC" for a resource database, "PDB" for a record database.
  const char* Kind() const { return resource ? "PRC" : "PDB"; }

  friend bool operator==(const ListedDatabase&, const ListedDatabase&) = default;
};

// The database at a directory position (1 .. DatabaseCount()).
ListedDatabase ListedDatabaseAt(std::uint32_t position);
// Every database of the store, in directory order.
std::vector<ListedDatabase> ListedDatabases();

}  // namespace corvale
