#include "rom/checksum.h"

#include <algorithm>

#include "rom/crc16.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

// How many of the first n ROM bytes the checksum covers: all but the two of the stored
// checksum at `field`.
std::uint32_t CoveredBytes(std::uint32_t n, std::uint32_t field) {
  return n - (std::min(n, field + 2) - std::min(n, field));
}

}  // namespace

std::uint32_t ChecksumProgressStep(std::uint32_t romSizeValue) {
  if (romSizeValue == 0) return 0;
  const std::uint32_t last = romSizeValue - 1;
  const std::uint32_t whole = last / 128;
  const std::uint32_t rest = last % 128;
  if (rest > 64 || (rest == 64 && (whole & 1) != 0)) return whole + 1;
  return whole;
}

std::uint16_t RomChecksum(const RomImage& image, ChecksumProgress& progress) {
  const RomFormat& f = image.Format();
  const std::uint32_t n = std::min(image.RomSize(), romImageCapacity);
  progress.SetMaximum(n == 0 ? 0 : n - 1);
  if (n == 0) return 0;
  const std::uint8_t* rom = image.Bytes().data();
  const std::uint32_t step = ChecksumProgressStep(n);
  Crc16Accumulator crc(CoveredBytes(n, f.checksumField));

  // With a step of 0 only position 0 is a progress point.
  const std::uint64_t increment = step == 0 ? n : step;
  std::uint64_t position = 0;  // the next progress point to report
  const auto reportBelow = [&](std::uint32_t end) {
    for (; position < end; position += increment) {
      progress.SetPosition(static_cast<std::uint32_t>(position));
    }
  };

  // The ROM without the stored checksum's two bytes, in two stretches. They go through
  // the CRC in batches long enough for its fastest path; once a batch is in, the
  // progress points it passed are reported, in order, so each comes after its byte.
  const std::uint32_t stretches[2][2] = {{0, std::min(n, f.checksumField)},
                                         {std::min(n, f.checksumField + 2), n}};
  for (const auto& [first, end] : stretches) {
    for (std::uint32_t at = first; at < end;) {
      const auto stop = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(end, std::uint64_t{at} + Crc16Accumulator::fastPiece));
      crc.Add(rom + at, stop - at);
      at = stop;
      reportBelow(at);
    }
  }
  reportBelow(n);  // a ROM that ends at the stored checksum
  return crc.Result();
}

}  // namespace corvale
