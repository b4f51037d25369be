#include "lifecycle/open_rom.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <system_error>

#include "lifecycle/file_layer.h"
#include "lifecycle/free_chain_form.h"
#include "lifecycle/refusal.h"
#include "lifecycle/session.h"
#include "lifecycle/store_shape.h"
#include "lifecycle/trg_repair.h"
#include "lifecycle/user_dialogs.h"
#include "lifecycle/version5_header.h"
#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// A leading block (the small ROM) is recognised by its length (see leadingBlockMark)
// being a whole number of leadingBlockUnit bytes below leadingBlockLimit.
// Opening reads the heap header and the chunk header of the heap's first chunk, which
// ends where that chunk's data begins.
constexpr std::uint32_t smallestRomSize = firstChunkData;

// The report of the last opening; OpenRom passes it down to every check.
OpenReport lastReport;

// The length of the leading block that the card header at offset 0 announces, or 0 when
// it announces none.
std::uint32_t LeadingBlockLength() {
  const std::uint32_t length = Read32(romBase) - (Read32(cardValue88) - leadingBlockMark);
  const bool leading = length != 0 && length < leadingBlockLimit && length % leadingBlockUnit == 0;
  return leading ? length : 0;
}

// The ROM size that opening grows a ROM of `size` bytes to. A ROM that fits in
// smallRomChip bytes with its leading block grows to openRomSize bytes. A larger one
// fills its ROM chip: the chip holds, before the big ROM, the S bytes from the start of
// the ROM card, the low 20 bits of the ROM base, and is a power of two. S is the same
// whether or not the file still holds the small ROM, so that a saved and reopened ROM
// grows as far as the original (4128768 bytes on the m515, whose chip of 4 MB holds a
// 64 KB small ROM; growing by the leading block's length would give 4194304 once the
// file no longer has it).
std::uint32_t GrownRomSize(std::uint32_t size, std::uint32_t leadingBlock) {
  if (std::uint64_t{leadingBlock} + size <= smallRomChip) return std::max(size, openRomSize);
  const std::uint64_t before = Read32(romBase) & (leadingBlockLimit - 1);
  const std::uint64_t chip = std::bit_ceil(before + size);
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(chip - before, size, romImageCapacity));
}

