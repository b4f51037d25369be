// The layout of a ROM image as data: the byte order of its numbers, where each field that
// opening, the edits, extraction and saving read or write lies, and how a chunk header and
// the entries of the directory and of a database header are made. Opening chooses one
// format for an image (RomImage::Format), and every access to the image's fields goes
// through it: one name per field, by what it means on the device, each offset written
// once, in the value of its format.
//
// The Palm OS 3 and 4 ROMs (palmOs4Format) are its first value. A format of another
// byte order, chunk header or entry layout is another value of the same description, not
// another copy of the code that reads it.
#pragma once

#include <concepts>
#include <cstdint>
#include <iterator>

namespace corvale {

enum class ByteOrder { BigEndian, LittleEndian };

// How a heap keeps its free space, and so what an edit moves.
//   Compacting: one free chunk, which an import carves its chunks from and a removal gives
//     its chunks back to; the bytes behind a chunk that comes or goes move up or down, and
//     every stored address into them is corrected. Saving gives free space back to the
//     file in whole steps, and the image's length follows the ROM size.
//   FreeList: every chunk stays where it lies; the free space is free chunks, linked in
//     address order from the heap header, an import taking the lowest that holds it (first
//     fit) and a removal's chunks becoming free chunks, joined with free neighbours. Only
//     the directory, the heap's last chunk, grows and shrinks (by the chunk alignment, out
//     of and back into the free chunk below it), moving the bytes between them. The image
//     keeps its length.
enum class HeapDiscipline { Compacting, FreeList };

struct RomFormat;

// A card or store header field that designates data in the heap: what the boot code
// reads, and the store's own structures. An edit that moves the data corrects the field;
// a removal leaves the database that holds the data in place.
enum class ReferenceKind {
  CardAddress,     // a card address
  ImageOffset,     // a 68k image offset, made a card address by adding the ROM base
  FromCardHeader,  // an offset from the card header
  ArmBranch,       // an ARM B instruction (condition always) whose target is the data:
                   // field + 8 + 4 x its signed 24-bit word count, re-encoded when it moves
};
struct HeaderReference {
  std::uint32_t RomFormat::*field;  // the format's member that holds its image offset
  ReferenceKind kind;
  // The card header versions that hold it: [firstVersion, lastVersion].
  std::uint16_t firstVersion;
  std::uint16_t lastVersion;
  bool required;  // 0 is no reference: opening refuses a required field that holds it
  const char* what;
};
inline constexpr std::uint16_t anyVersion = 0xFFFF;

// How the directory orders its databases, and where an import's entry goes.
//   TypeCreator: by the 8 bytes of type and creator, compared as unsigned bytes; a new
//     database goes before those of an equal type and creator.
//   TypeCreatorName: by type and creator as 32-bit numbers, then by name as the store
//     keeps it: by its bytes, or without regard to case where the ROM's own databases of
//     the new one's type and creator are so sorted; a new one goes behind its equals.
enum class DirectoryOrder { TypeCreator, TypeCreatorName };

// The order an import lays a database's chunks out in, from the lowest address up.
//   FileOrder: the AppInfo, the SortInfo and the records in file order, each carved from
//     the free chunk's start; the header chunk in front of them (at the free chunk's start)
//     or at the free chunk's end, as the compacting import places it.
//   LastEntryFirst: the last entry's chunk lowest, then the others back to the first, the
//     SortInfo, the AppInfo and the header chunk on top, all in one free chunk, as a NOR
//     image's own databases lie.
enum class ChunkOrder { FileOrder, LastEntryFirst };

// A field of a chunk header: bits `shift` up of the 32-bit word that begins `word` bytes
// from the chunk's data offset (negative: the header lies before the data), `mask` wide.
struct ChunkHeaderField {
  std::int32_t word;
  std::uint32_t shift;
  std::uint32_t mask;
};

struct RomFormat {
  const char* name;
  ByteOrder byteOrder;
  HeapDiscipline heapDiscipline;

