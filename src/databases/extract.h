// Taking a database out of the ROM store as a file, the .prc or .pdb that a Palm program
// would write for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rom/image.h"

namespace corvale {

// The database at directory position `position` as a database file: the 76 header
// fields from its header in ROM (with the AppInfo and SortInfo fields as file offsets, 0
// for none), the record count, the record list with file offsets, the 2 gap bytes (the
// header's own in a ROM that keeps them, else zeros), the AppInfo block, the SortInfo
// block and the records' data, each up to the next. A record entry without a chunk
// becomes an empty record. Empty for a position that names no database.
std::vector<std::uint8_t> DatabaseFileBytes(const RomImage& image, std::uint32_t position);

// A file name for a database name (in the handheld's code page) that every file system
// takes: decoded to UTF-8; "/", "\", control characters (the code page's undefined
// bytes included) and the characters that some systems reserve (<>:"|?*) become "_";
// trailing dots and spaces go; a name that some systems reserve for devices (CON, NUL,
// COM1...) gets a "_" in front; an empty name becomes "Unnamed". Then ".prc" for a resource
// database, ".pdb" for a record database.
std::string SafeFileName(std::string_view name, bool resource);

// The file name offered for database `position`: SafeFileName of its name and kind.
std::string DatabaseFileName(const RomImage& image, std::uint32_t position);

enum class ExtractOutcome {
  Written,     // the file is there, whole
  Exists,      // a file is there and replacing it was not allowed; nothing written
  WriteError,  // the file could not be written; whatever was there is unchanged
  NotListed,   // the position names no database
};

// Writes database `position` to `path`, whole or not at all (through a temporary file
// renamed into place). An existing file is replaced only when `replace` is set. Shows
// no message; changes nothing in the image.
ExtractOutcome ExtractDatabase(const RomImage& image, std::uint32_t position,
                               const std::string& path, bool replace);

}  // namespace corvale
