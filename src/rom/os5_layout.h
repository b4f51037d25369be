// The layout of a Palm OS 5 ROM: the 8 MiB NOR flash image of the ARM handhelds, as
// their emulators load it. Every multi-byte field is little-endian, four-character codes
// included ('Palm' is stored as the bytes 6d 6c 61 50); resource and record contents are
// stored as a database file holds them. Each field is named once, by what it means on
// the device, with its offset.
//
//   0x000000  the ARM boot stub: exception vectors and a target table
//   0x000060  the small ROM, a card of its own
//   0x010000  read-only parameters, then erased bytes
//   0x020000  the big ROM's card header (card address 0x20020000)
//   0x020100  its store header
//   0x020200  the RAM block list
//   0x020208  the heap list: one heap
//   0x020210  the one ROM heap, to the NOR's last byte
//
// Only the big ROM's heap and the header fields that designate its chunks change in an
// edit; everything before the heap stays as it was, and the image neither grows nor
// shrinks (nothing maps ROM past 8 MiB).
#pragma once

#include <cstdint>

namespace corvale::os5 {

inline constexpr std::uint32_t norImageSize = 0x80'0000;
// Card address 0x20000000 is NOR offset 0: a stored card address less this is the NOR
// offset it designates.
inline constexpr std::uint32_t cardAddressBase = 0x2000'0000;
inline constexpr std::uint32_t cardHeaderStart = 0x2'0000;
inline constexpr std::uint32_t storeHeaderStart = 0x2'0100;
inline constexpr std::uint32_t blockListStart = 0x2'0200;
inline constexpr std::uint32_t heapListStart = 0x2'0208;
inline constexpr std::uint32_t heapStart = 0x2'0210;

// Card header, version 6 (offsets from its start).
inline constexpr std::uint32_t bootBranch = 0x00;  // ARM B to the DAL's boot code
inline constexpr std::uint32_t resetVector = 0x04;
inline constexpr std::uint32_t cardSignature = 0x08;      // 0xFEEDBEEF
inline constexpr std::uint32_t cardHeaderVersion = 0x0C;  // u16
inline constexpr std::uint32_t cardName = 0x10;           // 32-byte text
inline constexpr std::uint32_t cardManufacturer = 0x30;   // 32-byte text
inline constexpr std::uint32_t cardCreated = 0x54;        // Palm time (not always a real one)
inline constexpr std::uint32_t cardBlockListAddress = 0x58;
inline constexpr std::uint32_t bigRomAddress = 0x68;  // the card address of the card header
inline constexpr std::uint32_t romSizeField = 0x6C;   // from the card header to the NOR's end
inline constexpr std::uint32_t cardChecksum = 0x70;   // 0 on the handhelds: nothing verifies it
// From the card header to the data of the DAL's 'amdd' 19000 and 'amdi' 19000 resources.
inline constexpr std::uint32_t dalDataOffset = 0x78;
inline constexpr std::uint32_t companyId = 0x80;       // four-character code
inline constexpr std::uint32_t halId = 0x84;           // four-character code
inline constexpr std::uint32_t romVersion = 0x88;      // u32, 0x05020800 for 5.2.8
inline constexpr std::uint32_t romVersionText = 0x8C;  // 32-byte text
inline constexpr std::uint32_t dalInfoOffset = 0xAC;
inline constexpr std::uint32_t cardUnusedFirst = 0xB0;  // 0xB0 to 0xFF hold 0
inline constexpr std::uint32_t cardHeaderSize = 0x100;
inline constexpr std::uint32_t cardSignatureValue = 0xFEED'BEEF;
inline constexpr std::uint32_t headerVersion6 = 6;
// The ARM branch: condition "always", opcode B; the target is the branch + 8 + 4 x the
// signed 24-bit word count in its low bits.
inline constexpr std::uint32_t armBranchAlways = 0xEA00'0000;

// Store header (offsets from its start). The card addresses of chunk data that the boot
// code reads: the 'Boot' database's 'boot' 10001 and 10002 and 10003 (the boot code), the
// splash screen, the hard-reset screen and a third bitmap.
inline constexpr std::uint32_t storeSignature = 0x00;  // 0xFEEDFACE
inline constexpr std::uint32_t storeVersion = 0x04;    // u16, 2
inline constexpr std::uint32_t storeName = 0x08;       // 32-byte text
inline constexpr std::uint32_t storeCreated = 0x28;    // Palm time, stamped after every edit
inline constexpr std::uint32_t heapListAddress = 0x30;
inline constexpr std::uint32_t startupCodeAddress = 0x34;
inline constexpr std::uint32_t startupDataAddress = 0x38;
inline constexpr std::uint32_t directoryAddress = 0x3C;
inline constexpr std::uint32_t splashScreenAddress = 0x58;
inline constexpr std::uint32_t hardResetScreenAddress = 0x5C;
inline constexpr std::uint32_t thirdBitmapAddress = 0x6C;
inline constexpr std::uint32_t bootCodeAddress = 0xF8;
inline constexpr std::uint32_t storeSignatureValue = 0xFEED'FACE;

// The heap header (offsets from the heap's start), 0x14 bytes, then the first chunk; the
// heap ends with a u32 terminator of 0 in its last 4 bytes.
inline constexpr std::uint32_t heapFlags = 0x00;  // u16, 0x2001
inline constexpr std::uint32_t heapSize = 0x04;   // header and terminator included
// The first free chunk's header as (chunk - heap start) / 2, 0 for none.
inline constexpr std::uint32_t firstFreeChunk = 0x08;
inline constexpr std::uint32_t heapHeaderSize = 0x14;
inline constexpr std::uint32_t firstChunkStart = heapStart + heapHeaderSize;
inline constexpr std::uint32_t heapTerminator = norImageSize - 4;

// A chunk: an 8-byte header of two u32 words, then its data. Word 0: the whole chunk's
// size (bits 0-23, a multiple of 8: the requested length rounded up), the size adjustment
// (bits 24-27: size - 8 - requested length) and the free flag (bit 31). Word 1: the
// hOffset (bits 0-23; in a free chunk the distance in 2-byte units to the next free
// chunk, the last one's to the terminator), the owner (bits 24-27) and the lock count
// (bits 28-31).
inline constexpr std::uint32_t chunkHeaderSize = 8;
inline constexpr std::uint32_t chunkGranule = 8;
inline constexpr std::uint32_t chunkSizeMask = 0xFF'FFFF;
inline constexpr std::uint32_t sizeAdjustmentShift = 24;
inline constexpr std::uint32_t freeChunkFlag = 0x8000'0000;
inline constexpr std::uint32_t hOffsetMask = 0xFF'FFFF;
inline constexpr std::uint32_t ownerShift = 24;
inline constexpr std::uint32_t lockShift = 28;
// What the ROM's allocated chunks hold: owner 1 for database headers and the directory,
// owner 2 for resources, records and AppInfo and SortInfo blocks, all locked (15).
inline constexpr std::uint32_t headerChunkOwner = 1;
inline constexpr std::uint32_t dataChunkOwner = 2;
inline constexpr std::uint32_t romLockCount = 15;

// The directory, the heap's last chunk: next list (0), u16 count, u16 pad, then the card
// address of each database header's data, sorted by type, then creator, then name (the
// system builds its caches in that order).
inline constexpr std::uint32_t directoryNextList = 0;
inline constexpr std::uint32_t directoryCount = 4;
inline constexpr std::uint32_t directoryEntries = 8;
inline constexpr std::uint32_t directoryEntrySize = 4;

// A database header: the fields of a database file's header in the same order,
// little-endian, then the entries.
inline constexpr std::uint32_t dbName = 0x00;        // 32-byte text
inline constexpr std::uint32_t dbAttributes = 0x20;  // u16; bit 0: a resource database
inline constexpr std::uint32_t dbVersion = 0x22;     // u16
inline constexpr std::uint32_t dbCreated = 0x24;
inline constexpr std::uint32_t dbModified = 0x28;
inline constexpr std::uint32_t dbBackedUp = 0x2C;
inline constexpr std::uint32_t dbModificationNumber = 0x30;
inline constexpr std::uint32_t dbAppInfo = 0x34;   // card address of chunk data, 0 for none
inline constexpr std::uint32_t dbSortInfo = 0x38;  // likewise
inline constexpr std::uint32_t dbType = 0x3C;      // four-character code
inline constexpr std::uint32_t dbCreator = 0x40;   // four-character code
inline constexpr std::uint32_t dbUniqueIdSeed = 0x44;
inline constexpr std::uint32_t dbNextRecordList = 0x48;  // 0
inline constexpr std::uint32_t dbRecordCount = 0x4C;     // u16
inline constexpr std::uint32_t dbPad = 0x4E;             // u16; the ROM's own databases agree on it
inline constexpr std::uint32_t dbEntries = 0x50;
// A resource entry: type (u32), ID (u16), pad (u16, 0), card address of the data.
inline constexpr std::uint32_t resourceEntrySize = 12;
inline constexpr std::uint32_t resourceEntryAddress = 8;
// A record entry: card address of the data, attributes (u8), unique ID (3 bytes, high
// byte first).
inline constexpr std::uint32_t recordEntrySize = 8;
inline constexpr std::uint32_t recordEntryAddress = 0;

}  // namespace corvale::os5
