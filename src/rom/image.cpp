/*
 * Keeps the image's bytes together with a high-water mark, usedEnd, that bounds what may be
 * non-zero. The field writers share one big-endian loop that raises the mark before storing, while
 * the functions giving out a writable span raise it in advance, because writes through a span go
 * unseen. Clearing zeroes only up to the mark, so a write that bypassed it would survive into the
 * next image.
 */
#include "rom/image.h"

#include <algorithm>
#include <array>

namespace corvale {

namespace image_detail {
std::array<std::uint8_t, romImageCapacity> bytes{};
}  // namespace image_detail

namespace {

auto& image = image_detail::bytes;
// Every byte at or beyond it is 0.
std::uint32_t usedEnd = 0;

// The mark only rises here; the 64-bit end is capped at the capacity before it is narrowed.
void NoteUsed(std::uint64_t end) {
  if (end > usedEnd)
    usedEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, romImageCapacity));
}

// True when `width` bytes from `offset` lie wholly inside the image; computed in a
// wider type so that an offset near 2^32 cannot wrap into range.
bool Inside(std::uint32_t offset, std::uint32_t width) {
  return std::uint64_t{offset} + width <= romImageCapacity;
}

std::uint32_t ReadBigEndian(std::uint32_t offset, std::uint32_t width) {
  std::uint32_t value = 0;
  if (Inside(offset, width)) {
    for (std::uint32_t i = 0; i < width; ++i) value = (value << 8) | image[offset + i];
    return value;
  }
  // A read straddling the end keeps its real bytes in the high places: 4 bytes at 8388606 give the
  // last two image bytes, then 0, 0.
  for (std::uint32_t i = 0; i < width; ++i) value = (value << 8) | Read8(offset + i);
  return value;
}

void WriteBigEndian(std::uint32_t offset, std::uint32_t width, std::uint32_t value) {
  NoteUsed(std::uint64_t{offset} + width);
  for (std::uint32_t i = 0; i < width; ++i) {
    // Widened so that an offset near 2^32 cannot wrap round and overwrite the card header.
    const std::uint64_t at = std::uint64_t{offset} + i;
    if (at < romImageCapacity) {
      image[static_cast<std::size_t>(at)] =
          static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
  }
}

}  // namespace

std::span<std::uint8_t, romImageCapacity> RomImage() {
  usedEnd = romImageCapacity;
  return image;
}

std::span<const std::uint8_t, romImageCapacity> RomImageBytes() { return image; }

std::span<std::uint8_t> WritableImage(std::uint64_t end) {
  NoteUsed(end);
  return std::span<std::uint8_t>(image).first(std::min<std::uint64_t>(end, romImageCapacity));
}

std::uint32_t UsedImageEnd() { return usedEnd; }

// Spans from before this call must be asked for again: writes through them would no longer be
// covered by the mark.
void ClearRomImage() {
  std::fill_n(image.begin(), usedEnd, std::uint8_t{0});
  usedEnd = 0;
}

namespace image_detail {
std::uint32_t ReadClipped(std::uint32_t offset, std::uint32_t width) {
  return corvale::ReadBigEndian(offset, width);
}
}  // namespace image_detail
void Write8(std::uint32_t offset, std::uint32_t value) { WriteBigEndian(offset, 1, value); }
void Write16(std::uint32_t offset, std::uint32_t value) { WriteBigEndian(offset, 2, value); }
void Write24(std::uint32_t offset, std::uint32_t value) { WriteBigEndian(offset, 3, value); }
void Write32(std::uint32_t offset, std::uint32_t value) { WriteBigEndian(offset, 4, value); }

// A negative amount works through wraparound: -4 becomes 0xFFFFFFFC, and adding that subtracts 4.
void Add32(std::uint32_t offset, std::int32_t amount) {
  Write32(offset, Read32(offset) + static_cast<std::uint32_t>(amount));
}

std::uint32_t OffsetToAddress(std::uint32_t offset) { return Read32(romBase) + offset; }

}  // namespace corvale
