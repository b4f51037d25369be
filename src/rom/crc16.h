// CRC-16 with polynomial 0x1021, most significant bit first, no reflection, no
// final XOR: the checksum of a ROM image is this CRC with initial value 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// The definition, one table lookup per byte: the reference the fast paths must match.
std::uint16_t Crc16Bytewise(std::uint16_t crc, const std::uint8_t* data, std::size_t length);
// The same result as Crc16Bytewise, as fast as the processor allows.
std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

}  // namespace corvale
