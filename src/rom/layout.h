// The fixed layout of a Palm OS ROM image: every field the program reads or writes,
// named once, by its image offset. Bytes not named here are carried unchanged.
#pragma once

#include <concepts>
#include <cstdint>

namespace corvale {

// The in-memory image holds at most this many bytes (8 MB): no ROM is longer. Palm OS 4
// devices carry ROMs of 2 and 4 MB, the earlier ones 2 MB at most.
inline constexpr std::uint32_t romImageCapacity = 8388608;
// The shortest ROM file opening accepts.
inline constexpr std::uint32_t shortestRomFile = 33281;
// Saving gives free space back in whole steps of this many bytes.
inline constexpr std::uint32_t compactionStep = 32768;
// Opening grows the free chunk of a ROM that fits in smallRomChip bytes with its leading
// block until the ROM is at least openRomSize bytes long: room for imports. A larger ROM
// grows to fill its ROM chip instead (open_rom.cpp).
inline constexpr std::uint32_t openRomSize = 63 * compactionStep;
inline constexpr std::uint32_t smallRomChip = 2097152;
// Some ROM files begin with the device's small ROM, a card of its own, in front of the
// big ROM that the program edits: a leading block of a whole number of leadingBlockUnit
// bytes below leadingBlockLimit (32768 bytes on Palm V-class devices, 65536 on the m515).
inline constexpr std::uint32_t leadingBlockUnit = 32768;
inline constexpr std::uint32_t leadingBlockLimit = 1048576;
// The leading block's length L is romBase - (cardValue88 - leadingBlockMark): the big
// ROM's card address less the small ROM's card base.
inline constexpr std::uint32_t leadingBlockMark = 512;

// Card header (image offsets 0 to 255).
inline constexpr std::uint32_t cardOffset0 =
    0;  // versions 4 and 5: the image offset of the boot code's entry, relocated like an address
inline constexpr std::uint32_t cardAddress4 = 4;  // card address of the reset code
// Every Palm OS card header carries this signature at offset 8.
inline constexpr std::uint32_t cardSignatureField = 8;
inline constexpr std::uint32_t cardSignatureValue = 0xFEEDBEEF;
inline constexpr std::uint32_t headerVersion = 12;  // 16-bit; 3, 4 or 5
inline constexpr std::uint32_t cardName = 16;       // 32-byte text
inline constexpr std::uint32_t manufacturer = 48;   // 32-byte text; "TRG Products" marks a TRG ROM
inline constexpr std::uint32_t cardCreated = 82;    // Palm time
inline constexpr std::uint32_t cardValue88 = 88;    // compared with romBase to spot a leading block
inline constexpr std::uint32_t romBase = 104;       // card address of image offset 0
inline constexpr std::uint32_t romSize = 108;       // number of image bytes that form the ROM
inline constexpr std::uint32_t checksum = 112;  // 16-bit CRC of the ROM, these two bytes left out
inline constexpr std::uint32_t cardOffset122 =
    122;  // versions 4 and 5: an image offset (hardware code), relocated like an address
// Version 5 only.
inline constexpr std::uint32_t companyId = 126;   // 4 characters ("palm")
inline constexpr std::uint32_t hardwareId = 130;  // 4 characters ("astn" on the IIIc)
inline constexpr std::uint32_t buildText = 138;   // 32-byte text: the ROM's build date and number
inline constexpr std::uint32_t cardOffset170 =
    170;  // 0, or the image offset of further hardware code, relocated like an address
// Bytes 174 to 255 of a version-5 card header are 0 on every ROM seen.
inline constexpr std::uint32_t cardUnusedFirst = 174;
inline constexpr std::uint32_t cardUnusedEnd = 256;

// Store header (image offsets 256 to 511).
inline constexpr std::uint32_t storeName = 264;         // 32-byte text
inline constexpr std::uint32_t storeCreated = 296;      // Palm time, stamped after every edit
inline constexpr std::uint32_t storeAddress304 = 304;   // card address
inline constexpr std::uint32_t storeAddress308 = 308;   // card address
inline constexpr std::uint32_t storeAddress312 = 312;   // card address
inline constexpr std::uint32_t directoryAddress = 316;  // card address of the database directory
inline constexpr std::uint32_t storeAddress342 = 342;   // card address
inline constexpr std::uint32_t storeAddress346 = 346;   // card address
// Version 5 only: bytes 354 to 503 are 0 on every ROM seen; 504 holds 0 or the card
// address of a third piece of start-up code, called like those at 308 and 312.
inline constexpr std::uint32_t storeUnusedFirst = 354;
inline constexpr std::uint32_t storeUnusedEnd = 504;
inline constexpr std::uint32_t storeAddress504 = 504;

// The boot code finds its own place in the longword just before its entry (the image
// offset held at cardOffset0), which must hold that offset less entryFieldAdjustment;
// saving writes it. In a version 4 header that longword lies version4FieldDistance bytes
// past the reset code that cardAddress4 designates; in version 5 it lies 240 bytes past
// it, and saving finds it from cardOffset0 itself.
inline constexpr std::uint32_t version4FieldDistance = 62;
inline constexpr std::uint32_t entryFieldAdjustment = 4;

// The header fields that every edit keeps right: card addresses, in the order they are
// corrected, and the plain image offsets that move with the heap. Which of them a ROM
// has depends on its header version (rom_kind.h).
inline constexpr std::uint32_t headerAddressFields[] = {
    cardAddress4,     storeAddress304, storeAddress308, storeAddress312,
    directoryAddress, storeAddress342, storeAddress346, storeAddress504};
inline constexpr std::uint32_t headerOffsetFields[] = {cardOffset0, cardOffset122, cardOffset170};

// In a version-5 ROM the reset code begins with a jump (jmp, PC-relative with a 16-bit
// displacement from the word after the opcode) to the entry.
inline constexpr std::uint32_t resetJumpOpcode = 0x4EFA;

// Heap fields.
inline constexpr std::uint32_t heapSize = 532;   // romSize less heapStart; changes with it
inline constexpr std::uint32_t heapStart = 512;  // where the heap begins, after the store header
inline constexpr std::uint32_t freeChunkWords = 536;  // free chunk: see FreeChunkAt
inline constexpr std::uint32_t firstChunkData = 554;  // data offset of the heap's first chunk

// freeChunkWords counts 2-byte words from this offset to the free chunk's data.
inline constexpr std::uint32_t freeChunkOrigin = 538;

// The field helpers below take an image offset and give the image offset of a field.
// They are written for any unsigned width: the image code uses 32 bits, the heap checker
// of the tests 64 bits, so that an offset read from a damaged image cannot wrap there.
template <std::unsigned_integral Offset>
constexpr Offset FreeChunkAt(Offset words) {
  return freeChunkOrigin + 2 * words;
}
template <std::unsigned_integral Offset>
constexpr Offset FreeChunkWordsFor(Offset chunk) {
  return (chunk - freeChunkOrigin) / 2;
}

// A chunk is designated by its data offset p; its 8-byte header lies just before it:
//   p - 8: flags (bit 0: one pad byte follows odd-length data)
//   p - 7: 24-bit size of the whole chunk, header and pad byte included
//   p - 4: owner byte (0xF1 header chunk, 0xF2 record chunk, 0 in the free chain of a file)
//   p - 3: 24-bit link
// The owner byte and the link together, p - 4 .. p - 1, form the free chain's 32-bit link.
inline constexpr std::uint32_t chunkHeaderSize = 8;
inline constexpr std::uint8_t headerChunkOwner = 0xF1;
inline constexpr std::uint8_t recordChunkOwner = 0xF2;
inline constexpr std::uint8_t padFlag = 1;

template <std::unsigned_integral Offset>
constexpr Offset ChunkHeaderStart(Offset chunk) {
  return chunk - chunkHeaderSize;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkFlagsField(Offset chunk) {
  return chunk - 8;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkSizeField(Offset chunk) {
  return chunk - 7;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkOwnerField(Offset chunk) {
  return chunk - 4;
}
template <std::unsigned_integral Offset>
constexpr Offset ChunkLinkField(Offset chunk) {
  return chunk - 3;
}
template <std::unsigned_integral Offset>
constexpr Offset ChainLinkField(Offset chunk) {
  return chunk - 4;
}
// The data offset that ends the free chain of a ROM of `bytes` bytes: the one whose chain
// link would lie just past the ROM's last byte. Nothing is read there.
template <std::unsigned_integral Offset>
constexpr Offset EndMarkerOf(Offset bytes) {
  return bytes + 4;
}

// Database directory, from its data offset d: the 16-bit number of databases, then one
// 4-byte entry per database, the card address of its header.
inline constexpr std::uint32_t directoryCount = 4;
inline constexpr std::uint32_t directoryList = 6;
inline constexpr std::uint32_t directoryEntrySize = 4;
// The directory chunk's size for `count` entries.
constexpr std::uint32_t DirectoryChunkSize(std::uint32_t count) {
  return chunkHeaderSize + directoryList + directoryEntrySize * count;
}
// Entry `position`, counted from 1.
template <std::unsigned_integral Offset>
constexpr Offset DirectoryEntryField(Offset directory, std::uint32_t position) {
  return directory + directoryList + directoryEntrySize * (Offset{position} - 1);
}

// Database header, from its data offset h.
inline constexpr std::uint32_t dbName = 0;                         // 32-byte text
inline constexpr std::uint32_t dbAttributes = 32;                  // 16-bit
inline constexpr std::uint32_t dbResourceFlag = dbAttributes + 1;  // bit 0: resource database
inline constexpr std::uint32_t dbVersion = 34;                     // 16-bit
// Palm times: created, modified, last backed up.
inline constexpr std::uint32_t dbCreated = 36;
inline constexpr std::uint32_t dbModified = 40;
inline constexpr std::uint32_t dbBackedUp = 44;
inline constexpr std::uint32_t dbModificationNumber = 48;  // 32-bit
// Card addresses of the database's AppInfo and SortInfo chunks, 0 for none. In a database
// file the same fields hold file offsets of the blocks. The chunks belong to the database
// as its record chunks do: they move with the heap and go with the database.
inline constexpr std::uint32_t dbAppInfo = 52;
inline constexpr std::uint32_t dbSortInfo = 56;
inline constexpr std::uint32_t dbType = 60;          // 4 characters
inline constexpr std::uint32_t dbCreator = 64;       // 4 characters
inline constexpr std::uint32_t dbUniqueIdSeed = 68;  // 32-bit
inline constexpr std::uint32_t recordCount = 76;     // 16-bit number of record entries
inline constexpr std::uint32_t recordList = 78;      // first record entry
// A record database's entry: the chunk address, then 4 carried bytes (attributes, unique
// ID). A resource database's entry: 6 carried bytes (resource type and ID), then the
// chunk address. A database file has the same entries with a file offset in its place.
inline constexpr std::uint32_t recordEntrySize = 8;
inline constexpr std::uint32_t resourceEntrySize = 10;
inline constexpr std::uint32_t recordEntryLocation = 0;
inline constexpr std::uint32_t resourceEntryLocation = 6;
// Where, inside a record entry of the given size, its 4-byte chunk address (in a file:
// its data offset) lies.
constexpr std::uint32_t EntryLocationOffset(std::uint32_t entrySize) {
  return entrySize == resourceEntrySize ? resourceEntryLocation : recordEntryLocation;
}
// The chunk address of record entry `index`, counted from 1, in a header whose entries
// are `entrySize` bytes.
template <std::unsigned_integral Offset>
constexpr Offset EntryChunkFieldOf(Offset header, std::uint32_t index, std::uint32_t entrySize) {
  return header + recordList + entrySize * (Offset{index} - 1) + EntryLocationOffset(entrySize);
}

}  // namespace corvale
