// Big-endian numbers in byte buffers: the byte order of every field of a Palm OS ROM and
// database file. The tests' one way to read and write them outside the image (the image
// has its own accessors in rom/image.h), for building files, damaging them and reading
// them back independently of the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace corvale::testing {

// The `width` bytes (1 to 4) at `at` as one number. Throws std::out_of_range unless they
// all lie inside `bytes`.
inline std::uint32_t GetBigEndian(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                  int width) {
  if (at + static_cast<std::uint64_t>(width) > bytes.size())
    throw std::out_of_range("big-endian read past the end of the bytes");
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | bytes[static_cast<std::size_t>(at) + i];
  return value;
}

// The same, where a byte outside `bytes` reads as 0: for readers of images that nobody
// vouches for.
inline std::uint32_t GetBigEndianOrZero(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                        int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
    value = value << 8 | (byte < bytes.size() ? bytes[static_cast<std::size_t>(byte)] : 0u);
  }
  return value;
}

// Writes the low `width` bytes (1 to 4) of `value` at `at`. Throws std::out_of_range
// unless they all lie inside `bytes`.
inline void PutBigEndian(std::span<std::uint8_t> bytes, std::uint64_t at, int width,
                         std::uint32_t value) {
  if (at + static_cast<std::uint64_t>(width) > bytes.size())
    throw std::out_of_range("big-endian write past the end of the bytes");
  for (int i = 0; i < width; ++i)
    bytes[static_cast<std::size_t>(at) + i] =
        static_cast<std::uint8_t>(value >> 8 * (width - 1 - i));
}

inline std::uint32_t Get16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return GetBigEndian(bytes, at, 2);
}
inline std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return GetBigEndian(bytes, at, 4);
}
inline void Put16(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) {
  PutBigEndian(bytes, at, 2, value);
}
inline void Put24(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) {
  PutBigEndian(bytes, at, 3, value);
}
inline void Put32(std::span<std::uint8_t> bytes, std::uint64_t at, std::uint32_t value) {
  PutBigEndian(bytes, at, 4, value);
}

}  // namespace corvale::testing