bool OpenRomFile(OpenReport& report) {
  const std::string& path = RomPath();
  std::optional<InputFile> file;
  if (IsExistingFile(path)) file = InputFile::Open(path);
  if (!file) return Refuse(report, OpenCheck::CannotOpen, "cannot open {} for reading", path);

  // The image holds the ROM without its leading block; a file longer than the image and
  // the longest leading block together cannot be accepted.
  std::uint64_t length = file->Length();
  report.fileLength = length;
  const auto refuseLength = [&](const char* asRead) {
    ClearRomImage();
    if (report.leadingBlockLength != 0) {
      return Refuse(report, OpenCheck::Length,
                    "file length {} bytes{}, outside {}..{} after its {}-byte leading block",
                    length, asRead, shortestRomFile, romImageCapacity, report.leadingBlockLength);
    }
    return Refuse(report, OpenCheck::Length, "file length {} bytes{}, outside {}..{}", length,
                  asRead, shortestRomFile, romImageCapacity);
  };
  const auto lengthOutside = [&](std::uint64_t value) {
    return value < shortestRomFile ||
           value > std::uint64_t{romImageCapacity} + report.leadingBlockLength;
  };
  if (length < shortestRomFile || length > std::uint64_t{romImageCapacity} + leadingBlockLimit) {
    return refuseLength("");
  }
  // One read of as much as the image holds; then, once the leading block is known, of
  // the rest. A file that shrank since its length was taken is judged by what was read.
  const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(length, romImageCapacity));
  std::size_t got = file->Read(WritableImage(first).data(), first);
  if (got >= romSize + 4 && LeadingBlockLength() < got) {
    report.leadingBlockLength = LeadingBlockLength();
  }
  const std::uint32_t lead = report.leadingBlockLength;
  if (got == first && lengthOutside(length)) return refuseLength("");
  if (lead != 0) {
    // The fill byte is taken before anything moves, from the leading block's own
    // manufacturer text.
    MoveBlock(lead, 0, static_cast<std::uint32_t>(got));
    report.leadingBlockDropped = true;
    if (got == first && length > first) {
      got += file->Read(WritableImage(length - lead).data() + (first - lead),
                        static_cast<std::size_t>(length - first));
    }
  }
  if (got != length) {
    length = got;
    report.fileLength = length;
    if (lengthOutside(length)) return refuseLength(" as read");
  }
  const auto bytes = static_cast<std::uint32_t>(length - lead);

  const std::uint32_t version = Read16(headerVersion);
  if (version != 3 && version != 4 && version != 5) {
    return Refuse(report, OpenCheck::HeaderVersion, "header version {}, not 3, 4 or 5", version);
  }
  const std::uint32_t size = RomSize();
  report.romSizeAsOpened = size;
  if (size < smallestRomSize) {
    return Refuse(report, OpenCheck::RomSizeTooSmall,
                  "ROM size {}, too small to hold the heap header ({} bytes at least)", size,
                  smallestRomSize);
  }
  // A ROM is a whole number of 16-bit words. An odd size would have the growth move
  // everything above the free chunk by an odd distance, and the links of the free chain,
  // counted in 2-byte units, could no longer reach the chain chunks there once saved.
  if (size % 2 != 0) {
    return Refuse(report, OpenCheck::OddRomSize, "ROM size {}, an odd number of bytes", size);
  }
  if (bytes < size) {
    if (report.leadingBlockDropped) {
      return Refuse(report, OpenCheck::ShorterThanRomSize,
                    "file holds {} bytes after the {}-byte leading block, fewer than the ROM "
                    "size {}",
                    bytes, lead, size);
    }
    return Refuse(report, OpenCheck::ShorterThanRomSize,
                  "file holds {} bytes, fewer than the ROM size {}", bytes, size);
  }
  // Card addresses are compared in their low 24 bits. A ROM that fits in 2 MB is refused,
  // as it always was, when those of the ROM base plus the grown ROM's end marker pass
  // 16 MB: no such device maps its ROM so close to the top. A larger ROM fills its chip,
  // and the m515's chip ends at 16 MB in them, with the end marker 4 bytes past: the
  // addresses there begin again at 0, and AddressToOffset counts them on from the base.
  const std::uint32_t grownSize = GrownRomSize(size, lead);
  const std::uint64_t grownEnd = EndMarkerOf(std::uint64_t{grownSize});
  const std::uint32_t base = Read32(romBase) & 0xFFFFFFu;
  if (std::uint64_t{lead} + size <= smallRomChip && base + grownEnd > 0xFFFFFFu) {
    return Refuse(report, OpenCheck::RomBaseTooHigh,
                  "ROM base address {}: card addresses wrap at 16 MB before offset {}, the end "
                  "of the ROM once grown",
                  Hex32{Read32(romBase)}, grownEnd);
  }
  // The free chunk must lie inside the heap: every later step (the TRG repair's fill, the
  // growth, the free space shown and used by imports) takes its extent from its size.
  if (!ChunkInsideHeap(FreeChunkOffset())) {
    return Refuse(report, OpenCheck::FreeChunkOutside,
                  "free chunk at offset {} with chunk size {} does not lie inside the heap ({} "
                  "to the ROM size {})",
                  FreeChunkOffset(), ChunkSize(FreeChunkOffset()), firstChunkData, size);
  }

  const std::uint32_t stored = Read16(checksum);
  const std::uint32_t computed = Dialogs().ChecksumWithProgress();
  if (computed != stored) {
    if (!IsTrgRom()) {
      return Refuse(report, OpenCheck::Checksum, "stored checksum {}, computed {}; not a TRG ROM",
                    Hex16{stored}, Hex16{computed});
    }
    const TrgRepairOutcome repair = RepairTrgImage();
    if (!repair.checksumMatches) {
      return Refuse(report, OpenCheck::TrgRepair,
                    "TRG ROM: stored checksum {}, computed {} before the repair and {} after it",
                    Hex16{stored}, Hex16{computed}, Hex16{repair.checksumAfter});
    }
    report.trgRepaired = true;
  }

  if (!Version5HeaderHolds(report)) return false;
  if (!FreeChainToOpenForm(report)) return false;
  if (!StoreShapeHolds(report, grownSize)) return false;

  if (size < grownSize) {
    ResizeFreeSpace(static_cast<std::int32_t>(grownSize - size));
    report.grown = true;
  }
  return true;
}

}  // namespace

bool OpenRom() {
  lastReport = OpenReport{};
  ClearRomImage();
  try {
    return OpenRomFile(lastReport);
  } catch (const std::system_error& error) {
    // An input/output error of the system is no verdict on the file's contents: nothing
    // of it is kept, and the diagnosis says the file could not be read.
    ClearRomImage();
    return Refuse(lastReport, OpenCheck::ReadError, "cannot read {}: {}", FileNameOf(RomPath()),
                  error.code().message());
  }
}

const OpenReport& LastOpenReport() { return lastReport; }

}  // namespace corvale
