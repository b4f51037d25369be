#include "lifecycle/version5_header.h"

#include <cstdint>

#include "lifecycle/refusal.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

// The jmp's target: the opcode word, then a displacement counted from the word after it.
bool ResetCodeJumpsToTheEntry(const RomImage& image, OpenReport& report) {
  const RomFormat& f = image.Format();
  const std::uint32_t reset = image.AddressToOffset(f.resetCodeAddress);
  const std::uint32_t entry = image.Read32(f.bootEntryOffset);
  if (std::uint64_t{reset} + 4 > image.RomSize()) {
    return Refuse(report, OpenCheck::Version5Header,
                  "header version 5: the reset code's card address at offset 4 designates "
                  "offset {}, outside the ROM ({} bytes)",
                  reset, image.RomSize());
  }
  const std::uint32_t opcode = image.Read16(reset);
  const std::uint32_t word = image.Read16(reset + 2);
  const auto displacement = static_cast<std::int16_t>(word);
  const std::uint32_t target = reset + 2 + static_cast<std::uint32_t>(std::int32_t{displacement});
  if (opcode != f.resetJumpOpcode || target != entry) {
    return Refuse(report, OpenCheck::Version5Header,
                  "header version 5: the reset code at offset {} begins with {} {}, not a jmp "
                  "(0x4EFA) to the entry at offset {} (cardOffset0)",
                  reset, Hex16{opcode}, Hex16{word}, entry);
  }
  return true;
}

bool StretchIsZero(const RomImage& image, OpenReport& report, std::uint32_t first,
                   std::uint32_t end, const char* part) {
  for (std::uint32_t at = first; at < end; ++at) {
    if (image.Read8(at) != 0) {
      return Refuse(report, OpenCheck::Version5Header,
                    "header version 5: the {} header's byte at offset {} holds {}; bytes {} to {} "
                    "are 0 on every version-5 ROM seen",
                    part, at, Hex8{image.Read8(at)}, first, end - 1);
    }
  }
  return true;
}

}  // namespace

bool Version5HeaderHolds(const RomImage& image, OpenReport& report) {
  const RomFormat& f = image.Format();
  if (image.Read16(f.headerVersion) != 5) return true;
  return ResetCodeJumpsToTheEntry(image, report) &&
         StretchIsZero(image, report, f.cardUnusedFirst, f.cardUnusedEnd, "card") &&
         StretchIsZero(image, report, f.storeUnusedFirst, f.storeUnusedEnd, "store");
}

}  // namespace corvale
