#include "rom/image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace corvale {
namespace {

// True when `width` bytes from `offset` lie wholly inside the image; computed in a
// wider type so that an offset near 2^32 cannot wrap into range.
bool Inside(std::uint32_t offset, std::uint32_t width) {
  return std::uint64_t{offset} + width <= romImageCapacity;
}

}  // namespace

// calloc takes the capacity as zero pages that the system maps as they are first touched,
// so an image costs what it uses; new[] with an initialiser would write all 8 MB at once.
// NOLINTNEXTLINE(cppcoreguidelines-no-malloc)
RomImage::RomImage() : bytes_(static_cast<std::uint8_t*>(std::calloc(romImageCapacity, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

void RomImage::NoteUsed(std::uint64_t end) {
  if (end > usedEnd_)
    usedEnd_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, romImageCapacity));
}

std::span<std::uint8_t> RomImage::Writable(std::uint64_t end) {
  NoteUsed(end);
  return std::span<std::uint8_t>(bytes_.get(), romImageCapacity)
      .first(static_cast<std::size_t>(std::min<std::uint64_t>(end, romImageCapacity)));
}

void RomImage::Clear() {
  std::fill_n(bytes_.get(), usedEnd_, std::uint8_t{0});
  usedEnd_ = 0;
  nor_ = false;
}

std::uint32_t RomImage::ReadClipped(std::uint32_t offset, std::uint32_t width) const {
  std::uint32_t value = 0;
  if (Inside(offset, width)) {
    for (std::uint32_t i = 0; i < width; ++i) value = (value << 8) | bytes_[offset + i];
    return value;
  }
  for (std::uint32_t i = 0; i < width; ++i) value = (value << 8) | Read8(offset + i);
  return value;
}

void RomImage::WriteBigEndian(std::uint32_t offset, std::uint32_t width, std::uint32_t value) {
  NoteUsed(std::uint64_t{offset} + width);
  // A 32-bit field inside the image is one store: a read of the same field right after
  // (a chunk header's fields share their words) is then served from that store, where
  // four byte stores make the read wait until they reach the cache.
  if (width == 4 && Inside(offset, width)) {
    const std::uint32_t stored =
        std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
    std::memcpy(bytes_.get() + offset, &stored, sizeof stored);
    return;
  }
  for (std::uint32_t i = 0; i < width; ++i) {
    const std::uint64_t at = std::uint64_t{offset} + i;
    if (at < romImageCapacity) {
      bytes_[static_cast<std::size_t>(at)] =
          static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
  }
}

}  // namespace corvale
