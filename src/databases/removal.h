// Taking a database out of the ROM store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lifecycle/rom.h"

namespace corvale {

enum class RemovalOutcome {
  Removed,    // the database is gone (and its overlays, when the person said so)
  Refused,    // a system database or the last one: "You can't delete this system resource!"
  NotListed,  // the position names no database; nothing happened
  Cancelled,  // the overlay question was cancelled (or closed): nothing happened
};

// What became of the overlay question ("Remove also <name>?").
enum class OverlayOutcome {
  NotAsked,   // the database has no overlay, or is one itself
  Included,   // Yes: the overlays went too
  Declined,   // No: the overlays stay
  Cancelled,  // Cancel or the close box: nothing was removed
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
  // The database, then its overlays in directory order when they went too.
  std::vector<RemovedDatabase> removed;
  OverlayOutcome overlay = OverlayOutcome::NotAsked;
  // Declined: the names of the overlays that stayed, in directory order.
  std::vector<std::string> keptOverlays = {};
  // Refused: the one line that follows the message on the command line, naming the
  // database and why the rule keeps it ("\"Boot\" is a system database (creator
  // psys)"), names shown as EscapedText shows them; empty otherwise. The window shows
  // only the message.
  std::string detail = {};
};

// Why the removal rule keeps a database, in the order it asks.
enum class Protection {
  None,            // the rule lets it go
  SystemDatabase,  // creator "psys"
  HeaderField,     // holds what a card or store header field designates (boot code)
  LastDatabase,    // the store keeps at least one database
};

struct RemovalProtection {
  Protection reason = Protection::None;
  // HeaderField: the image offset of the header field (316, 342, ...); 0 otherwise.
  std::uint32_t headerField = 0;

  bool Protected() const { return reason != Protection::None; }
  // A few words for a listing or a tooltip: "system database (creator psys)", "holds
  // what the ROM header's field at offset 342 designates", "the store's last database";
  // empty for None.
  std::string Text() const;
  friend bool operator==(const RemovalProtection&, const RemovalProtection&) = default;
};

// What the removal rule would answer for the database at `position`, without asking or
// changing anything. None for a position that names no database.
RemovalProtection ProtectionOf(const RomImage& image, std::uint32_t position);
// The image offset of the first of the format's header references that designates data of
// the database at `position` (1 .. count), which keeps it whatever its creator; 0 when
// none does.
std::uint32_t HeaderFieldInto(const RomImage& image, std::uint32_t position);

// Called each time a database has left the directory, so that the window can follow
// each one out.
using RemovalStep = std::function<void()>;

// The removal rule: refuses a system database (creator "psys"), one that holds what a
// header field designates, or the last database of the store with "You can't delete this
// system resource!". Otherwise deletes the database's record, AppInfo and SortInfo
// chunks and its header chunk, takes its entry out of the directory, and offers to remove
// its overlays, the databases the handheld would open as its translations: of type
// "ovly", the same creator, and named after the database, "_" and a locale ("Address
// Book_enUS" for "Address Book"). One question names them all ("Remove also <name>?",
// "Remove also <a>, <b> and <c>?"), asked before anything changes: Yes removes the
// database and its overlays, No only the database, Cancel nothing. None is asked when
// there is no overlay, or when the overlays would be all the store has left, which then
// keeps them. A position outside 1 .. DatabaseCount(image) names no database and does
// nothing.
RemovalResult RemovalRule(Rom& rom, std::uint16_t position, const RemovalStep& removed = {});

}  // namespace corvale
