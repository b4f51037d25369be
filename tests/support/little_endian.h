// Little-endian numbers in byte buffers: the byte order of every field of a Palm OS 5 NOR
// image, four-character codes included ('Palm' is stored as the bytes 6d 6c 61 50). The
// tests' own reading and writing of them, apart from the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace corvale::testing {

// The `width` bytes (1 to 4) at `at` as one number; a byte outside `bytes` reads as 0.
inline std::uint32_t GetLittleEndianOrZero(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                           int width) {
  std::uint32_t value = 0;
  for (int i = width; i-- > 0;) {
    const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
    value = value << 8 | (byte < bytes.size() ? bytes[static_cast<std::size_t>(byte)] : 0u);
  }
  return value;
}

// Writes the low `width` bytes (1 to 4) of `value` at `at`. Throws std::out_of_range
// unless they all lie inside `bytes`.
inline void PutLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t at, int width,
                            std::uint32_t value) {
  if (at + static_cast<std::uint64_t>(width) > bytes.size())
    throw std::out_of_range("little-endian write past the end of the bytes");
  for (int i = 0; i < width; ++i)
    bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(value >> 8 * i);
}

// A four-character code as the number whose big-endian bytes spell it ('appl' is
// 0x6170706C); shorter text is padded with zero bytes.
inline std::uint32_t FourCharCode(std::string_view code) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | (i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0u);
  return value;
}

}  // namespace corvale::testing
