/*
 * Lets images of other header versions pass and holds a version 5 image to two rules: its reset
 * code jumps to the entry, and the unused header stretches are zero. The tests run in that order
 * and stop at the first failure, so the report names a single cause.
 */
#include "lifecycle/version5_header.h"

#include <cstdint>

#include "lifecycle/refusal.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

// The jmp's target: the opcode word, then a displacement counted from the word after it.
bool ResetCodeJumpsToTheEntry(OpenReport& report) {
  const std::uint32_t reset = AddressToOffset(cardAddress4);
  const std::uint32_t entry = Read32(cardOffset0);
  // Opcode and displacement take four bytes; the 64-bit sum keeps an offset near the 32-bit limit
  // from wrapping past this test.
  if (std::uint64_t{reset} + 4 > RomSize()) {
    return Refuse(report, OpenCheck::Version5Header,
                  "header version 5: the reset code's card address at offset 4 designates "
                  "offset {}, outside the ROM ({} bytes)",
                  reset, RomSize());
  }
  const std::uint32_t opcode = Read16(reset);
  const std::uint32_t word = Read16(reset + 2);
  // The displacement is signed, so a jump may go backward: at reset offset 256, the word 0xFFF0 is
  // -16 and the target is 258 - 16 = 242.
  const auto displacement = static_cast<std::int16_t>(word);
  const std::uint32_t target = reset + 2 + static_cast<std::uint32_t>(std::int32_t{displacement});
  if (opcode != resetJumpOpcode || target != entry) {
    return Refuse(report, OpenCheck::Version5Header,
                  "header version 5: the reset code at offset {} begins with {} {}, not a jmp "
                  "(0x4EFA) to the entry at offset {} (cardOffset0)",
                  reset, Hex16{opcode}, Hex16{word}, entry);
  }
  return true;
}

// `end` is excluded, hence the `end - 1` in the message.
bool StretchIsZero(OpenReport& report, std::uint32_t first, std::uint32_t end, const char* part) {
  for (std::uint32_t at = first; at < end; ++at) {
    if (Read8(at) != 0) {
      return Refuse(report, OpenCheck::Version5Header,
                    "header version 5: the {} header's byte at offset {} holds {}; bytes {} to {} "
                    "are 0 on every version-5 ROM seen",
                    part, at, Hex8{Read8(at)}, first, end - 1);
    }
  }
  return true;
}

}  // namespace

bool Version5HeaderHolds(OpenReport& report) {
  if (Read16(headerVersion) != 5) return true;
  return ResetCodeJumpsToTheEntry(report) &&
         StretchIsZero(report, cardUnusedFirst, cardUnusedEnd, "card") &&
         StretchIsZero(report, storeUnusedFirst, storeUnusedEnd, "store");
}

}  // namespace corvale
