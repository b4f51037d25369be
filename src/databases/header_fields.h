// A database's header fields and record entries between the database file's layout
// (big-endian, dbfile) and the ROM's (its format): what an import writes and an
// extraction reads, field by field, so that the numbers come out in each one's byte order.
#pragma once

#include <cstdint>

#include "rom/image.h"

namespace corvale {

// The dbfile::headerFieldsLength bytes of a file's header fields, written into the ROM
// header at `header`. The AppInfo and SortInfo fields are written as they stand (file
// offsets); the import puts the chunks' card addresses there afterwards.
void WriteHeaderFields(RomImage& image, std::uint32_t header, const std::uint8_t* fields);
// The ROM header's fields as a file holds them, into `fields` (dbfile::headerFieldsLength
// bytes); the AppInfo and SortInfo fields hold the chunks' card addresses.
void ReadHeaderFields(const RomImage& image, std::uint32_t header, std::uint8_t* fields);

// The carried bytes of a file's record entry (a record's attributes and unique ID, a
// resource's type and ID; everything but the data offset), written into the ROM entry
// at `entry`, and back. `fileEntry` has the file's entry size.
void WriteEntryCarried(RomImage& image, std::uint32_t entry, const std::uint8_t* fileEntry,
                       bool resource);
void ReadEntryCarried(const RomImage& image, std::uint32_t entry, std::uint8_t* fileEntry,
                      bool resource);

}  // namespace corvale