  // The image offset of the big ROM's card header, which the stored big ROM address
  // designates: a card address less (big ROM address - cardHeaderOffset) is the image
  // offset it designates. 0 where the image begins with the card header.
  std::uint32_t cardHeaderOffset;
  // The bits of a card address that designate a place: a 68k card compares addresses in
  // their low 24 bits (a ROM at the end of the 16 MB they span continues past it at 0);
  // an ARM card's addresses are whole 32-bit numbers. 0xFFFFFF or 0xFFFFFFFF.
  std::uint32_t cardAddressMask;
  // 0: the image is as long as the card header's ROM size says (and changes with it).
  // Otherwise the image's length, whatever the ROM size: the flash the device maps.
  std::uint32_t fixedImageLength;

  // Card header: image offsets of its fields.
  std::uint32_t bootEntryOffset;   // versions 4 and 5: the image offset of the boot code's
                                   // entry, relocated like an address
  std::uint32_t resetCodeAddress;  // card address of the reset code
  std::uint32_t cardSignature;     // 32-bit; cardSignatureValue on every Palm OS card
  std::uint32_t headerVersion;     // 16-bit; 3, 4 or 5
  std::uint32_t cardName;          // 32-byte text
  std::uint32_t manufacturer;      // 32-byte text; "TRG Products" marks a TRG ROM
  std::uint32_t cardCreated;       // Palm time
  std::uint32_t blockListAddress;  // card address of the small ROM card's RAM block list:
                                   // compared with the big ROM's to spot a leading block
  std::uint32_t bigRomAddress;     // card address of the card header (cardHeaderOffset)
  std::uint32_t romSize;           // number of image bytes that form the ROM
  std::uint32_t checksumField;     // 16-bit CRC of the ROM, these two bytes left out
  std::uint32_t halEntryOffset;    // versions 4 and 5: an image offset (hardware code),
                                   // relocated like an address
  std::uint32_t cardRomVersion;    // 0: none; else the 32-bit ROM version (0x05020800)
  // Version 5 only.
  std::uint32_t companyId;             // 4 characters ("palm")
  std::uint32_t halId;                 // 4 characters ("astn" on the IIIc)
  std::uint32_t buildText;             // 32-byte text: the ROM's build date and number
  std::uint32_t secondHalEntryOffset;  // 0, or the image offset of further hardware code
  // The card header bytes that are 0 on every version-5 ROM: [first, end).
  std::uint32_t cardUnusedFirst;
  std::uint32_t cardUnusedEnd;

  // Store header.
  std::uint32_t storeName;                 // 32-byte text
  std::uint32_t storeCreated;              // Palm time, stamped after every edit
  std::uint32_t heapListAddress;           // card address of the heap list
  std::uint32_t startupCodeAddress;        // card address of the first start-up code
  std::uint32_t secondStartupCodeAddress;  // card address of the second start-up code
  std::uint32_t directoryAddress;          // card address of the database directory
  std::uint32_t splashScreenAddress;       // card address of the splash screen
  std::uint32_t hardResetScreenAddress;    // card address of the hard-reset screen
  // Version 5 only: the store header bytes that are 0 on every such ROM, [first, end),
  // then 0 or the card address of a third piece of start-up code, called like the two.
  std::uint32_t storeUnusedFirst;
  std::uint32_t storeUnusedEnd;
  std::uint32_t thirdStartupCodeAddress;
  // 0: none; else the card address of a third bitmap of the boot screens, or 0 for none.
  std::uint32_t thirdBitmapAddress;

  // The header fields that designate data in the heap, in the order an edit corrects them
  // and a removal names the first that protects a database.
  const HeaderReference* headerReferences;
  std::uint32_t headerReferenceCount;

  // The boot code finds its own place in the longword just before its entry (the image
  // offset held at bootEntryOffset), which must hold that offset less
  // entryFieldAdjustment; saving writes it. In a version-4 header that longword lies
  // version4FieldDistance bytes past the reset code that resetCodeAddress designates; in
  // version 5 saving finds it from bootEntryOffset itself.
  std::uint32_t version4FieldDistance;
  std::uint32_t entryFieldAdjustment;
  // In a version-5 ROM the reset code begins with a jump (jmp, PC-relative with a 16-bit
  // displacement from the word after the opcode) to the entry.
  std::uint32_t resetJumpOpcode;

