#include "lifecycle/trg_repair.h"

#include <algorithm>

#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// The repair's backward searches never count offset 512, where the store header ends,
// or anything below it.
constexpr std::uint32_t searchFloor = 512;
// The store header's address that the repair points at its fixed place.
constexpr std::uint32_t storeAddress304Target = 520;
// The database directory's chunk is recognised by four 0xFF bytes 12 to 9 bytes before
// its data.
constexpr std::uint32_t markFirst = 12;
constexpr std::uint32_t markLast = 9;
static_assert(markFirst - markLast == 3, "the mark is four bytes");

// The highest offset i with searchFloor < i < RomSize() whose byte is content (neither
// 0x00 nor 0xFF), or 0 when there is none.
std::uint32_t LastContentByte() {
  const auto image = RomImageBytes();
  for (std::uint32_t i = std::min(RomSize(), romImageCapacity); i > searchFloor + 1;) {
    --i;
    if (image[i] != 0x00 && image[i] != 0xFF) return i;
  }
  return 0;
}

// The highest offset q with searchFloor < q < below whose bytes q - 12 .. q - 9 are all
// 0xFF, or 0 when there is none.
std::uint32_t DirectoryMark(std::uint32_t below) {
  const auto image = RomImageBytes();
  for (std::uint32_t q = below; q > searchFloor + 1;) {
    --q;
    if (image[q - markFirst] == 0xFF && image[q - markFirst + 1] == 0xFF &&
        image[q - markFirst + 2] == 0xFF && image[q - markLast] == 0xFF) {
      return q;
    }
  }
  return 0;
}

}  // namespace

TrgRepairOutcome RepairTrgImage() {
  // A TRG card leaves the free chunk's data erased (0xFF) and the three header addresses
  // in a form of its own; rebuild them as the device would see them.
  const std::uint32_t free = FreeChunkOffset();
  const std::uint32_t size = ChunkSize(free);
  if (size > chunkHeaderSize) {
    const std::uint64_t first = std::min<std::uint64_t>(free, romImageCapacity);
    const std::uint64_t last =
        std::min<std::uint64_t>(std::uint64_t{free} + size - chunkHeaderSize, romImageCapacity);
    const auto image = WritableImage(last);
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(first),
              image.begin() + static_cast<std::ptrdiff_t>(last), FillByte());
  }
  Write32(cardAddress4, OffsetToAddress(NextChunk(firstChunkData)));
  Write32(storeAddress304, OffsetToAddress(storeAddress304Target));
  if (const std::uint32_t content = LastContentByte(); content != 0) {
    if (const std::uint32_t mark = DirectoryMark(content); mark != 0) {
      Write32(directoryAddress, OffsetToAddress(mark));
    }
  }
  // A repaired image differs from its file, so it is written at close whatever else
  // happens, even when the checksum still fails.
  SetModified();
  const std::uint16_t checksumAfter = RomChecksum(*Dialogs().ShowChecksumProgress());
  return {checksumAfter == Read16(checksum), checksumAfter};
}

}  // namespace corvale
