// The layout of a Palm OS database file (.prc, .pdb): big-endian whatever the ROM's
// format, its header fields where Palm programs write them, then the record list.
#pragma once

#include <cstdint>

namespace corvale::dbfile {

inline constexpr std::uint32_t name = 0;           // 32-byte text
inline constexpr std::uint32_t attributes = 32;    // 16-bit; bit 0: resource database
inline constexpr std::uint32_t resourceFlag = 33;  // the byte of that bit
inline constexpr std::uint32_t version = 34;       // 16-bit
inline constexpr std::uint32_t created = 36;
inline constexpr std::uint32_t modified = 40;
inline constexpr std::uint32_t backedUp = 44;
inline constexpr std::uint32_t modificationNumber = 48;
inline constexpr std::uint32_t appInfo = 52;   // file offset of the AppInfo block, 0 for none
inline constexpr std::uint32_t sortInfo = 56;  // file offset of the SortInfo block, 0 for none
inline constexpr std::uint32_t type = 60;      // 4 characters
inline constexpr std::uint32_t creator = 64;   // 4 characters
inline constexpr std::uint32_t uniqueIdSeed = 68;
inline constexpr std::uint32_t nextRecordList = 72;
inline constexpr std::uint32_t recordCount = 76;  // 16-bit
inline constexpr std::uint32_t recordList = 78;
// A record entry: the data's file offset, the attribute byte, the 3-byte unique ID. A
// resource entry: the 4-character type, the 16-bit ID, then the data's file offset.
inline constexpr std::uint32_t recordEntrySize = 8;
inline constexpr std::uint32_t resourceEntrySize = 10;
inline constexpr std::uint32_t recordEntryLocation = 0;
inline constexpr std::uint32_t resourceEntryLocation = 6;
// The header fields before the record count.
inline constexpr std::uint32_t headerFieldsLength = recordCount;

// Where, inside an entry of the given size, its data offset lies.
constexpr std::uint32_t EntryLocationOffset(std::uint32_t entrySize) {
  return entrySize == resourceEntrySize ? resourceEntryLocation : recordEntryLocation;
}

}  // namespace corvale::dbfile
