// Big-endian numbers in byte spans: the fields of a database file and of any file read
// whole, which are high byte first whatever the ROM's format. (The image's own fields go
// through its accessors, in its format's byte order.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvale {

// The `width` bytes (1 to 4) at `at`, high byte first; a byte past the span counts 0.
constexpr std::uint32_t GetBigEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                                     std::uint32_t width) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < width; ++i) {
    value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0u);
  }
  return value;
}

// Writes the low `width` bytes (1 to 4) of `value` at `at`, high byte first; a byte past
// the span is dropped.
constexpr void PutBigEndian(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t width,
                            std::uint32_t value) {
  for (std::uint32_t i = 0; i < width; ++i) {
    if (at + i < bytes.size()) {
      bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
  }
}

}  // namespace corvale
