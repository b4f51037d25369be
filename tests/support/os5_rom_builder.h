// Builds Palm OS 5 NOR flash images for tests: twins of the 8 MiB image that the ARM
// handhelds' emulators load, laid out from a short description.
//
// Every multi-byte field is little-endian, four-character codes too. The image:
//
//   0x000000  the ARM boot stub: exception vectors and their target table (reset: 0x60)
//   0x000060  the small ROM, a card of its own (opaque bytes here)
//   0x010000  read-only parameters (a 'snum' token), then erased bytes (0xFF)
//   0x020000  the big ROM's card header, version 6 (card address 0x20020000; card address
//             0x20000000 is NOR offset 0)
//   0x020100  its store header
//   0x020200  the RAM block list (0, 0xFFFFFFFF)
//   0x020208  the heap list: one heap, at 0x20020210
//   0x020210  the one ROM heap: a 0x14-byte header, then chunks end to end, then a 4-byte
//             terminator of 0 in the NOR's last 4 bytes
//
// A chunk has an 8-byte header of two words: word 0 the size of the whole chunk (bits
// 0-23, a multiple of 8), the size adjustment (bits 24-27: size - 8 - requested length)
// and the free flag (bit 31); word 1 the hOffset (bits 0-23; for a free chunk the
// distance in 2-byte units to the next free chunk, the last one's to the terminator),
// the owner (bits 24-27) and the lock count (bits 28-31). Database headers and the
// directory have owner 1, resources, records and AppInfo and SortInfo blocks owner 2,
// all of them lock 15 and hOffset 0.
//
// The databases lie in the heap in the plan's order, each as one run of chunks: its last
// entry lowest, the others above in reverse order, then its SortInfo and its AppInfo
// block, then its header on top. The first database's last entry is the heap's first
// chunk: the DAL's 'boot' 19000 resource, which the card header's branch at 0x00
// designates. The gaps of the plan (by default one allocated chunk of zeros that nothing
// refers to, right after that first chunk, as on the real image) take what the
// databases leave, and the directory is the heap's last chunk, its entries sorted by
// type, then creator, then name.
//
// The header fields that designate chunk data: the card header's 0x78 and 0xAC (offsets
// from the card header to the DAL's 'amdd' and 'amdi' 19000 resources), the store
// header's 0x34, 0x38 and 0xF8 (card addresses of the 'Boot' database's 'boot' 10001,
// 10002 and 10003), 0x3C (the directory) and 0x58, 0x5C and 0x6C (the splash screen, the
// hard-reset screen and a third bitmap: 'Tbmp' 10000 to 10002 in these twins).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/rom_builder.h"

