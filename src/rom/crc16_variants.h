// The ways of computing the ROM's CRC-16 besides the byte-wise definition. Crc16Update
// picks one of them at run time; they are declared here so that the tests can run each
// of them against Crc16Bytewise on every machine that can execute it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// x^e modulo the polynomial, as a 16-bit polynomial.
constexpr std::uint32_t PowerOfXModP(std::uint64_t e) {
  std::uint32_t r = 1;
  for (std::uint64_t i = 0; i < e; ++i) {
    r <<= 1;
    if ((r & 0x10000) != 0) r ^= 0x11021;
  }
  return r;
}

// The smallest period of x modulo the polynomial (x + 1 times a primitive polynomial
// of degree 15): a byte contributes alike at any two distances from the message's end
// that differ by a multiple of it.
inline constexpr std::size_t crc16Period = 32767;

// Bytes of this many periods, and so this many stretches of the data, are combined
// before they meet the residue: more would make their lines evict each other from an
// 8-way first-level cache, as stretches one period apart share a cache set.
inline constexpr std::size_t crc16GroupPeriods = 6;
inline constexpr std::size_t crc16Group = crc16GroupPeriods * crc16Period;

// XORs `length` bytes into the residue from index `at`, wrapping at crc16Period;
// returns the index after the last byte.
std::size_t FoldIntoResidue(std::uint8_t* residue, std::size_t at, const std::uint8_t* data,
                            std::size_t length);

// Sixteen table lookups per 16 bytes, independent of each other: runs on any processor.
std::uint16_t Crc16Slicing16(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

// True when the processor has the carry-less multiply (PCLMULQDQ) and byte shuffle
// (SSSE3) instructions that Crc16Folding needs.
bool CarrylessMultiplyAvailable();

// Folds 128-byte stretches with carry-less multiplies where CarrylessMultiplyAvailable();
// on any other processor it hands the bytes to Crc16Slicing16.
std::uint16_t Crc16Folding(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

}  // namespace corvale
