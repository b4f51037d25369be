// What `corvale-cli show` prints of a database, from a .prc/.pdb file or from the ROM
// store: the header's fields and one entry per resource or record. One reading for
// both, so that a database shown from its file and shown once imported read alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "databases/database_file_reader.h"
#include "rom/database_header.h"
#include "rom/image.h"

namespace corvale {

struct DescribedEntry {
  // A resource: its 4-character type and 16-bit ID.
  std::string resourceType;
  std::uint16_t resourceId = 0;
  // A record: its attribute bits (the top 4 bits of the entry's first byte: 0x80
  // deleted, 0x40 dirty, 0x20 busy, 0x10 secret), its category (the low 4 bits) and its
  // 24-bit unique ID.
  std::uint8_t recordAttributes = 0;
  std::uint8_t category = 0;
  std::uint32_t uniqueId = 0;
  std::uint32_t size = 0;  // data bytes; 0 for an empty record
};

// The header's fields (DatabaseHeader; a file's has no header offset) and the entries.
struct DatabaseDescription : DatabaseHeader {
  std::vector<DescribedEntry> entries;  // in the record list's order
};

// A record's attribute bits in words, from the highest: {"deleted", "secret"}; none when
// none is set. RecordAttributeText joins them with ", ".
std::vector<std::string> RecordAttributeWords(std::uint8_t attributes);
std::string RecordAttributeText(std::uint8_t attributes);

// The database at directory position `position` (1 .. DatabaseCount(image)).
DatabaseDescription DescribeDatabaseAt(const RomImage& image, std::uint32_t position);

// The database of a file, read by the import's own reader and under its rules; nothing
// when the reader refuses it, with `report` saying why. Changes nothing in the image or
// the staging area. An input/output error is thrown as std::system_error.
std::optional<DatabaseDescription> DescribeDatabaseFile(const std::string& path,
                                                        DatabaseFileReport& report);

}  // namespace corvale
