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

#include "rom/rom_format.h"

namespace corvale::os5 {

// The NOR's fields that the format description holds are read from its value, as
// offsets from their header here.
inline constexpr const RomFormat& norFormat = palmOs5Format;

inline constexpr std::uint32_t norImageSize = 0x80'0000;
// Card address 0x20000000 is NOR offset 0: a stored card address less this is the NOR
// offset it designates.
inline constexpr std::uint32_t cardAddressBase = 0x2000'0000;
inline constexpr std::uint32_t cardHeaderStart = norFormat.bootEntryOffset;
inline constexpr std::uint32_t storeHeaderStart = norFormat.cardUnusedEnd;
inline constexpr std::uint32_t blockListStart = 0x2'0200;
inline constexpr std::uint32_t heapListStart = 0x2'0208;
inline constexpr std::uint32_t heapStart = norFormat.heapStart;

// Card header, version 6 (offsets from its start).
inline constexpr std::uint32_t bootBranch =
    norFormat.bootEntryOffset - cardHeaderStart;  // ARM B to the DAL's boot code
inline constexpr std::uint32_t resetVector = norFormat.resetCodeAddress - cardHeaderStart;
inline constexpr std::uint32_t cardSignature = norFormat.cardSignature - cardHeaderStart;
inline constexpr std::uint32_t cardHeaderVersion = norFormat.headerVersion - cardHeaderStart;
inline constexpr std::uint32_t cardName = norFormat.cardName - cardHeaderStart;
inline constexpr std::uint32_t cardManufacturer = norFormat.manufacturer - cardHeaderStart;
inline constexpr std::uint32_t cardCreated = norFormat.cardCreated - cardHeaderStart;
inline constexpr std::uint32_t cardBlockListAddress = norFormat.blockListAddress - cardHeaderStart;
inline constexpr std::uint32_t bigRomAddress = norFormat.bigRomAddress - cardHeaderStart;
inline constexpr std::uint32_t romSizeField = norFormat.romSize - cardHeaderStart;
inline constexpr std::uint32_t cardChecksum = norFormat.checksumField - cardHeaderStart;
// From the card header to the data of the DAL's 'amdd' 19000 and 'amdi' 19000 resources.
inline constexpr std::uint32_t dalDataOffset = norFormat.halEntryOffset - cardHeaderStart;
inline constexpr std::uint32_t companyId = norFormat.companyId - cardHeaderStart;
inline constexpr std::uint32_t halId = norFormat.halId - cardHeaderStart;
inline constexpr std::uint32_t romVersion = 0x88;  // u32, 0x05020800 for 5.2.8
inline constexpr std::uint32_t romVersionText = norFormat.buildText - cardHeaderStart;
inline constexpr std::uint32_t dalInfoOffset = norFormat.secondHalEntryOffset - cardHeaderStart;
inline constexpr std::uint32_t cardUnusedFirst = norFormat.cardUnusedFirst - cardHeaderStart;
inline constexpr std::uint32_t cardHeaderSize = storeHeaderStart - cardHeaderStart;
inline constexpr std::uint32_t cardSignatureValue = corvale::cardSignatureValue;
inline constexpr std::uint32_t headerVersion6 = 6;
// The ARM branch: condition "always", opcode B; the target is the branch + 8 + 4 x the
// signed 24-bit word count in its low bits.
inline constexpr std::uint32_t armBranchAlways = 0xEA00'0000;

// Store header (offsets from its start). The card addresses of chunk data that the boot
// code reads: the 'Boot' database's 'boot' 10001 and 10002 and 10003 (the boot code), the
// splash screen, the hard-reset screen and a third bitmap.
inline constexpr std::uint32_t storeSignature = 0x00;  // 0xFEEDFACE
inline constexpr std::uint32_t storeVersion = 0x04;    // u16, 2
inline constexpr std::uint32_t storeName = norFormat.storeName - storeHeaderStart;
inline constexpr std::uint32_t storeCreated = norFormat.storeCreated - storeHeaderStart;
inline constexpr std::uint32_t heapListAddress = norFormat.heapListAddress - storeHeaderStart;
inline constexpr std::uint32_t startupCodeAddress = norFormat.startupCodeAddress - storeHeaderStart;
inline constexpr std::uint32_t startupDataAddress =
    norFormat.secondStartupCodeAddress - storeHeaderStart;
inline constexpr std::uint32_t directoryAddress = norFormat.directoryAddress - storeHeaderStart;
inline constexpr std::uint32_t splashScreenAddress =
    norFormat.splashScreenAddress - storeHeaderStart;
inline constexpr std::uint32_t hardResetScreenAddress =
    norFormat.hardResetScreenAddress - storeHeaderStart;
inline constexpr std::uint32_t thirdBitmapAddress = 0x6C;
inline constexpr std::uint32_t bootCodeAddress =
    norFormat.thirdStartupCodeAddress - storeHeaderStart;
inline constexpr std::uint32_t storeSignatureValue = 0xFEED'FACE;

// The heap header (offsets from the heap's start), 0x14 bytes, then the first chunk; the
// heap ends with a u32 terminator of 0 in its last 4 bytes.
inline constexpr std::uint32_t heapFlags = 0x00;  // u16, 0x2001
inline constexpr std::uint32_t heapSize = norFormat.heapSize - heapStart;
// The first free chunk's header as (chunk - heap start) / 2, 0 for none.
inline constexpr std::uint32_t firstFreeChunk = norFormat.freeChunkWords - heapStart;
inline constexpr std::uint32_t heapHeaderSize = 0x14;
inline constexpr std::uint32_t firstChunkStart = heapStart + heapHeaderSize;
inline constexpr std::uint32_t heapTerminator = norImageSize - 4;

// A chunk: an 8-byte header of two u32 words, then its data. Word 0: the whole chunk's
// size (bits 0-23, a multiple of 8: the requested length rounded up), the size adjustment
// (bits 24-27: size - 8 - requested length) and the free flag (bit 31). Word 1: the
// hOffset (bits 0-23; in a free chunk the distance in 2-byte units to the next free
// chunk, the last one's to the terminator), the owner (bits 24-27) and the lock count
// (bits 28-31).
inline constexpr std::uint32_t chunkHeaderSize = norFormat.chunkHeaderSize;
inline constexpr std::uint32_t chunkGranule = norFormat.chunkAlignment;
inline constexpr std::uint32_t chunkSizeMask = norFormat.chunkSize.mask;
inline constexpr std::uint32_t sizeAdjustmentShift = norFormat.chunkFlags.shift;
inline constexpr std::uint32_t freeChunkFlag = 0x8000'0000;
inline constexpr std::uint32_t hOffsetMask = norFormat.chunkLink.mask;
inline constexpr std::uint32_t ownerShift = norFormat.chunkOwner.shift;
inline constexpr std::uint32_t lockShift = 28;
// What the ROM's allocated chunks hold: owner 1 for database headers and the directory,
// owner 2 for resources, records and AppInfo and SortInfo blocks, all locked (15).
inline constexpr std::uint32_t headerChunkOwner = norFormat.headerChunkOwner;
inline constexpr std::uint32_t dataChunkOwner = norFormat.recordChunkOwner;
inline constexpr std::uint32_t romLockCount = 15;

// The directory, the heap's last chunk: next list (0), u16 count, u16 pad, then the card
// address of each database header's data, sorted by type, then creator, then name (the
// system builds its caches in that order).
inline constexpr std::uint32_t directoryNextList = 0;
inline constexpr std::uint32_t directoryCount = norFormat.directoryCount;
inline constexpr std::uint32_t directoryEntries = norFormat.directoryList;
inline constexpr std::uint32_t directoryEntrySize = norFormat.directoryEntrySize;

// A database header: the fields of a database file's header in the same order,
// little-endian, then the entries.
inline constexpr std::uint32_t dbName = norFormat.dbName;              // 32-byte text
inline constexpr std::uint32_t dbAttributes = norFormat.dbAttributes;  // bit 0: resources
inline constexpr std::uint32_t dbVersion = norFormat.dbVersion;
inline constexpr std::uint32_t dbCreated = norFormat.dbCreated;
inline constexpr std::uint32_t dbModified = norFormat.dbModified;
inline constexpr std::uint32_t dbBackedUp = norFormat.dbBackedUp;
inline constexpr std::uint32_t dbModificationNumber = norFormat.dbModificationNumber;
inline constexpr std::uint32_t dbAppInfo = norFormat.dbAppInfo;  // 0 for none
inline constexpr std::uint32_t dbSortInfo = norFormat.dbSortInfo;
inline constexpr std::uint32_t dbType = norFormat.dbType;
inline constexpr std::uint32_t dbCreator = norFormat.dbCreator;
inline constexpr std::uint32_t dbUniqueIdSeed = norFormat.dbUniqueIdSeed;
inline constexpr std::uint32_t dbNextRecordList = norFormat.dbNextRecordList;  // 0
inline constexpr std::uint32_t dbRecordCount = norFormat.recordCount;
inline constexpr std::uint32_t dbPad = 0x4E;  // u16; the ROM's own databases agree on it
inline constexpr std::uint32_t dbEntries = norFormat.recordList;
// A resource entry: type (u32), ID (u16), pad (u16, 0), card address of the data.
inline constexpr std::uint32_t resourceEntrySize = norFormat.resourceEntrySize;
inline constexpr std::uint32_t resourceEntryAddress = norFormat.resourceEntryLocation;
// A record entry: card address of the data, attributes (u8), unique ID (3 bytes, high
// byte first).
inline constexpr std::uint32_t recordEntrySize = norFormat.recordEntrySize;
inline constexpr std::uint32_t recordEntryAddress = norFormat.recordEntryLocation;

}  // namespace corvale::os5
