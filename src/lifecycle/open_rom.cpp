#include "lifecycle/open_rom.h"

#include <algorithm>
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
#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// A leading block in front of the card is recognised by romBase - (cardValue88 - 512)
// being exactly its length.
constexpr std::uint32_t leadingBlockMark = 512;
// Opening reads the heap header and the chunk header of the heap's first chunk, which
// ends where that chunk's data begins.
constexpr std::uint32_t smallestRomSize = firstChunkData;

// The report of the last opening; OpenRom passes it down to every check.
OpenReport lastReport;

bool OpenRomFile(OpenReport& report) {
  const std::string& path = RomPath();
  std::optional<InputFile> file;
  if (IsExistingFile(path)) file = InputFile::Open(path);
  if (!file) return Refuse(report, OpenCheck::CannotOpen, "cannot open {} for reading", path);

  std::uint64_t length = file->Length();
  report.fileLength = length;
  const auto lengthOutside = [](std::uint64_t value) {
    return value < shortestRomFile || value > romImageCapacity;
  };
  if (lengthOutside(length)) {
    return Refuse(report, OpenCheck::Length, "file length {} bytes, outside {}..{}", length,
                  shortestRomFile, romImageCapacity);
  }
  // One read of the whole file. A file that shrank since its length was taken is judged
  // by what was read.
  const std::size_t got = file->Read(RomImage().data(), static_cast<std::size_t>(length));
  if (got != length) {
    length = got;
    report.fileLength = length;
    if (lengthOutside(length)) {
      ClearRomImage();
      return Refuse(report, OpenCheck::Length, "file length {} bytes as read, outside {}..{}",
                    length, shortestRomFile, romImageCapacity);
    }
  }
  auto bytes = static_cast<std::uint32_t>(length);

  if (Read32(romBase) - (Read32(cardValue88) - leadingBlockMark) == leadingBlockLength) {
    // The fill byte is taken before anything moves, from the leading block's own
    // manufacturer text.
    MoveBlock(leadingBlockLength, 0, bytes);
    bytes -= leadingBlockLength;
    report.leadingBlockDropped = true;
  }

  const std::uint32_t version = Read16(headerVersion);
  if (version != 3 && version != 4) {
    return Refuse(report, OpenCheck::HeaderVersion, "header version {}, not 3 or 4", version);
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
                    bytes, leadingBlockLength, size);
    }
    return Refuse(report, OpenCheck::ShorterThanRomSize,
                  "file holds {} bytes, fewer than the ROM size {}", bytes, size);
  }
  // Card addresses are compared in their low 24 bits. When those of the ROM base plus the
  // grown ROM's end marker pass 16 MB, the addresses of the grown free space, and of all
  // that an import puts there, wrap to below the base, where every range test takes them
  // for beyond the image: saving would then write the free chain's link as a distance of
  // nearly 4 GB. No device maps its ROM so close to the top.
  const std::uint64_t grownEnd = EndMarkerOf(std::uint64_t{std::max(size, openRomSize)});
  const std::uint32_t base = Read32(romBase) & 0xFFFFFFu;
  if (base + grownEnd > 0xFFFFFFu) {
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

  if (!FreeChainToOpenForm(report)) return false;
  if (!StoreShapeHolds(report, std::max(size, openRomSize))) return false;

  if (size < openRomSize) {
    ResizeFreeSpace(static_cast<std::int32_t>(openRomSize - size));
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
