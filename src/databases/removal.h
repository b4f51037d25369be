// Taking a database out of the ROM store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvale {

enum class RemovalOutcome {
  Removed,    // the database is gone (and its overlay, when the person said so)
  Refused,    // a system database or the last one: "You can't delete this system resource!"
  NotListed,  // the position names no database; nothing happened
};

// What became of the overlay question ("Remove also <name>?").
enum class OverlayOutcome {
  NotAsked,   // the database has no overlay, or is one itself
  Included,   // Yes: the overlay went too
  Declined,   // No: the overlay stays
  Cancelled,  // Cancel or the close box: the overlay stays
};

// A database that left the store: its directory position as the directory stood before
// the removal began, its name, and the free space it gave back.
struct RemovedDatabase {
  std::uint32_t position = 0;
  std::string name;
  std::uint32_t size = 0;
  friend bool operator==(const RemovedDatabase&, const RemovedDatabase&) = default;
};

struct RemovalResult {
  RemovalOutcome outcome = RemovalOutcome::NotListed;
  // In the order they went: the database, then its overlay when that went too.
  std::vector<RemovedDatabase> removed;
  OverlayOutcome overlay = OverlayOutcome::NotAsked;
};

// Called each time a database has left the directory, before anything is asked, so
// that the window can show the list without it while the overlay question is open.
using RemovalStep = std::function<void()>;

// The removal rule: refuses a system database (creator "psys") or the last database of
// the store with "You can't delete this system resource!"; otherwise RemoveDatabase.
// A position outside 1 .. DatabaseCount() names no database and does nothing.
RemovalResult RemovalRule(std::uint16_t position, const RemovalStep& removed = {});

// Deletes the database's record, AppInfo and SortInfo chunks and its header chunk, takes
// its entry out of the directory, and offers to remove its overlay ("Remove also
// <name>?"): the first database, in directory order, of type "ovly" and the same
// creator, unless the overlay is then the store's last database, which stays.
RemovalResult RemoveDatabase(std::uint16_t position, const RemovalStep& removed = {});

}  // namespace corvale
