#include "lifecycle/trg_repair.h"

#include <algorithm>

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

// The highest offset i with searchFloor < i < the ROM size whose byte is content (neither
// 0x00 nor 0xFF), or 0 when there is none.
std::uint32_t LastContentByte(const RomImage& image) {
  const auto bytes = image.Bytes();
  for (std::uint32_t i = std::min(image.RomSize(), romImageCapacity); i > searchFloor + 1;) {
    --i;
    if (bytes[i] != 0x00 && bytes[i] != 0xFF) return i;
  }
  return 0;
}

// The highest offset q with searchFloor < q < below whose bytes q - 12 .. q - 9 are all
// 0xFF, or 0 when there is none.
std::uint32_t DirectoryMark(const RomImage& image, std::uint32_t below) {
  const auto bytes = image.Bytes();
  for (std::uint32_t q = below; q > searchFloor + 1;) {
    --q;
    if (bytes[q - markFirst] == 0xFF && bytes[q - markFirst + 1] == 0xFF &&
        bytes[q - markFirst + 2] == 0xFF && bytes[q - markLast] == 0xFF) {
      return q;
    }
  }
  return 0;
}

}  // namespace

TrgRepairOutcome RepairTrgImage(RomImage& image) {
  const RomFormat& f = image.Format();
  // A TRG card leaves the free chunk's data erased (0xFF) and the three header addresses
  // in a form of its own; rebuild them as the device would see them.
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t size = ChunkSize(image, free);
  if (size > f.chunkHeaderSize) {
    const std::uint64_t first = std::min<std::uint64_t>(free, romImageCapacity);
    const std::uint64_t last =
        std::min<std::uint64_t>(std::uint64_t{free} + size - f.chunkHeaderSize, romImageCapacity);
    const std::uint8_t fill = FillByte(image);
    const auto bytes = image.Writable(last);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(first),
              bytes.begin() + static_cast<std::ptrdiff_t>(last), fill);
  }
  image.Write32(f.resetCodeAddress, image.OffsetToAddress(NextChunk(image, f.firstChunkData)));
  image.Write32(f.heapListAddress, image.OffsetToAddress(storeAddress304Target));
  if (const std::uint32_t content = LastContentByte(image); content != 0) {
    if (const std::uint32_t mark = DirectoryMark(image, content); mark != 0) {
      image.Write32(f.directoryAddress, image.OffsetToAddress(mark));
    }
  }
  const std::uint16_t checksumAfter = RomChecksum(image, *Dialogs().ShowChecksumProgress());
  return {checksumAfter == image.Read16(f.checksumField), checksumAfter};
}

}  // namespace corvale
