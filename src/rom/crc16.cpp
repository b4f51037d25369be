#include "rom/crc16.h"

#include <array>

#include "rom/crc16_variants.h"

namespace corvale {
namespace {

using Table = std::array<std::uint16_t, 256>;

// slicing[k][b] is the CRC, from 0, of byte b followed by k zero bytes:
// b * x^(16 + 8k) mod P. slicing[0] is the classic one-byte table.
constexpr std::array<Table, 16> MakeSlicingTables() {
  std::array<Table, 16> tables{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned crc = b << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    tables[0][b] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < 16; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned previous = tables[k - 1][b];
      tables[k][b] = static_cast<std::uint16_t>(tables[0][previous >> 8] ^ (previous << 8));
    }
  }
  return tables;
}

constexpr std::array<Table, 16> slicing = MakeSlicingTables();
constexpr const Table& table = slicing[0];
static_assert(table[0] == 0 && table[1] == 0x1021 && table[2] == 0x2042 && table[255] == 0x1EF0);

using Crc16Function = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::size_t);

Crc16Function ChooseCrc16() {
  return CarrylessMultiplyAvailable() ? Crc16Folding : Crc16Slicing16;
}

}  // namespace

std::uint16_t Crc16Bytewise(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    crc = static_cast<std::uint16_t>(table[(crc >> 8) ^ data[i]] ^ (crc << 8));
  }
  return crc;
}

std::uint16_t Crc16Slicing16(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  // The register's two bytes meet the first two bytes of each 16-byte group; every
  // byte then contributes its own table entry, by its distance from the group's end.
  while (length >= 16) {
    unsigned folded = slicing[15][data[0] ^ (crc >> 8)] ^ slicing[14][data[1] ^ (crc & 0xFF)];
    for (std::size_t i = 2; i < 16; ++i) folded ^= slicing[15 - i][data[i]];
    crc = static_cast<std::uint16_t>(folded);
    data += 16;
    length -= 16;
  }
  return Crc16Bytewise(crc, data, length);
}

std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  static const Crc16Function chosen = ChooseCrc16();
  return chosen(crc, data, length);
}

}  // namespace corvale
