// The fixed layout of a Palm OS ROM image: every field the program reads or writes,
// named once, by its image offset. Bytes not named here are carried unchanged.
#pragma once

#include <cstdint>

namespace corvale {

// The in-memory image holds at most this many bytes; no ROM file is longer.
inline constexpr std::uint32_t romImageCapacity = 2097152;

// Card header (image offsets 0 to 255).
inline constexpr std::uint32_t cardOffset0 =
    0;  // version 4: an image offset, relocated like an address
inline constexpr std::uint32_t cardAddress4 = 4;    // card address
inline constexpr std::uint32_t headerVersion = 12;  // 16-bit; 3 or 4
inline constexpr std::uint32_t cardName = 16;       // 32-byte text
inline constexpr std::uint32_t manufacturer = 48;   // 32-byte text; "TRG Products" marks a TRG ROM
inline constexpr std::uint32_t cardCreated = 82;    // Palm time
inline constexpr std::uint32_t cardValue88 = 88;    // compared with romBase to spot a leading block
inline constexpr std::uint32_t romBase = 104;       // card address of image offset 0
inline constexpr std::uint32_t romSize = 108;       // number of image bytes that form the ROM
inline constexpr std::uint32_t checksum = 112;  // 16-bit CRC of the ROM, these two bytes left out
inline constexpr std::uint32_t cardOffset122 =
    122;  // version 4: an image offset, relocated like an address

// Store header (image offsets 256 to 511).
inline constexpr std::uint32_t storeName = 264;         // 32-byte text
inline constexpr std::uint32_t storeCreated = 296;      // Palm time, stamped after every edit
inline constexpr std::uint32_t storeAddress304 = 304;   // card address
inline constexpr std::uint32_t storeAddress308 = 308;   // card address
inline constexpr std::uint32_t storeAddress312 = 312;   // card address
inline constexpr std::uint32_t directoryAddress = 316;  // card address of the database directory
inline constexpr std::uint32_t storeAddress342 = 342;   // card address
inline constexpr std::uint32_t storeAddress346 = 346;   // card address

// The header fields that every edit keeps right: card addresses, in the order they are
// corrected, and version 4's two plain image offsets that move with the heap.
inline constexpr std::uint32_t headerAddressFields[] = {
    cardAddress4,     storeAddress304, storeAddress308, storeAddress312,
    directoryAddress, storeAddress342, storeAddress346};
inline constexpr std::uint32_t headerOffsetFields[] = {cardOffset0, cardOffset122};

// Heap fields.
inline constexpr std::uint32_t heapSize = 532;        // changes with romSize
inline constexpr std::uint32_t freeChunkWords = 536;  // free chunk data at 538 + 2 * value
inline constexpr std::uint32_t firstChunkData = 554;  // data offset of the heap's first chunk

// A chunk's 8-byte header lies just before its data offset p.
inline constexpr std::uint32_t chunkHeaderSize = 8;
// p - 8: flags (bit 0: one pad byte follows odd-length data)
// p - 7: 24-bit size of the whole chunk, header and pad byte included
// p - 4: owner byte (0xF1 header chunk, 0xF2 record chunk, 0 in the free chain of a file)
// p - 3: 24-bit link; p - 4 .. p - 1 together form a free-chain link
inline constexpr std::uint8_t headerChunkOwner = 0xF1;
inline constexpr std::uint8_t recordChunkOwner = 0xF2;

// Database directory, from its data offset d.
inline constexpr std::uint32_t directoryCount =
    4;  // 16-bit number of databases; entry k at d + 2 + 4k

// Database header, from its data offset h.
inline constexpr std::uint32_t dbName = 0;         // 32-byte text
inline constexpr std::uint32_t dbAttributes = 32;  // bit 0 of the byte at h + 33: resource database
inline constexpr std::uint32_t dbType = 60;        // 4 characters
inline constexpr std::uint32_t dbCreator = 64;     // 4 characters
inline constexpr std::uint32_t recordCount = 76;   // 16-bit number of record entries
inline constexpr std::uint32_t recordList = 78;    // first record entry
inline constexpr std::uint32_t recordEntrySize =
    8;  // record database: chunk address, then 4 carried bytes
inline constexpr std::uint32_t resourceEntrySize =
    10;  // resource database: 6 carried bytes, then chunk address

}  // namespace corvale
