#include "rom/checksum.h"

#include <algorithm>

#include "rom/crc16.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

// Feeds the ROM bytes first..last (inclusive) into the CRC, leaving out the stored
// checksum's two bytes.
std::uint16_t CrcOfRange(std::uint16_t crc, const std::uint8_t* rom, std::uint32_t first,
                         std::uint32_t last) {
  std::uint32_t at = first;
  while (at <= last) {
    if (at == checksum || at == checksum + 1) {
      ++at;
      continue;
    }
    const std::uint32_t stop = at < checksum ? std::min(last, checksum - 1) : last;
    crc = Crc16Update(crc, rom + at, stop - at + 1);
    at = stop + 1;
  }
  return crc;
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

  // Byte 0 is always a progress point.
  std::uint16_t crc = CrcOfRange(0, rom, 0, 0);
  progress.SetPosition(0);
  if (step == 0) return CrcOfRange(crc, rom, 1, n - 1);

  // Between two progress points the bytes go through the CRC in bulk.
  for (std::uint32_t done = 0; done < n - 1;) {
    const std::uint32_t next = done + step;
    if (next > n - 1) {
      crc = CrcOfRange(crc, rom, done + 1, n - 1);
      break;
    }
    crc = CrcOfRange(crc, rom, done + 1, next);
    progress.SetPosition(next);
    done = next;
  }
  return crc;
}

}  // namespace corvale
