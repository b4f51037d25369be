// A second layout for the same stores: the byte-swapped test format, every number of the
// Palm OS 3/4 layout in the other byte order, each chunk header as two such 32-bit words.
// Nothing on a device has it; it shows that opening, the edits, extraction and saving
// read and write every field through the image's format, as a ROM of another byte order
// needs, and the tests run the same operations on both layouts.
#pragma once

#include <cstdint>
#include <span>

#include "rom/rom_format.h"
#include "support/big_endian.h"
#include "support/rom_builder.h"

namespace corvale::testing {

inline constexpr RomFormat byteSwappedTestFormat = [] {
  RomFormat format = palmOs4Format;
  format.name = "byte-swapped test layout";
  format.byteOrder = ByteOrder::LittleEndian;
  return format;
}();

// The formats a test opens with: the shipped ones and the byte-swapped test layout.
inline constexpr const RomFormat* testFormats[] = {&palmOs4Format, &byteSwappedTestFormat};

// The same image with the byte order of every number that the program reads swapped: the
// card, store and heap header fields, every chunk header, the directory, the database
// headers and their entries, the boot code's jump and entry field of a version-4 or 5
// header; texts, record data and bytes nobody reads stay as they are. `file` is an image
// in `from` order, in file or open form; its ROM size bounds the walk. A leading block
// (the small ROM) that its card header announces in that order keeps its bytes but for
// its card header's numbers, and the ROM behind it is swapped. The checksum is left as
// it was: FixSwappedChecksum or FixChecksum puts it right for the order the result is
// read in.
Bytes SwapByteOrder(const Bytes& file, ByteOrder from);
// Stores the checksum of a byte-swapped image (behind its leading block) in its byte order.
void FixSwappedChecksum(Bytes& file);

// A built file (Palm OS 3/4 layout) in the layout `format` names, with the checksum that
// layout stores; and a file of that layout turned back, with its Palm OS 3/4 checksum,
// for the heap checker and the models.
Bytes ToLayout(const Bytes& file, const RomFormat& format);
Bytes ToPalmOs4Layout(const Bytes& file, const RomFormat& format);
// Stores the checksum of a file of either layout in its byte order.
void FixChecksumIn(Bytes& file, const RomFormat& format);

// Numbers of 2 or 4 bytes in a layout's byte order, at the offsets of the Palm OS 3/4
// layout: what a test sets up in, or reads back from, a file of either layout. (FileInLayout
// below holds a file with its layout for damage done to it.)
struct FieldsIn {
  const RomFormat& format;

  std::uint32_t Get16(std::span<const std::uint8_t> bytes, std::uint64_t at) const {
    return Ordered(GetBigEndian(bytes, at, 2), 2);
  }
  std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::uint64_t at) const {
    return Ordered(GetBigEndian(bytes, at, 4), 4);
  }
  void Put16(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) const {
    PutBigEndian(bytes, at, 2, Ordered(value, 2));
  }
  void Put32(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) const {
    PutBigEndian(bytes, at, 4, Ordered(value, 4));
  }

 private:
  // A number read high byte first, in the format's order; and the reverse.
  std::uint32_t Ordered(std::uint32_t value, std::uint32_t width) const {
    if (format.byteOrder == ByteOrder::BigEndian) return value;
    std::uint32_t swapped = 0;
    for (std::uint32_t i = 0; i < width; ++i) swapped = swapped << 8 | (value >> (8 * i) & 0xFF);
    return swapped;
  }
};

// A built file in one of the layouts of testFormats, for the damage a test does to it:
// numbers go where the ROM keeps them, in the layout's byte order, and a chunk header's
// fields through the format's chunk header; `bytes` is the file itself.
struct FileInLayout {
  Bytes& bytes;
  const RomFormat& format;

  std::uint32_t Get32(std::uint64_t at) const { return FieldsIn{format}.Get32(bytes, at); }
  void Put16(std::uint64_t at, std::uint32_t value) { FieldsIn{format}.Put16(bytes, at, value); }
  void Put32(std::uint64_t at, std::uint32_t value) { FieldsIn{format}.Put32(bytes, at, value); }
  // A field of the header of the chunk whose data begins at `chunk`, its other fields kept.
  std::uint32_t ChunkField(std::uint32_t chunk, const ChunkHeaderField& field) const {
    return Get32(format.ChunkWord(chunk, field)) >> field.shift & field.mask;
  }
  void PutChunkField(std::uint32_t chunk, const ChunkHeaderField& field, std::uint32_t value) {
    const std::uint32_t word = format.ChunkWord(chunk, field);
    Put32(word, (Get32(word) & ~(field.mask << field.shift)) | (value & field.mask) << field.shift);
  }
  std::uint32_t ChunkSize(std::uint32_t chunk) const { return ChunkField(chunk, format.chunkSize); }
  void PutChunkSize(std::uint32_t chunk, std::uint32_t size) {
    PutChunkField(chunk, format.chunkSize, size);
  }
  void PutChunkOwner(std::uint32_t chunk, std::uint32_t owner) {
    PutChunkField(chunk, format.chunkOwner, owner);
  }
  // The checksum of the bytes as they now stand, stored in the layout's order.
  void FixChecksum() { FixChecksumIn(bytes, format); }
};

}  // namespace corvale::testing
