#include "lifecycle/open_rom.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "lifecycle/file_layer.h"
#include "lifecycle/free_chain_form.h"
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
// The accepted file lengths, shortestRomFile to romImageCapacity, as the details show them.
const std::string acceptedLengths =
    std::to_string(shortestRomFile) + ".." + std::to_string(romImageCapacity);
// Opening reads the heap header and the chunk header of the heap's first chunk, which
// ends where that chunk's data begins.
constexpr std::uint32_t smallestRomSize = firstChunkData;

OpenReport report;

bool Refuse(OpenCheck check, std::string detail) {
  return RecordRefusal(report, check, std::move(detail));
}

bool OpenRomFile() {
  const std::string& path = RomPath();
  std::optional<InputFile> file;
  if (IsExistingFile(path)) file = InputFile::Open(path);
  if (!file) return Refuse(OpenCheck::CannotOpen, "cannot open " + path + " for reading");

  std::uint64_t length = file->Length();
  report.fileLength = length;
  const auto lengthOutside = [](std::uint64_t value) {
    return value < shortestRomFile || value > romImageCapacity;
  };
  if (lengthOutside(length)) {
    return Refuse(OpenCheck::Length,
                  "file length " + std::to_string(length) + " bytes, outside " + acceptedLengths);
  }
  // One read of the whole file. A file that shrank since its length was taken is judged
  // by what was read.
  const std::size_t got = file->Read(RomImage().data(), static_cast<std::size_t>(length));
  if (got != length) {
    length = got;
    report.fileLength = length;
    if (lengthOutside(length)) {
      ClearRomImage();
      return Refuse(OpenCheck::Length, "file length " + std::to_string(length) +
                                           " bytes as read, outside " + acceptedLengths);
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
    return Refuse(OpenCheck::HeaderVersion,
                  "header version " + std::to_string(version) + ", not 3 or 4");
  }
  const std::uint32_t size = RomSize();
  report.romSizeAsOpened = size;
  if (size < smallestRomSize) {
    return Refuse(OpenCheck::RomSizeTooSmall,
                  "ROM size " + std::to_string(size) + ", too small to hold the heap header (" +
                      std::to_string(smallestRomSize) + " bytes at least)");
  }
  // A ROM is a whole number of 16-bit words. An odd size would have the growth move
  // everything above the free chunk by an odd distance, and the links of the free chain,
  // counted in 2-byte units, could no longer reach the chain chunks there once saved.
  if (size % 2 != 0) {
    return Refuse(OpenCheck::OddRomSize,
                  "ROM size " + std::to_string(size) + ", an odd number of bytes");
  }
  if (bytes < size) {
    return Refuse(
        OpenCheck::ShorterThanRomSize,
        "file holds " + std::to_string(bytes) + " bytes" +
            (report.leadingBlockDropped
                 ? " after the " + std::to_string(leadingBlockLength) + "-byte leading block"
                 : "") +
            ", fewer than the ROM size " + std::to_string(size));
  }
  // Card addresses are compared in their low 24 bits. When those of the ROM base plus the
  // grown ROM's end marker pass 16 MB, the addresses of the grown free space, and of all
  // that an import puts there, wrap to below the base, where every range test takes them
  // for beyond the image: saving would then write the free chain's link as a distance of
  // nearly 4 GB. No device maps its ROM so close to the top.
  const std::uint64_t grownEnd = EndMarkerOf(std::uint64_t{std::max(size, openRomSize)});
  const std::uint32_t base = Read32(romBase) & 0xFFFFFFu;
  if (base + grownEnd > 0xFFFFFFu) {
    return Refuse(OpenCheck::RomBaseTooHigh, "ROM base address " + Hex32(Read32(romBase)) +
                                                 ": card addresses wrap at 16 MB " +
                                                 "before offset " + std::to_string(grownEnd) +
                                                 ", the end of the ROM once grown");
  }
  // The free chunk must lie inside the heap: every later step (the TRG repair's fill, the
  // growth, the free space shown and used by imports) takes its extent from its size.
  if (!ChunkInsideHeap(FreeChunkOffset())) {
    return Refuse(OpenCheck::FreeChunkOutside,
                  "free chunk at offset " + std::to_string(FreeChunkOffset()) +
                      " with chunk size " + std::to_string(ChunkSize(FreeChunkOffset())) +
                      " does not lie inside the heap (" + std::to_string(firstChunkData) +
                      " to the ROM size " + std::to_string(size) + ")");
  }

  const std::uint32_t stored = Read16(checksum);
  const std::uint32_t computed = Dialogs().ChecksumWithProgress();
  if (computed != stored) {
    if (!IsTrgRom()) {
      return Refuse(OpenCheck::Checksum, "stored checksum " + Hex16(stored) + ", computed " +
                                             Hex16(computed) + "; not a TRG ROM");
    }
    std::uint16_t repaired = 0;
    if (!RepairTrgImage(repaired)) {
      return Refuse(OpenCheck::TrgRepair,
                    "TRG ROM: stored checksum " + Hex16(stored) + ", computed " + Hex16(computed) +
                        " before the repair and " + Hex16(repaired) + " after it");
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

std::string Hex16(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

bool RecordRefusal(OpenReport& into, OpenCheck check, std::string detail) {
  into.refusedBy = check;
  into.detail = std::move(detail);
  return false;
}

bool OpenRom() {
  report = OpenReport{};
  ClearRomImage();
  try {
    return OpenRomFile();
  } catch (const std::system_error& error) {
    // An input/output error of the system is no verdict on the file's contents: nothing
    // of it is kept, and the diagnosis says the file could not be read.
    ClearRomImage();
    return Refuse(OpenCheck::ReadError,
                  "cannot read " + FileNameOf(RomPath()) + ": " + error.code().message());
  }
}

const OpenReport& LastOpenReport() { return report; }

}  // namespace corvale
