// The ROM checksum: CRC-16 with polynomial 0x1021, initial value 0, no reflection
// and no final XOR (CRC-16/XMODEM), over the ROM bytes in ascending order with the
// two bytes of the stored checksum (image offsets 112 and 113) left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rom/image.h"

namespace corvale {

// Receives the progress of a checksum run, synchronously, between two bytes.
class ChecksumProgress {
 public:
  virtual ~ChecksumProgress() = default;
  virtual void SetMaximum(std::uint32_t value) = 0;
  virtual void SetPosition(std::uint32_t value) = 0;
};

class NoChecksumProgress final : public ChecksumProgress {
 public:
  void SetMaximum(std::uint32_t /*value*/) override {}
  void SetPosition(std::uint32_t /*value*/) override {}
};

// (romSize - 1) / 128, an exact half rounded to the even neighbour; 0 for an empty ROM.
std::uint32_t ChecksumProgressStep(std::uint32_t romSizeValue);

// The checksum of the ROM image. Calls progress.SetMaximum(ROM size - 1) once, then
// progress.SetPosition(i) for every byte index i that is a multiple of the progress
// step, in ascending order, each once bytes 0 to i have gone through the CRC. The bytes
// go through in batches of about 200 KB (the first ends at the stored checksum), so the
// positions a batch passes are reported together when it is done.
// A ROM size above the image capacity counts as the capacity; with a progress step of
// 0 (a ROM size below 66) the only position reported is 0. An empty ROM gives 0 after
// SetMaximum(0) and reports no position, as no byte is read.
std::uint16_t RomChecksum(const RomImage& image, ChecksumProgress& progress);

}  // namespace corvale