  // Heap header.
  std::uint32_t heapStart;       // where the heap begins, after the store header
  std::uint32_t heapHeaderSize;  // from the heap's start to its first chunk's header
  std::uint32_t heapSize;        // romSize less heapStart; changes with it
  std::uint32_t freeChunkWords;  // 32-bit count of 2-byte words from freeChunkOrigin to
                                 // the free chunk's data
  std::uint32_t freeChunkOrigin;
  std::uint32_t firstChunkData;  // data offset of the heap's first chunk

  // A chunk, designated by its data offset p: a header of chunkHeaderSize bytes before it.
  // The flags (bit 0: one pad byte follows odd-length data), the size of the whole chunk
  // (header and pad byte included), the owner and the link; the owner and the link
  // together form the 32-bit word that holds the free chain's link.
  std::uint32_t chunkHeaderSize;
  ChunkHeaderField chunkFlags;
  ChunkHeaderField chunkSize;
  ChunkHeaderField chunkOwner;
  ChunkHeaderField chunkLink;
  // The size adjustment: the bytes between the requested length and the chunk's end
  // (size - header - adjustment is the requested length). In a Palm OS 3/4 chunk it is
  // the pad flag, the low bit of the flags byte: the size is even, one byte beyond odd
  // data. The free flag; the lock count, which a ROM's allocated chunks hold at
  // romLockCount (a Palm OS 3/4 owner byte 0xF1 is lock count 15 and owner 1).
  ChunkHeaderField chunkSizeAdjustment;
  ChunkHeaderField chunkFree;
  ChunkHeaderField chunkLockCount;
  std::uint32_t romLockCount;
  std::int32_t chainLink;         // the 32-bit word of the free chain's link, from p
  std::uint8_t headerChunkOwner;  // owner of database header chunks
  std::uint8_t recordChunkOwner;  // owner of record, AppInfo and SortInfo chunks
  std::uint8_t padFlag;
  std::uint32_t chunkAlignment;  // every chunk size is a multiple of it

  // Database directory, from its data offset: the 16-bit number of databases, then one
  // entry per database, the card address of its header.
  DirectoryOrder directoryOrder;
  std::uint32_t directoryNextList;  // a further directory list; 0 in a ROM
  std::uint32_t directoryCount;
  std::uint32_t directoryList;
  std::uint32_t directoryEntrySize;

  // Database header, from its data offset.
  std::uint32_t dbName;                // 32-byte text
  std::uint32_t dbAttributes;          // 16-bit; bit 0: resource database
  std::uint32_t dbVersion;             // 16-bit
  std::uint32_t dbCreated;             // Palm time
  std::uint32_t dbModified;            // Palm time
  std::uint32_t dbBackedUp;            // Palm time
  std::uint32_t dbModificationNumber;  // 32-bit
  std::uint32_t dbAppInfo;             // card address of the AppInfo chunk, 0 for none
  std::uint32_t dbSortInfo;            // card address of the SortInfo chunk, 0 for none
  std::uint32_t dbType;                // 4 characters, a 32-bit number
  std::uint32_t dbCreator;             // 4 characters, a 32-bit number
  std::uint32_t dbUniqueIdSeed;        // 32-bit
  std::uint32_t dbNextRecordList;      // 32-bit, 0
  std::uint32_t recordCount;           // 16-bit number of entries
  std::uint32_t dbPad;                 // 0: none; else a 16-bit pad before the entries,
                                       // which an import gives the value the ROM's first
                                       // database holds there
  // Whether an import writes the file's next record list as it stands (the Palm OS 3/4
  // edits do), or 0 (a NOR store holds no further list).
  bool importKeepsNextRecordList;
  ChunkOrder chunkOrder;
  std::uint32_t recordList;  // first entry
  // A record entry: the chunk's card address, the attribute byte, the 3-byte unique ID
  // (high byte first whatever the byte order). A resource entry: the 4-character type,
  // the 16-bit ID, then the chunk's card address.
  std::uint32_t recordEntrySize;
  std::uint32_t recordEntryLocation;
  std::uint32_t recordEntryAttributes;
  std::uint32_t recordEntryUniqueId;
  std::uint32_t resourceEntrySize;
  std::uint32_t resourceEntryType;
  std::uint32_t resourceEntryId;
  std::uint32_t resourceEntryLocation;
  // The 2 bytes between a database header's record list and the next chunk, which a
  // TRG ROM leaves out.
  std::uint32_t recordListGap;

