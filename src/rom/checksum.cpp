#include "rom/checksum.h"

#include <algorithm>

#include "rom/crc16.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

// Feeds the ROM bytes first..last (inclusive) into the CRC, leaving out the stored
// checksum's two bytes.
void AddRange(Crc16Accumulator& crc, const std::uint8_t* rom, std::uint32_t first,
              std::uint32_t last) {
  std::uint32_t at = first;
  while (at <= last) {
    if (at == checksum || at == checksum + 1) {
      ++at;
      continue;
    }
    const std::uint32_t stop = at < checksum ? std::min(last, checksum - 1) : last;
    crc.Add(rom + at, stop - at + 1);
    at = stop + 1;
  }
}

// How many of the first n ROM bytes the checksum covers.
std::uint32_t CoveredBytes(std::uint32_t n) {
  return n - (std::min(n, checksum + 2) - std::min(n, checksum));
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

std::uint16_t RomChecksum(ChecksumProgress& progress) {
  const std::uint32_t n = std::min(RomSize(), romImageCapacity);
  progress.SetMaximum(n == 0 ? 0 : n - 1);
  if (n == 0) return 0;
  const std::uint8_t* rom = RomImage().data();
  const std::uint32_t step = ChecksumProgressStep(n);
  Crc16Accumulator crc(CoveredBytes(n));

  // Byte 0 is always a progress point.
  AddRange(crc, rom, 0, 0);
  progress.SetPosition(0);
  if (step == 0) {
    AddRange(crc, rom, 1, n - 1);
    return crc.Result();
  }

  // The bytes go through the CRC in batches long enough for its fastest path, each
  // ending at a progress point or at the ROM's last byte; once a batch is in, the
  // positions it passed are reported in order, so each comes after its byte.
  const std::uint64_t batch = std::max<std::uint64_t>(Crc16Accumulator::fastPiece, step);
  for (std::uint32_t done = 0; done < n - 1;) {
    const std::uint64_t wanted = (done + batch + step - 1) / step * step;
    const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, n - 1));
    AddRange(crc, rom, done + 1, last);
    for (std::uint32_t position = done / step * step + step; position <= last; position += step) {
      progress.SetPosition(position);
    }
    done = last;
  }
  return crc.Result();
}

}  // namespace corvale
