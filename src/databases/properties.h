// Changing the attributes and the version of a database in the ROM store: the header
// fields that the window's Properties dialog and `corvale-cli set` edit. Nothing moves;
// two header fields change in place, so every stored address stays as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "databases/attributes.h"
#include "lifecycle/rom.h"

namespace corvale {

struct PropertyChange {
  AttributeChanges attributes;           // bits to set and to clear
  std::optional<std::uint16_t> version;  // the new version, when one is given
};

enum class PropertyOutcome {
  Changed,    // the header holds the new values; the modified flag is set
  Unchanged,  // the header held them already: nothing happened
  Refused,    // `problem` says why; nothing happened
  NotListed,  // the position names no database
};

struct PropertyResult {
  PropertyOutcome outcome = PropertyOutcome::NotListed;
  std::uint16_t attributesBefore = 0;
  std::uint16_t attributesAfter = 0;
  std::uint16_t versionBefore = 0;
  std::uint16_t versionAfter = 0;
  // Refused: one line naming the database and what stands in the way, names shown as
  // EscapedText shows them.
  std::string problem;
};

// Validates the change and writes it into the header of database `position`, then
// stamps the store date as every edit does. Refused: a change whose words were not all
// understood (`attributes.problem`), a change of the resource or open bits, and, for a
// database the removal rule keeps (ProtectionOf), setting the recyclable bit: the
// handheld deletes a recyclable database once it is closed, and what the rule keeps is
// what the handheld cannot start without. Every other bit and the version may change on
// any database: they are read by the handheld's programs (the launcher hides a hidden
// database, a backup program copies one marked for backup), never by the boot code.
// The window records the change in its edit history like any import or removal.
PropertyResult SetDatabaseProperties(Rom& rom, std::uint32_t position,
                                     const PropertyChange& change);

}  // namespace corvale
