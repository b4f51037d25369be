// CRC-16 by carry-less multiplication (PCLMULQDQ).
//
// The CRC of a message M with register value c is (c * x^(8L) + M * x^16) mod P, with
// P = x^16 + x^12 + x^5 + 1. Only the residue of M modulo P matters, so the message
// can be shortened before the last step: a 128-bit block X = H * x^64 + L standing D
// bits ahead of the rest has the same residue as H * (x^(D+64) mod P) + L * (x^D mod P),
// two 64 x 16-bit carry-less products that fit in 128 bits again ("folding"). Eight
// blocks are folded side by side so that the multiplier never waits for a result,
// then combined into one, and the one left over goes through the table, which
// multiplies by x^16 and reduces. The bytes are big-endian polynomials (first bit
// highest), so each block is byte-reversed on loading; no bit reflection is needed.
#include "rom/crc16_variants.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace corvale {
namespace {

static_assert(PowerOfXModP(15) == 0x8000 && PowerOfXModP(16) == 0x1021);

constexpr unsigned lanes = 8;
constexpr std::size_t stride = 16 * lanes;

// The two multipliers of a fold, for the high and the low half of a block: across a
// whole stride (each lane to its next block) and across one block (lane into lane).
constexpr std::uint64_t farHigh = PowerOfXModP(8 * stride + 64);
constexpr std::uint64_t farLow = PowerOfXModP(8 * stride);
constexpr std::uint64_t nearHigh = PowerOfXModP(128 + 64);
constexpr std::uint64_t nearLow = PowerOfXModP(128);

#define CORVALE_CLMUL __attribute__((target("pclmul,ssse3")))

CORVALE_CLMUL inline __m128i LoadBlock(const std::uint8_t* data, __m128i reverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), reverse);
}

// A polynomial of at most 80 bits with the residue of x * x^D, for the distance D that
// the multipliers in k were made for.
CORVALE_CLMUL inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

CORVALE_CLMUL std::uint16_t FoldingCrc(std::uint16_t crc, const std::uint8_t* data,
                                       std::size_t length) {
  if (length < stride) return Crc16Slicing16(crc, data, length);
  // Byte 0 of memory becomes the most significant byte of the register.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i far =
      _mm_set_epi64x(static_cast<long long>(farHigh), static_cast<long long>(farLow));
  const __m128i near =
      _mm_set_epi64x(static_cast<long long>(nearHigh), static_cast<long long>(nearLow));

  __m128i lane[lanes];
#pragma GCC unroll 8
  for (unsigned j = 0; j < lanes; ++j) lane[j] = LoadBlock(data + 16 * j, reverse);
  // The register's value joins the message's first two bytes.
  const std::uint64_t seed = std::uint64_t{crc} << 48;
  lane[0] = _mm_xor_si128(lane[0], _mm_set_epi64x(static_cast<long long>(seed), 0));
  data += stride;
  length -= stride;

  while (length >= stride) {
#pragma GCC unroll 8
    for (unsigned j = 0; j < lanes; ++j) {
      lane[j] = _mm_xor_si128(Fold(lane[j], far), LoadBlock(data + 16 * j, reverse));
    }
    data += stride;
    length -= stride;
  }

  __m128i x = lane[0];
#pragma GCC unroll 8
  for (unsigned j = 1; j < lanes; ++j) x = _mm_xor_si128(Fold(x, near), lane[j]);
  while (length >= 16) {
    x = _mm_xor_si128(Fold(x, near), LoadBlock(data, reverse));
    data += 16;
    length -= 16;
  }

  // CRC from 0 of the 16 bytes of x, most significant first: x * x^16 mod P.
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(x, reverse));
  crc = Crc16Slicing16(0, rest, sizeof rest);
  return Crc16Slicing16(crc, data, length);
}

}  // namespace

bool CarrylessMultiplyAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

std::uint16_t Crc16Folding(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  static const bool available = CarrylessMultiplyAvailable();
  return available ? FoldingCrc(crc, data, length) : Crc16Slicing16(crc, data, length);
}

}  // namespace corvale

#else

namespace corvale {

bool CarrylessMultiplyAvailable() { return false; }

std::uint16_t Crc16Folding(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  return Crc16Slicing16(crc, data, length);
}

}  // namespace corvale

#endif
