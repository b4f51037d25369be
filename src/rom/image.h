// The bytes of one open ROM and the access to their fields in its format's byte order.
//
// Stored addresses in a ROM file can be anything, so every accessor checks its
// range against the image capacity itself: a read beyond the image yields 0 for
// each byte outside it, a write beyond it is dropped. No caller can forget it.
//
// An image is allocated at its full capacity of romImageCapacity bytes, but a 2 MB ROM
// uses a quarter of it: the image keeps the end of the stretch that has ever been
// written (its used part), beyond which every byte is still 0, so that clearing, and
// copying what an edit may change, cost what the ROM occupies, not the capacity. The
// memory comes from the system as zero pages, so an image costs what its used part
// touches.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "rom/layout.h"
#include "rom/rom_format.h"

namespace corvale {

class RomImage {
 public:
  // romImageCapacity bytes, all 0, in the Palm OS 3/4 format.
  RomImage();
  RomImage(RomImage&&) noexcept = default;
  RomImage& operator=(RomImage&&) noexcept = default;
  RomImage(const RomImage&) = delete;
  RomImage& operator=(const RomImage&) = delete;
  ~RomImage() = default;

  // The whole image for reading.
  std::span<const std::uint8_t, romImageCapacity> Bytes() const {
    return std::span<const std::uint8_t, romImageCapacity>(bytes_.get(), romImageCapacity);
  }
  // The first `end` bytes of the image (at most all of them) for writing; they count as
  // used from then on.
  std::span<std::uint8_t> Writable(std::uint64_t end);
  // The end of the used part: every byte at or beyond it is 0.
  std::uint32_t UsedEnd() const { return usedEnd_; }
  // Sets every byte to 0 and the NOR mark off, as when the image was made; the format
  // stays.
  void Clear();
  // True for the 8 MiB NOR image of a Palm OS 5 handheld (os5_layout.h), which opening
  // marks; false for a ROM in its format below.
  bool IsNor() const { return nor_; }
  void SetNor(bool nor) { nor_ = nor; }

  // The layout its fields are read and written in; opening chooses it.
  const RomFormat& Format() const { return *format_; }
  void SetFormat(const RomFormat& format) {
    format_ = &format;
    littleEndian_ = format.byteOrder == ByteOrder::LittleEndian;
  }

  std::uint8_t Read8(std::uint32_t offset) const {
    return offset < romImageCapacity ? bytes_[offset] : 0;
  }
  // Numbers of 2 and 4 bytes in the format's byte order.
  std::uint32_t Read16(std::uint32_t offset) const { return Ordered<2>(ReadBigEndian<2>(offset)); }
  std::uint32_t Read32(std::uint32_t offset) const { return Ordered<4>(ReadBigEndian<4>(offset)); }
  void Write16(std::uint32_t offset, std::uint32_t value) {
    WriteBigEndian(offset, 2, Ordered<2>(value));
  }
  void Write32(std::uint32_t offset, std::uint32_t value) {
    WriteBigEndian(offset, 4, Ordered<4>(value));
  }
  void Write8(std::uint32_t offset, std::uint32_t value) { WriteBigEndian(offset, 1, value); }
  // Three bytes, high byte first in every format (a record's unique ID).
  std::uint32_t Read24(std::uint32_t offset) const { return ReadBigEndian<3>(offset); }
  void Write24(std::uint32_t offset, std::uint32_t value) { WriteBigEndian(offset, 3, value); }
  // Write32(offset, Read32(offset) + amount), modulo 2^32.
  void Add32(std::uint32_t offset, std::int32_t amount) {
    Write32(offset, Read32(offset) + static_cast<std::uint32_t>(amount));
  }

