// Taking a database out of the ROM store.
#pragma once

#include <cstdint>

namespace corvale {

// The removal rule: refuses a system database (creator "psys") or the last database of
// the store with "You can't delete this system resource!"; otherwise RemoveDatabase.
// A position outside 1 .. DatabaseCount() names no database and does nothing.
void RemovalRule(std::uint16_t position);

// Deletes the database's record chunks and header chunk, takes its entry out of the
// directory, refreshes the list, and offers to remove its overlay ("Remove also <name>?")
// unless the overlay is then the store's last database, which stays.
void RemoveDatabase(std::uint16_t position);

}  // namespace corvale