  // The field helpers below take an image offset and give the image offset of a field.
  // They are written for any unsigned width: the image code uses 32 bits, the heap
  // checker of the tests 64 bits, so that an offset read from a damaged image cannot wrap.

  // The free chunk's data offset for a freeChunkWords value, and back.
  template <std::unsigned_integral Offset>
  constexpr Offset FreeChunkAt(Offset words) const {
    return freeChunkOrigin + 2 * words;
  }
  template <std::unsigned_integral Offset>
  constexpr Offset FreeChunkWordsFor(Offset chunk) const {
    return (chunk - freeChunkOrigin) / 2;
  }
  template <std::unsigned_integral Offset>
  constexpr Offset ChunkHeaderStart(Offset chunk) const {
    return chunk - chunkHeaderSize;
  }
  // The image offset of the 32-bit word that holds a chunk header field.
  template <std::unsigned_integral Offset>
  constexpr Offset ChunkWord(Offset chunk, const ChunkHeaderField& field) const {
    return chunk + static_cast<Offset>(static_cast<std::int64_t>(field.word));
  }
  template <std::unsigned_integral Offset>
  constexpr Offset ChainLinkField(Offset chunk) const {
    return chunk + static_cast<Offset>(static_cast<std::int64_t>(chainLink));
  }
  // The data offset that ends the free chain of a ROM of `bytes` bytes: the one whose
  // chain link would lie just past the ROM's last byte. Nothing is read there.
  template <std::unsigned_integral Offset>
  constexpr Offset EndMarkerOf(Offset bytes) const {
    return bytes + static_cast<Offset>(-chainLink);
  }
  // The directory chunk's size for `count` entries.
  constexpr std::uint32_t DirectoryChunkSize(std::uint32_t count) const {
    return chunkHeaderSize + directoryList + directoryEntrySize * count;
  }
  // Directory entry `position`, counted from 1.
  template <std::unsigned_integral Offset>
  constexpr Offset DirectoryEntryField(Offset directory, std::uint32_t position) const {
    return directory + directoryList + directoryEntrySize * (Offset{position} - 1);
  }
  // Where, inside an entry of the given size, its chunk's card address lies.
  constexpr std::uint32_t EntryLocationOffset(std::uint32_t entrySize) const {
    return entrySize == resourceEntrySize ? resourceEntryLocation : recordEntryLocation;
  }
  // The chunk address field of entry `index`, counted from 1, in a header whose entries
  // are `entrySize` bytes.
  template <std::unsigned_integral Offset>
  constexpr Offset EntryChunkFieldOf(Offset header, std::uint32_t index,
                                     std::uint32_t entrySize) const {
    return header + recordList + entrySize * (Offset{index} - 1) + EntryLocationOffset(entrySize);
  }
};

inline constexpr std::uint32_t cardSignatureValue = 0xFEEDBEEF;

// The Palm OS 3 and 4 header fields that designate data in the heap: card addresses in
// every header version, the third start-up code in version 5; the boot entry and the
// hardware code, image offsets, in versions 4 and 5; the further hardware code in 5.
inline constexpr HeaderReference palmOs4References[] = {
    {&RomFormat::resetCodeAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the reset code"},
    {&RomFormat::heapListAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the heap list"},
    {&RomFormat::startupCodeAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the first start-up code"},
    {&RomFormat::secondStartupCodeAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the second start-up code"},
    {&RomFormat::directoryAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the database directory"},
    {&RomFormat::splashScreenAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the splash screen"},
    {&RomFormat::hardResetScreenAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the hard-reset screen"},
    {&RomFormat::thirdStartupCodeAddress, ReferenceKind::CardAddress, 5, 5, false,
     "the third start-up code"},
    {&RomFormat::bootEntryOffset, ReferenceKind::ImageOffset, 4, 5, false, "the boot code's entry"},
    {&RomFormat::halEntryOffset, ReferenceKind::ImageOffset, 4, 5, false, "the hardware code"},
    {&RomFormat::secondHalEntryOffset, ReferenceKind::ImageOffset, 5, 5, false,
     "the further hardware code"},
};

// A NOR image's: the card header's branch to the DAL's boot code (the heap's first chunk),
// its offsets to the DAL's 'amdd' and 'amdi' 19000 data, the store header's card addresses
// of the 'Boot' database's 'boot' 10001 and 10002, the splash and hard-reset screens and
// a third bitmap (each 0 for none), the 'boot' 10003 (the boot code), and the directory.
// An edit that leaves one of them stale does not boot.
inline constexpr HeaderReference palmOs5References[] = {
    {&RomFormat::bootEntryOffset, ReferenceKind::ArmBranch, 0, anyVersion, true,
     "the DAL's boot code"},
    {&RomFormat::halEntryOffset, ReferenceKind::FromCardHeader, 0, anyVersion, true,
     "the DAL's 'amdd' data"},
    {&RomFormat::secondHalEntryOffset, ReferenceKind::FromCardHeader, 0, anyVersion, true,
     "the DAL's 'amdi' data"},
    {&RomFormat::startupCodeAddress, ReferenceKind::CardAddress, 0, anyVersion, true,
     "the 'boot' 10001 resource"},
    {&RomFormat::secondStartupCodeAddress, ReferenceKind::CardAddress, 0, anyVersion, true,
     "the 'boot' 10002 resource"},
    {&RomFormat::splashScreenAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the splash screen"},
    {&RomFormat::hardResetScreenAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the hard-reset screen"},
    {&RomFormat::thirdBitmapAddress, ReferenceKind::CardAddress, 0, anyVersion, false,
     "the third bitmap"},
    {&RomFormat::thirdStartupCodeAddress, ReferenceKind::CardAddress, 0, anyVersion, true,
     "the 'boot' 10003 resource"},
    {&RomFormat::directoryAddress, ReferenceKind::CardAddress, 0, anyVersion, true,
     "the database directory"},
};

// The Palm OS 3 and 4 ROMs: big-endian, 8-byte chunk headers of a flags byte, a 24-bit
// size, an owner byte and a 24-bit link.
inline constexpr RomFormat palmOs4Format{
    .name = "Palm OS 3/4",
    .byteOrder = ByteOrder::BigEndian,
    .heapDiscipline = HeapDiscipline::Compacting,
    .cardHeaderOffset = 0,
    .cardAddressMask = 0xFF'FFFF,
    .fixedImageLength = 0,
    .bootEntryOffset = 0,
    .resetCodeAddress = 4,
    .cardSignature = 8,
    .headerVersion = 12,
    .cardName = 16,
    .manufacturer = 48,
    .cardCreated = 82,
    .blockListAddress = 88,
    .bigRomAddress = 104,
    .romSize = 108,
    .checksumField = 112,
    .halEntryOffset = 122,
    .cardRomVersion = 0,
    .companyId = 126,
    .halId = 130,
    .buildText = 138,
    .secondHalEntryOffset = 170,
    .cardUnusedFirst = 174,
    .cardUnusedEnd = 256,
    .storeName = 264,
    .storeCreated = 296,
    .heapListAddress = 304,
    .startupCodeAddress = 308,
    .secondStartupCodeAddress = 312,
    .directoryAddress = 316,
    .splashScreenAddress = 342,
    .hardResetScreenAddress = 346,
    .storeUnusedFirst = 354,
    .storeUnusedEnd = 504,
    .thirdStartupCodeAddress = 504,
    .thirdBitmapAddress = 0,
    .headerReferences = palmOs4References,
    .headerReferenceCount = std::size(palmOs4References),
    .version4FieldDistance = 62,
    .entryFieldAdjustment = 4,
    .resetJumpOpcode = 0x4EFA,
    .heapStart = 512,
    .heapHeaderSize = 34,
    .heapSize = 532,
    .freeChunkWords = 536,
    .freeChunkOrigin = 538,
    .firstChunkData = 554,
    .chunkHeaderSize = 8,
    .chunkFlags = {-8, 24, 0xFF},
    .chunkSize = {-8, 0, 0xFFFFFF},
    .chunkOwner = {-4, 24, 0xFF},
    .chunkLink = {-4, 0, 0xFFFFFF},
    .chunkSizeAdjustment = {-8, 24, 0x1},
    .chunkFree = {-8, 31, 0x1},
    .chunkLockCount = {-4, 28, 0xF},
    .romLockCount = 15,
    .chainLink = -4,
    .headerChunkOwner = 0xF1,
    .recordChunkOwner = 0xF2,
    .padFlag = 1,
    .chunkAlignment = 2,
    .directoryOrder = DirectoryOrder::TypeCreator,
    .directoryNextList = 0,
    .directoryCount = 4,
    .directoryList = 6,
    .directoryEntrySize = 4,
    .dbName = 0,
    .dbAttributes = 32,
    .dbVersion = 34,
    .dbCreated = 36,
    .dbModified = 40,
    .dbBackedUp = 44,
    .dbModificationNumber = 48,
    .dbAppInfo = 52,
    .dbSortInfo = 56,
    .dbType = 60,
    .dbCreator = 64,
    .dbUniqueIdSeed = 68,
    .dbNextRecordList = 72,
    .recordCount = 76,
    .dbPad = 0,
    .importKeepsNextRecordList = true,
    .chunkOrder = ChunkOrder::FileOrder,
    .recordList = 78,
    .recordEntrySize = 8,
    .recordEntryLocation = 0,
    .recordEntryAttributes = 4,
    .recordEntryUniqueId = 5,
    .resourceEntrySize = 10,
    .resourceEntryType = 0,
    .resourceEntryId = 4,
    .resourceEntryLocation = 6,
    .recordListGap = 2,
};

// The Palm OS 5 NOR image of the ARM handhelds (os5_layout.h): little-endian, the big
// ROM's card header at 0x20000 behind the boot stub, the small ROM and the parameters,
// 8-byte chunk headers of two words (the size in bits 0-23 of the first, the size
// adjustment and the free flag above it; the hOffset in bits 0-23 of the second, the
// owner and the lock count above it), every chunk a multiple of 8, 8-byte record and
// 12-byte resource entries, a free-list heap (free_list_heap.h). The fields a NOR image has
// no counterpart for hold 0. Opening
// chooses it when the file holds a version-6 card header at 0x20000 (the rule "Palm OS 5
// layout"), not by the signature search over romFormats.
inline constexpr RomFormat palmOs5Format{
    .name = "Palm OS 5 NOR",
    .byteOrder = ByteOrder::LittleEndian,
    .heapDiscipline = HeapDiscipline::FreeList,
    // Behind the ARM boot stub, the small ROM and the read-only parameters; card address
    // 0x20000000 is NOR offset 0.
    .cardHeaderOffset = 0x2'0000,
    .cardAddressMask = 0xFFFF'FFFF,
    // Nothing maps ROM past 8 MiB: the image neither grows nor shrinks.
    .fixedImageLength = 0x80'0000,
    .bootEntryOffset = 0x2'0000,   // an ARM branch to the DAL's boot code
    .resetCodeAddress = 0x2'0004,  // the reset vector, 0
    .cardSignature = 0x2'0008,
    .headerVersion = 0x2'000C,
    .cardName = 0x2'0010,
    .manufacturer = 0x2'0030,
    .cardCreated = 0x2'0054,
    .blockListAddress = 0x2'0058,
    .bigRomAddress = 0x2'0068,
    .romSize = 0x2'006C,
    .checksumField = 0x2'0070,
    .halEntryOffset = 0x2'0078,  // from the card header to the DAL's 'amdd' 19000 data
    .cardRomVersion = 0x2'0088,
    .companyId = 0x2'0080,
    .halId = 0x2'0084,
    .buildText = 0x2'008C,             // the ROM version text
    .secondHalEntryOffset = 0x2'00AC,  // from the card header to the DAL's 'amdi' 19000 data
    .cardUnusedFirst = 0x2'00B0,
    .cardUnusedEnd = 0x2'0100,
    .storeName = 0x2'0108,
    .storeCreated = 0x2'0128,
    .heapListAddress = 0x2'0130,
    .startupCodeAddress = 0x2'0134,        // the 'Boot' database's 'boot' 10001
    .secondStartupCodeAddress = 0x2'0138,  // its 'boot' 10002
    .directoryAddress = 0x2'013C,
    .splashScreenAddress = 0x2'0158,
    .hardResetScreenAddress = 0x2'015C,
    .storeUnusedFirst = 0,
    .storeUnusedEnd = 0,
    .thirdStartupCodeAddress = 0x2'01F8,  // its 'boot' 10003, the boot code
    .thirdBitmapAddress = 0x2'016C,
    .headerReferences = palmOs5References,
    .headerReferenceCount = std::size(palmOs5References),
    .version4FieldDistance = 0,
    .entryFieldAdjustment = 0,
    .resetJumpOpcode = 0,
    .heapStart = 0x2'0210,
    .heapHeaderSize = 0x14,
    .heapSize = 0x2'0214,
    // The first free chunk as (chunk - heap start) / 2: counted from the heap's start,
    // its data lies 8 bytes further.
    .freeChunkWords = 0x2'0218,
    .freeChunkOrigin = 0x2'0218,
    .firstChunkData = 0x2'022C,
    .chunkHeaderSize = 8,
    .chunkFlags = {-8, 24, 0xFF},  // the size adjustment (bits 24-27) and the free flag
    .chunkSize = {-8, 0, 0xFFFFFF},
    .chunkOwner = {-4, 24, 0xF},
    .chunkLink = {-4, 0, 0xFFFFFF},  // the hOffset
    .chunkSizeAdjustment = {-8, 24, 0xF},
    .chunkFree = {-8, 31, 0x1},
    .chunkLockCount = {-4, 28, 0xF},
    .romLockCount = 15,
    .chainLink = -4,
    .headerChunkOwner = 1,
    .recordChunkOwner = 2,
    .padFlag = 0,
    .chunkAlignment = 8,
    .directoryOrder = DirectoryOrder::TypeCreatorName,
    .directoryNextList = 0,
    .directoryCount = 4,
    .directoryList = 8,
    .directoryEntrySize = 4,
    .dbName = 0x00,
    .dbAttributes = 0x20,
    .dbVersion = 0x22,
    .dbCreated = 0x24,
    .dbModified = 0x28,
    .dbBackedUp = 0x2C,
    .dbModificationNumber = 0x30,
    .dbAppInfo = 0x34,
    .dbSortInfo = 0x38,
    .dbType = 0x3C,
    .dbCreator = 0x40,
    .dbUniqueIdSeed = 0x44,
    .dbNextRecordList = 0x48,
    .recordCount = 0x4C,
    .dbPad = 0x4E,  // the ROM's own databases agree on its value
    .importKeepsNextRecordList = false,
    .chunkOrder = ChunkOrder::LastEntryFirst,
    .recordList = 0x50,
    .recordEntrySize = 8,
    .recordEntryLocation = 0,
    .recordEntryAttributes = 4,
    .recordEntryUniqueId = 5,
    .resourceEntrySize = 12,
    .resourceEntryType = 0,
    .resourceEntryId = 4,
    .resourceEntryLocation = 8,
    .recordListGap = 0,
};

// Each format's heap header ends where its first chunk's header begins.
static_assert(palmOs4Format.firstChunkData == palmOs4Format.heapStart +
                                                  palmOs4Format.heapHeaderSize +
                                                  palmOs4Format.chunkHeaderSize);
static_assert(palmOs5Format.firstChunkData == palmOs5Format.heapStart +
                                                  palmOs5Format.heapHeaderSize +
                                                  palmOs5Format.chunkHeaderSize);

// The formats opening knows, in the order it tries them.
inline constexpr const RomFormat* romFormats[] = {&palmOs4Format};

}  // namespace corvale
