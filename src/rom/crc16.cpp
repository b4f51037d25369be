#include "rom/crc16.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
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

// x has order exactly 32767 = 7 * 31 * 151 modulo the polynomial.
static_assert(PowerOfXModP(crc16Period) == 1 && PowerOfXModP(crc16Period / 7) != 1 &&
              PowerOfXModP(crc16Period / 31) != 1 && PowerOfXModP(crc16Period / 151) != 1);

static_assert(Crc16Accumulator::fastPiece == crc16Group);

// Below this length the residue would cost more than it saves.
constexpr std::size_t longMessage = 2 * crc16Period;

void XorBytes(std::uint8_t* target, const std::uint8_t* source, std::size_t length) {
#if defined(__SSE2__)
  for (; length >= 64; length -= 64, target += 64, source += 64) {
    for (int k = 0; k < 64; k += 16) {
      auto* to = reinterpret_cast<__m128i*>(target + k);
      const auto* from = reinterpret_cast<const __m128i*>(source + k);
      _mm_storeu_si128(to, _mm_xor_si128(_mm_loadu_si128(to), _mm_loadu_si128(from)));
    }
  }
#endif
  for (; length >= 8; length -= 8, target += 8, source += 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, target, 8);
    std::memcpy(&b, source, 8);
    a ^= b;
    std::memcpy(target, &a, 8);
  }
  for (; length > 0; --length) *target++ ^= *source++;
}

// target[j] ^= source[j + k * crc16Period] for j < count and k < periods: the bytes of
// `periods` stretches that meet at one residue byte are combined in registers, so the
// residue is read and written once for all of them.
template <std::size_t periods>
void XorPeriods(std::uint8_t* target, const std::uint8_t* source, std::size_t count) {
  std::size_t j = 0;
#if defined(__SSE2__)
  // Two registers per stretch measured fastest: with wider columns the unaligned reads
  // of the stretches cross more cache lines at once.
  for (; j + 32 <= count; j += 32) {
    auto* to = reinterpret_cast<__m128i*>(target + j);
    __m128i low = _mm_loadu_si128(to);
    __m128i high = _mm_loadu_si128(to + 1);
    for (std::size_t k = 0; k < periods; ++k) {
      const auto* from = reinterpret_cast<const __m128i*>(source + k * crc16Period + j);
      low = _mm_xor_si128(low, _mm_loadu_si128(from));
      high = _mm_xor_si128(high, _mm_loadu_si128(from + 1));
    }
    _mm_storeu_si128(to, low);
    _mm_storeu_si128(to + 1, high);
  }
#endif
  for (; j < count; ++j) {
    std::uint8_t sum = target[j];
    for (std::size_t k = 0; k < periods; ++k) sum ^= source[k * crc16Period + j];
    target[j] = sum;
  }
}

// The same for 1 to crc16GroupPeriods whole periods of data from residue index `at`,
// which they leave where it was.
void XorWholePeriods(std::uint8_t* residue, std::size_t at, const std::uint8_t* data,
                     std::size_t periods) {
  const auto both = [&](auto xor_periods) {
    xor_periods(residue + at, data, crc16Period - at);
    xor_periods(residue, data + (crc16Period - at), at);
  };
  switch (periods) {
    case 1:
      both(XorPeriods<1>);
      break;
    case 2:
      both(XorPeriods<2>);
      break;
    case 3:
      both(XorPeriods<3>);
      break;
    case 4:
      both(XorPeriods<4>);
      break;
    case 5:
      both(XorPeriods<5>);
      break;
    default:
      both(XorPeriods<crc16GroupPeriods>);
      break;
  }
}
static_assert(crc16GroupPeriods == 6, "the cases cover every count below a group");

using Crc16Function = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::size_t);

Crc16Function ChooseCrc16() { return CarrylessMultiplyAvailable() ? Crc16Folding : Crc16Slicing16; }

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

std::size_t FoldIntoResidue(std::uint8_t* residue, std::size_t at, const std::uint8_t* data,
                            std::size_t length) {
  while (length >= crc16Period) {
    const std::size_t periods = std::min(length / crc16Period, crc16GroupPeriods);
    XorWholePeriods(residue, at, data, periods);
    data += periods * crc16Period;
    length -= periods * crc16Period;
  }
  while (length > 0) {
    const std::size_t run = std::min(length, crc16Period - at);
    XorBytes(residue + at, data, run);
    at += run;
    if (at == crc16Period) at = 0;
    data += run;
    length -= run;
  }
  return at;
}

Crc16Accumulator::Crc16Accumulator(std::size_t messageLength) {
  if (messageLength < longMessage) return;
  residue_.assign(crc16Period, 0);
  // The last byte of the message, at distance 0 from its end, lands on the residue's
  // last byte, so the first lands (messageLength - 1) places before it, modulo the period.
  at_ = (crc16Period - messageLength % crc16Period) % crc16Period;
}

void Crc16Accumulator::Add(const std::uint8_t* data, std::size_t length) {
  if (residue_.empty()) {
    crc_ = Crc16Update(crc_, data, length);
  } else {
    at_ = FoldIntoResidue(residue_.data(), at_, data, length);
  }
}

std::uint16_t Crc16Accumulator::Result() const {
  return residue_.empty() ? crc_ : Crc16Update(0, residue_.data(), residue_.size());
}

}  // namespace corvale