  // The image offset designated by a stored card address (see CardAddressOffset below),
  // against this ROM's base address, in the bits of it the format compares.
  std::uint32_t CardAddressOffset(std::uint32_t stored) const;
  // The same for the card address stored at `offset`.
  std::uint32_t AddressToOffset(std::uint32_t offset) const {
    return CardAddressOffset(Read32(offset));
  }
  // The card address of image offset 0: the stored big ROM address, which designates the
  // card header, less the card header's image offset.
  std::uint32_t RomBaseAddress() const {
    return Read32(format_->bigRomAddress) - format_->cardHeaderOffset;
  }
  // The card address to store for an image offset: ROM base address + offset.
  std::uint32_t OffsetToAddress(std::uint32_t offset) const { return RomBaseAddress() + offset; }
  // The length of the image: the ROM size as stored, or the format's fixed length.
  std::uint32_t RomSize() const {
    return format_->fixedImageLength != 0 ? format_->fixedImageLength : Read32(format_->romSize);
  }

 private:
  struct Release {
    // The bytes come from calloc (see the constructor).
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };

  // A read of `width` bytes that may reach beyond the image.
  std::uint32_t ReadClipped(std::uint32_t offset, std::uint32_t width) const;
  void WriteBigEndian(std::uint32_t offset, std::uint32_t width, std::uint32_t value);
  void NoteUsed(std::uint64_t end);

  // A big-endian value of `width` bytes turned into the format's byte order (and back).
  template <std::uint32_t width>
  std::uint32_t Ordered(std::uint32_t value) const {
    if (!littleEndian_) return value;
    if constexpr (width == 2) {
      return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu);
    } else {
      static_assert(width == 4);
      return __builtin_bswap32(value);
    }
  }

  // Inline: an edit reads a field per record, tens of thousands of times.
  template <std::uint32_t width>
  std::uint32_t ReadBigEndian(std::uint32_t offset) const {
    if (offset > romImageCapacity - width) return ReadClipped(offset, width);
    const std::uint8_t* at = bytes_.get() + offset;
    // Spelled out for each width: the compiler makes one load of each (and a byte swap),
    // where a loop over the bytes stays a loop.
    if constexpr (width == 2) {
      return std::uint32_t{at[0]} << 8 | at[1];
    } else if constexpr (width == 3) {
      return std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 | at[2];
    } else {
      static_assert(width == 4);
      return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
             at[3];
    }
  }

  std::unique_ptr<std::uint8_t[], Release> bytes_;
  std::uint32_t usedEnd_ = 0;
  const RomFormat* format_ = &palmOs4Format;
  bool littleEndian_ = false;
  bool nor_ = false;
};

// Card addresses are compared in their low 24 bits, a span of 16 MB.
inline constexpr std::uint32_t cardAddressSpan = 0x1000000;

// The image offset designated by the card address stored at `offset`: only the low
// 24 bits of it and of the ROM base address take part. An address past 16 MB in them
// (they begin again at 0) that is within the image's reach from the base designates
// that offset; any other address below the base gives a value near 2^32, which every
// range test treats as beyond the image.
// `romBaseAddress`: the ROM base address as stored, for a caller that turns many.
inline std::uint32_t CardAddressOffset(std::uint32_t stored, std::uint32_t romBaseAddress) {
  const std::uint32_t address = stored & 0xFFFFFFu;
  const std::uint32_t base = romBaseAddress & 0xFFFFFFu;
  if (address >= base) return address - base;
  // Below the base in the low 24 bits: below the ROM, or past 16 MB. The m515's 4 MB
  // chip ends at 16 MB in them, its ROM (from 0x10C10000) grown to fill it, and the end
  // marker lies 4 bytes past: an address that is still within the image's reach (its
  // capacity and an end marker) counted on from the base designates that offset.
  const std::uint32_t past = address + (cardAddressSpan - base);
  if (past <= romImageCapacity + 4) return past;
  return address - base;
}

// In a format whose card addresses are whole 32-bit numbers, the stored address less the
// base: one below the base gives a value near 2^32.
inline std::uint32_t RomImage::CardAddressOffset(std::uint32_t stored) const {
  if (format_->cardAddressMask == 0xFFFFFFFFu) return stored - RomBaseAddress();
  return corvale::CardAddressOffset(stored, RomBaseAddress());
}

}  // namespace corvale
