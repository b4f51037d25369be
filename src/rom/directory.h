// The database directory and the database headers it lists. Directory positions
// and record indexes count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rom/image.h"

namespace corvale {

std::uint32_t DirectoryOffset(const RomImage& image);
std::uint32_t DatabaseCount(const RomImage& image);
// Image offset of the directory entry for a position: the card address of a header.
std::uint32_t DirectoryEntryOffset(const RomImage& image, std::uint32_t position);
std::uint32_t DatabaseHeaderOffset(const RomImage& image, std::uint32_t position);
std::uint32_t RecordCount(const RomImage& image, std::uint32_t header);
bool IsResourceDatabase(const RomImage& image, std::uint32_t header);
// The size of one record entry: 10 in a resource database, 8 in a record database.
std::uint32_t EntrySize(const RomImage& image, std::uint32_t header);
// Image offset of the chunk-address field of record entry `index`.
std::uint32_t EntryChunkField(const RomImage& image, std::uint32_t header, std::uint32_t index);
// Image offsets of the header's AppInfo and SortInfo fields, the card address of each
// block's chunk (0: the database has no such block), in that order.
std::array<std::uint32_t, 2> BlockFields(const RomImage& image, std::uint32_t header);
// Exactly 8 characters, type then creator, zero bytes included.
std::string TypeCreator(const RomImage& image, std::uint32_t header);
// The bytes from `offset` up to the first zero byte, at most `width` (32: a name).
std::string ReadName(const RomImage& image, std::uint32_t offset, std::uint32_t width = 32);
// Where a new database of this type and creator (8 characters) and name goes by the
// format's directory order: the position (from 1) its entry takes, those from it on moving
// one up.
std::uint32_t DirectoryPositionFor(const RomImage& image, const std::string& typeCreator,
                                   const std::string& name);
// Whether the databases whose headers lie at `before` and `after` may stand one right
// after the other in the directory, by the format's order.
bool DirectoryOrderHolds(const RomImage& image, std::uint32_t before, std::uint32_t after);
// Free space the database occupies: header chunk, AppInfo and SortInfo chunks, record
// chunks and, in a compacting heap, its 4-byte directory entry. A record entry without a
// chunk (address 0) counts nothing.
std::uint32_t DatabaseSize(const RomImage& image, std::uint32_t position);

}  // namespace corvale
