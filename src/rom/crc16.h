// CRC-16 with polynomial 0x1021, most significant bit first, no reflection, no
// final XOR: the checksum of a ROM image is this CRC with initial value 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale {

// The definition, one table lookup per byte: the reference the fast paths must match.
std::uint16_t Crc16Bytewise(std::uint16_t crc, const std::uint8_t* data, std::size_t length);
// The same result as Crc16Bytewise, as fast as the processor allows.
std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* data, std::size_t length);

// The CRC, from initial value 0, of a message whose length is known before its first
// byte and whose bytes arrive in pieces, in order: Add each piece, then take Result
// once exactly `messageLength` bytes have been added. The result is that of
// Crc16Bytewise over the whole message.
//
// A long message is not run through the CRC byte after byte. x^32767 is 1 modulo the
// polynomial, so two bytes 32767 positions apart contribute alike: each piece is XORed
// into a 32767-byte residue at its distance from the message's end, which runs at the
// speed of reading, and only the residue goes through the CRC at the end. Up to six
// periods of a piece are combined in registers before they meet the residue, so pieces
// of `fastPiece` bytes go fastest; any other cut gives the same result.
class Crc16Accumulator {
 public:
  static constexpr std::size_t fastPiece = 6 * 32767;

  explicit Crc16Accumulator(std::size_t messageLength);
  void Add(const std::uint8_t* data, std::size_t length);
  std::uint16_t Result() const;

 private:
  std::uint16_t crc_ = 0;              // short messages: the running CRC
  std::vector<std::uint8_t> residue_;  // long messages: the folded bytes
  std::size_t at_ = 0;                 // long messages: the residue index of the next byte
};

}  // namespace corvale