namespace corvale::testing {

// The fixed places of the NOR image and the fields of its headers, as the tests read them.
namespace os5 {
inline constexpr std::uint32_t norSize = 0x800000;
inline constexpr std::uint32_t cardBase = 0x2000'0000;  // the card address of NOR offset 0
inline constexpr std::uint32_t smallRom = 0x60;
inline constexpr std::uint32_t parameters = 0x10000;
inline constexpr std::uint32_t card = 0x20000;
inline constexpr std::uint32_t store = 0x20100;
inline constexpr std::uint32_t blockList = 0x20200;
inline constexpr std::uint32_t heapList = 0x20208;
inline constexpr std::uint32_t heap = 0x20210;
inline constexpr std::uint32_t heapHeaderSize = 0x14;
inline constexpr std::uint32_t firstChunk = heap + heapHeaderSize;
inline constexpr std::uint32_t terminator = norSize - 4;

// Card header fields, from its start.
inline constexpr std::uint32_t cardBranch = 0x00;  // ARM B to the DAL's boot code
inline constexpr std::uint32_t cardResetVector = 0x04;
inline constexpr std::uint32_t cardSignature = 0x08;  // 0xFEEDBEEF
inline constexpr std::uint32_t cardVersion = 0x0C;    // u16, 6
inline constexpr std::uint32_t cardFlags = 0x0E;
inline constexpr std::uint32_t cardName = 0x10;          // 32 bytes
inline constexpr std::uint32_t cardManufacturer = 0x30;  // 32 bytes
inline constexpr std::uint32_t cardRomVersionWord = 0x50;
inline constexpr std::uint32_t cardCreated = 0x54;
inline constexpr std::uint32_t cardBlockList = 0x58;
inline constexpr std::uint32_t cardParameters = 0x64;
inline constexpr std::uint32_t cardBigRom = 0x68;   // 0x20020000
inline constexpr std::uint32_t cardRomSize = 0x6C;  // 0x7E0000: to the NOR's end
inline constexpr std::uint32_t cardChecksum = 0x70;
inline constexpr std::uint32_t cardAmddOffset = 0x78;  // from the card header to 'amdd' 19000
inline constexpr std::uint32_t cardCompany = 0x80;
inline constexpr std::uint32_t cardHal = 0x84;
inline constexpr std::uint32_t cardRomVersion = 0x88;
inline constexpr std::uint32_t cardRomVersionText = 0x8C;  // 32 bytes
inline constexpr std::uint32_t cardAmdiOffset = 0xAC;      // from the card header to 'amdi' 19000
inline constexpr std::uint32_t cardUnusedFirst = 0xB0;     // 0xB0 to 0xFF are 0
inline constexpr std::uint32_t cardHeaderSize = 0x100;

// Store header fields, from its start.
inline constexpr std::uint32_t storeSignature = 0x00;  // 0xFEEDFACE
inline constexpr std::uint32_t storeVersion = 0x04;    // u16, 2
inline constexpr std::uint32_t storeName = 0x08;       // 32 bytes
inline constexpr std::uint32_t storeCreated = 0x28;
inline constexpr std::uint32_t storeBackedUp = 0x2C;
inline constexpr std::uint32_t storeHeapList = 0x30;
inline constexpr std::uint32_t storeBoot10001 = 0x34;
inline constexpr std::uint32_t storeBoot10002 = 0x38;
inline constexpr std::uint32_t storeDirectory = 0x3C;
inline constexpr std::uint32_t storeSplash = 0x58;
inline constexpr std::uint32_t storeHardReset = 0x5C;
inline constexpr std::uint32_t storeLanguage = 0x60;
inline constexpr std::uint32_t storeCountry = 0x62;
inline constexpr std::uint32_t storeThirdBitmap = 0x6C;
inline constexpr std::uint32_t storeBoot10003 = 0xF8;
inline constexpr std::uint32_t storeCrc = 0xFC;

// Heap header fields, from the heap's start.
inline constexpr std::uint32_t heapFlags = 0x00;      // u16, 0x2001
inline constexpr std::uint32_t heapSizeField = 0x04;  // header and terminator included
inline constexpr std::uint32_t heapFirstFree = 0x08;  // (chunk - heap) / 2, 0 for none

// Database header fields, from its data.
inline constexpr std::uint32_t dbAppInfo = 0x34;
inline constexpr std::uint32_t dbSortInfo = 0x38;
inline constexpr std::uint32_t dbType = 0x3C;
inline constexpr std::uint32_t dbCreator = 0x40;
inline constexpr std::uint32_t dbNextList = 0x48;
inline constexpr std::uint32_t dbCount = 0x4C;
inline constexpr std::uint32_t dbPad = 0x4E;
inline constexpr std::uint32_t dbEntries = 0x50;
inline constexpr std::uint32_t resourceEntrySize = 12;  // type, ID, pad, address
inline constexpr std::uint32_t recordEntrySize = 8;     // address, attributes, unique ID

// Directory fields, from its data: next list, count, pad, then the entries.
inline constexpr std::uint32_t directoryCount = 4;
inline constexpr std::uint32_t directoryEntries = 8;

inline constexpr std::uint8_t headerOwner = 1;
inline constexpr std::uint8_t dataOwner = 2;
inline constexpr std::uint8_t romLock = 15;
}  // namespace os5

// A stretch of the heap that no database holds.
struct Os5GapPlan {
  // Slack: an allocated chunk that nothing refers to, all `fill` bytes (owner 2, lock 0,
  // as on the real image). Free: a chunk on the heap's free list.
  enum class Kind { Slack, Free };
  Kind kind = Kind::Slack;
  // The whole chunk, header included: a multiple of 8. Unset: what the databases and
  // the other gaps leave (one gap at most may leave it unset).
  std::optional<std::uint32_t> size;
  std::uint8_t fill = 0x00;
  // Where: -1 right after the heap's first chunk (inside the first database's run, as the
  // real image's slack lies), else right after the run of database `afterDatabase`.
  int afterDatabase = -1;
};

struct Os5RomPlan {
  std::string cardName = "PalmCard";
  std::string manufacturer = "Twin Handhelds";
  std::uint32_t cardCreated = 0xF000'0000;
  std::string companyId = "Palm";
  std::string halId = "Twn5";
  std::uint32_t romVersion = 0x0502'0800;
  std::string romVersionText = "Palm OS 5.2.8 twin";
  std::uint32_t checksum = 0;
  std::string storeName = "ROM Store";
  std::uint32_t storeCreated = 0xBC00'0000;
  std::uint32_t storeBackedUp = 0;
  std::uint16_t language = 0;
  std::uint16_t country = 23;
  // The pad at 0x4E of every database header.
  std::uint16_t databasePad = 0xD2CE;
  // In heap order (ascending addresses). The first database's last entry becomes the
  // heap's first chunk and must be 'boot' 19000; the header fields designate the
  // resources named above, wherever they are. The sides, gaps and owners of
  // DatabasePlan do not apply here.
  std::vector<DatabasePlan> databases;
  std::vector<Os5GapPlan> gaps = {Os5GapPlan{}};
};

// The DAL (entries 'amdd' 19000, 'amdi' 19000, 'boot' 19000) and the 'Boot' database
// (creator psys, entries 'boot' 10001 to 10003 and 'Tbmp' 10000 to 10002).
DatabasePlan Os5Dal();
DatabasePlan Os5BootDatabase();
// A twin of the real image's store: the DAL, 'Boot', then an application with an
// overlay, a record database with AppInfo and SortInfo blocks and an empty record, a
// database without records, and a system library; their heap order is not the
// directory's.
Os5RomPlan Os5TwinPlan();

// Where the builder put things, as NOR offsets of chunk data.
struct Os5Layout {
  struct Database {
    std::uint32_t header = 0;
    std::vector<std::uint32_t> records;  // 0 for an entry without a chunk
    std::uint32_t appInfo = 0;
    std::uint32_t sortInfo = 0;
  };
  std::vector<Database> databases;  // in the plan's order
  std::vector<std::uint32_t> gaps;  // in the plan's order
  std::uint32_t directory = 0;
  // The plan's database indexes in directory order.
  std::vector<std::uint32_t> directoryOrder;
  std::vector<std::uint32_t> heapOrder;  // every chunk's data offset, ascending
};

struct Os5BuiltRom {
  Bytes file;  // empty when the description does not fit; `error` says why
  Os5Layout layout;
  std::string error;
};

// Lays out the NOR image. A description that cannot fit fails the running test with a
// message and gives an empty file.
Os5BuiltRom BuildOs5Rom(const Os5RomPlan& plan);

// True for a file that holds a version-6 card header at NOR offset 0x20000.
bool IsOs5Nor(std::span<const std::uint8_t> file);

}  // namespace corvale::testing
