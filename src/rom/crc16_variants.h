// The ways of computing the ROM's CRC-16 besides the byte-wise definition. Crc16Update
// picks one of them at run time; they are declared here so that the tests can run each
// of them against Crc16Bytewise on every machine that can execute it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// Sixteen table lookups per 16 bytes, independent of each other: runs on any processor.
std::uint16_t Crc16Slicing16(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

// True when the processor has the carry-less multiply (PCLMULQDQ) and byte shuffle
// (SSSE3) instructions that Crc16Folding needs.
bool CarrylessMultiplyAvailable();

// Folds 128-byte stretches with carry-less multiplies where CarrylessMultiplyAvailable();
// on any other processor it hands the bytes to Crc16Slicing16.
std::uint16_t Crc16Folding(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

}  // namespace corvale
