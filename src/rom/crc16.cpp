#include "rom/crc16.h"

#include <array>

namespace corvale {
namespace {

constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> table = MakeCrc16Table();
static_assert(table[1] == 0x1021 && table[2] == 0x2042 && table[255] == 0x1EF0);

}  // namespace

std::uint16_t Crc16Bytewise(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    crc = static_cast<std::uint16_t>(table[(crc >> 8) ^ data[i]] ^ (crc << 8));
  }
  return crc;
}

std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  return Crc16Bytewise(crc, data, length);
}

}  // namespace corvale
