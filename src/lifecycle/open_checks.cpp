#include "lifecycle/open_checks.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "lifecycle/file_layer.h"
#include "lifecycle/free_chain_form.h"
#include "lifecycle/refusal.h"
#include "lifecycle/store_shape.h"
#include "lifecycle/trg_repair.h"
#include "lifecycle/user_dialogs.h"
#include "lifecycle/version5_header.h"
#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_layout.h"
#include "rom/os5_store.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// A leading block (the small ROM) is recognised by its length (see leadingBlockMark)
// being a whole number of leadingBlockUnit bytes below leadingBlockLimit.

// The length of the leading block that the card header at offset 0 announces, or 0 when
// it announces none.
std::uint32_t LeadingBlockLength(const RomImage& image) {
  const RomFormat& f = image.Format();
  const std::uint32_t length =
      image.Read32(f.bigRomAddress) - (image.Read32(f.blockListAddress) - leadingBlockMark);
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
std::uint32_t GrownRomSize(const RomImage& image, std::uint32_t size, std::uint32_t leadingBlock) {
  const RomFormat& f = image.Format();
  if (std::uint64_t{leadingBlock} + size <= smallRomChip) return std::max(size, openRomSize);
  const std::uint64_t before = image.Read32(f.bigRomAddress) & (leadingBlockLimit - 1);
  const std::uint64_t chip = std::bit_ceil(before + size);
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(chip - before, size, romImageCapacity));
}

// True when the card header at `start` holds the card signature in the format's order.
bool HoldsSignature(const RomImage& image, const RomFormat& format, std::uint64_t start) {
  const std::uint64_t at = start + format.cardSignature;
  if (at + 4 > image.Bytes().size()) return false;
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = image.Bytes()[static_cast<std::size_t>(at + i)];
    value |= format.byteOrder == ByteOrder::BigEndian ? byte << (24 - 8 * i) : byte << (8 * i);
  }
  return value == cardSignatureValue;
}

// The first of the formats whose card signature the image holds, at its start or behind
// the leading block that the card header at its start announces when read in that
// format (a small ROM need not carry the signature, the ROM behind it does); the first
// format when none does. The image is left in the format chosen.
const RomFormat& FormatOf(RomImage& image, std::span<const RomFormat* const> formats) {
  for (const RomFormat* format : formats) {
    if (HoldsSignature(image, *format, 0)) return *format;
  }
  for (const RomFormat* format : formats) {
    image.SetFormat(*format);
    const std::uint32_t lead = LeadingBlockLength(image);
    if (lead != 0 && HoldsSignature(image, *format, lead)) return *format;
  }
  return *formats.front();
}

// Reads the file into the image, without its leading block.

bool ReadTheFile(Opening& opening) {
  RomImage& image = opening.rom.image;
  OpenReport& report = opening.report;
  const std::string& path = opening.path;
  std::optional<InputFile> file;
  if (IsExistingFile(path)) file = InputFile::Open(path);
  if (!file) return Refuse(report, OpenCheck::CannotOpen, "cannot open {} for reading", path);

  // The image holds the ROM without its leading block; a file longer than the image and
  // the longest leading block together cannot be accepted.
  std::uint64_t length = file->Length();
  report.fileLength = length;
  const auto refuseLength = [&](const char* asRead) {
    image.Clear();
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
  std::size_t got = file->Read(image.Writable(first).data(), first);
  // A NOR image begins with the ARM boot stub, not a card header: nothing in front of it
  // is dropped.
  opening.nor = os5::IsNorImage(image.Bytes().first(got));
  image.SetFormat(FormatOf(image, opening.formats));
  if (!opening.nor && got >= image.Format().romSize + 4 && LeadingBlockLength(image) < got) {
    report.leadingBlockLength = LeadingBlockLength(image);
  }
  const std::uint32_t lead = report.leadingBlockLength;
  if (got == first && lengthOutside(length)) return refuseLength("");
  if (lead != 0) {
    // The fill byte is taken before anything moves, from the leading block's own
    // manufacturer text.
    const auto block = image.Bytes().first(lead);
    opening.rom.leadingBlock.assign(block.begin(), block.end());
    MoveBlock(image, lead, 0, static_cast<std::uint32_t>(got), FillByte(image));
    report.leadingBlockDropped = true;
    if (got == first && length > first) {
      got += file->Read(image.Writable(length - lead).data() + (first - lead),
                        static_cast<std::size_t>(length - first));
    }
  }
  if (got != length) {
    length = got;
    report.fileLength = length;
    if (lengthOutside(length)) return refuseLength(" as read");
  }
  opening.heldBytes = static_cast<std::uint32_t>(length - lead);
  return true;
}

bool FileLoads(Opening& opening) {
  RomImage& image = opening.rom.image;
  try {
    return ReadTheFile(opening);
  } catch (const std::system_error& error) {
    // An input/output error of the system is no verdict on the file's contents: nothing
    // of it is kept, and the diagnosis says the file could not be read.
    image.Clear();
    opening.rom.leadingBlock.clear();
    return Refuse(opening.report, OpenCheck::ReadError, "cannot read {}: {}",
                  FileNameOf(opening.path), error.code().message());
  }
}

// A Palm OS 5 NOR image keeps the layout of those images (os5_store.h); once it does, it
// is put in the form it is edited in, and the rules below, which are those of the Palm OS
// 3 and 4 layout, do not apply to it.
bool NorLayoutHolds(Opening& opening) {
  RomImage& image = opening.rom.image;
  if (!opening.nor) {
    // A card header in this format's byte order is a Palm OS 3 or 4 ROM's, for the rules
    // below; without one, a NOR image's card header elsewhere is named for what it is.
    if (image.Read32(image.Format().cardSignature) == cardSignatureValue) return true;
    const std::optional<std::uint32_t> at =
        os5::CardHeaderElsewhere(image.Bytes().first(opening.heldBytes));
    if (!at) return true;
    return Refuse(opening.report, OpenCheck::NorLayout,
                  "a Palm OS 5 card header (version 6) at {:#x}, not at {:#x} where a NOR image "
                  "holds it",
                  *at, os5::cardHeaderStart);
  }
  // The rules read the image in the NOR's format; a refused image keeps the one it had.
  const RomFormat& before = image.Format();
  image.SetFormat(palmOs5Format);
  const std::string detail = os5::RefusalDetail(image, opening.heldBytes);
  if (!detail.empty()) {
    image.SetFormat(before);
    return Refuse(opening.report, OpenCheck::NorLayout, "a Palm OS 5 NOR image: {}", detail);
  }
  image.SetNor(true);
  os5::ToEditForm(image);
  // The card header's ROM size, from the card header to the NOR's end: the image holds
  // the bytes before it as well, and never grows.
  opening.report.romSizeAsOpened = image.Read32(image.Format().romSize);
  return true;
}

bool HeaderVersionKnown(Opening& opening) {
  RomImage& image = opening.rom.image;
  const RomFormat& f = image.Format();
  const std::uint32_t version = image.Read16(f.headerVersion);
  if (version != 3 && version != 4 && version != 5) {
    return Refuse(opening.report, OpenCheck::HeaderVersion, "header version {}, not 3, 4 or 5",
                  version);
  }
  return true;
}

bool RomSizeHolds(Opening& opening) {
  RomImage& image = opening.rom.image;
  OpenReport& report = opening.report;
  const std::uint32_t size = image.RomSize();
  report.romSizeAsOpened = size;
  // Opening reads the heap header and the chunk header of the heap's first chunk, which
  // ends where that chunk's data begins.
  const std::uint32_t smallestRomSize = image.Format().firstChunkData;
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
  const std::uint32_t bytes = opening.heldBytes;
  const std::uint32_t lead = report.leadingBlockLength;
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
  return true;
}

// Card addresses are compared in their low 24 bits. A ROM that fits in 2 MB is refused
// when those of the ROM base plus the grown ROM's end marker pass 16 MB: no such device
// maps its ROM so close to the top. A larger ROM fills its chip, and the m515's chip ends
// at 16 MB in them, with the end marker 4 bytes past: the addresses there begin again at
// 0, and AddressToOffset counts them on from the base.
bool RomBaseLeavesRoom(Opening& opening) {
  RomImage& image = opening.rom.image;
  const RomFormat& f = image.Format();
  const std::uint32_t size = image.RomSize();
  const std::uint32_t lead = opening.report.leadingBlockLength;
  opening.grownSize = GrownRomSize(image, size, lead);
  const std::uint64_t grownEnd = f.EndMarkerOf(std::uint64_t{opening.grownSize});
  const std::uint32_t base = image.Read32(f.bigRomAddress) & 0xFFFFFFu;
  if (std::uint64_t{lead} + size <= smallRomChip && base + grownEnd > 0xFFFFFFu) {
    return Refuse(opening.report, OpenCheck::RomBaseTooHigh,
                  "ROM base address {}: card addresses wrap at 16 MB before offset {}, the end "
                  "of the ROM once grown",
                  Hex32{image.Read32(f.bigRomAddress)}, grownEnd);
  }
  return true;
}

// Every later step (the TRG repair's fill, the growth, the free space shown and used by
// imports) takes the free chunk's extent from its size.
bool FreeChunkInsideHeap(Opening& opening) {
  RomImage& image = opening.rom.image;
  const RomFormat& f = image.Format();
  if (!ChunkInsideHeap(image, FreeChunkOffset(image))) {
    return Refuse(opening.report, OpenCheck::FreeChunkOutside,
                  "free chunk at offset {} with chunk size {} does not lie inside the heap ({} "
                  "to the ROM size {})",
                  FreeChunkOffset(image), ChunkSize(image, FreeChunkOffset(image)),
                  f.firstChunkData, image.RomSize());
  }
  return true;
}

bool ChecksumMatches(Opening& opening) {
  RomImage& image = opening.rom.image;
  const RomFormat& f = image.Format();
  OpenReport& report = opening.report;
  const std::uint32_t stored = image.Read16(f.checksumField);
  const std::uint32_t computed = RomChecksum(image, *Dialogs().ShowChecksumProgress());
  report.storedChecksum = static_cast<std::uint16_t>(stored);
  report.computedChecksum = static_cast<std::uint16_t>(computed);
  if (computed != stored) {
    if (!IsTrgRom(image)) {
      return Refuse(report, OpenCheck::Checksum, "stored checksum {}, computed {}; not a TRG ROM",
                    Hex16{stored}, Hex16{computed});
    }
    const TrgRepairOutcome repair = RepairTrgImage(image);
    // A repaired image differs from its file, so it is written at close whatever else
    // happens, even when the checksum still fails.
    opening.rom.modified = true;
    if (!repair.checksumMatches) {
      return Refuse(report, OpenCheck::TrgRepair,
                    "TRG ROM: stored checksum {}, computed {} before the repair and {} after it",
                    Hex16{stored}, Hex16{computed}, Hex16{repair.checksumAfter});
    }
    report.trgRepaired = true;
  }
  return true;
}

constexpr OpenRefusal NotARom(OpenCheck check) { return {check, RefusalMessage::NotARom}; }
constexpr OpenRefusal Damaged(OpenCheck check) { return {check, RefusalMessage::Damaged}; }
constexpr OpenRefusal Unreadable(OpenCheck check) { return {check, RefusalMessage::Unreadable}; }

// The rules in the order they run. A rule may rely on every rule above it: the ROM size
// on the file that loaded, the free chunk's on the ROM size, the store's on the free
// chain's open form. To add one: write its function (taking the Opening, ending with
// `return Refuse(...)` where it refuses), put its row where what it reads has been
// checked, give each refusal it makes its message, and put its line in the README.
constexpr OpenRule rules[] = {
    {"File",
     "it opens and reads, and holds 33281 to 8388608 bytes once the leading block that a card "
     "header at its start announces (the small ROM, a whole number of 32768 bytes below 1 MB) "
     "is dropped.",
     FileLoads,
     {NotARom(OpenCheck::CannotOpen), NotARom(OpenCheck::Length),
      Unreadable(OpenCheck::ReadError)}},
    {"Palm OS 5 layout",
     "a file whose card header at 0x20000 is version 6 (the NOR image of a Palm OS 5 handheld) "
     "is 8388608 bytes long and laid out as those images are: the card and store headers, the "
     "heap list, chunks that tile the heap in multiples of 8 bytes, the free list, the directory "
     "as the heap's last chunk sorted by type, creator and name, every reference designating "
     "chunk data, and the branch and header fields of the boot code. The rules below do not "
     "apply to it. A file without a Palm OS 3 or 4 card header that holds a version-6 one at "
     "its start or at another multiple of 64 KiB (the big ROM cut out of its NOR, a NOR with "
     "bytes in front) is refused naming where that header lies.",
     NorLayoutHolds,
     {NotARom(OpenCheck::NorLayout)}},
    {"Header version", "3, 4 or 5.", HeaderVersionKnown, {Damaged(OpenCheck::HeaderVersion)}},
    {"ROM size",
     "large enough for the heap header (554 bytes), a whole number of 2-byte words, and no "
     "larger than what the file holds.",
     RomSizeHolds,
     {NotARom(OpenCheck::RomSizeTooSmall), NotARom(OpenCheck::OddRomSize),
      Damaged(OpenCheck::ShorterThanRomSize)}},
    {"ROM base",
     "for a ROM that fits in 2 MB with its leading block, not so close to 16 MB that card "
     "addresses, which compare in their low 24 bits, would wrap before the end of the ROM once "
     "grown.",
     RomBaseLeavesRoom,
     {NotARom(OpenCheck::RomBaseTooHigh)}},
    {"Free chunk",
     "the chunk that freeChunkWords designates lies inside the heap.",
     FreeChunkInsideHeap,
     {NotARom(OpenCheck::FreeChunkOutside)}},
    {"Checksum",
     "the stored CRC-16 checksum is the one computed over the ROM; for a TRG ROM, once its "
     "damaged header is repaired.",
     ChecksumMatches,
     {Damaged(OpenCheck::Checksum), Damaged(OpenCheck::TrgRepair)}},
    {"Version-5 header",
     "the reset code that offset 4 designates lies inside the ROM and begins with a jmp to the "
     "entry at offset 0; the header bytes unused on every such ROM (174 to 255, 354 to 503) "
     "are 0.",
     [](Opening& opening) { return Version5HeaderHolds(opening.rom.image, opening.report); },
     {NotARom(OpenCheck::Version5Header)}},
    {"Free chain",
     "every link leads to a chunk inside the ROM whose owner byte is 0, and forward, past the "
     "end of the chunk that holds it: not into that chunk's own data, and not, by wrapping at "
     "16 MB, back into the free chunk or anywhere before.",
     [](Opening& opening) { return FreeChainToOpenForm(opening.rom.image, opening.report); },
     {Damaged(OpenCheck::FreeChain), NotARom(OpenCheck::FreeChainBackward)}},
    {"Directory",
     "a chunk inside the heap that holds its count's entries; no entry holds 0; the record "
     "lists of all its databases together are no longer than the ROM.",
     [](Opening& opening) { return DirectoryHolds(opening.rom.image, opening.report); },
     {NotARom(OpenCheck::StoreShape)}},
    {"Database headers",
     "each a chunk inside the heap that holds its whole record list.",
     [](Opening& opening) { return HeadersHold(opening.rom.image, opening.report); },
     {NotARom(OpenCheck::StoreShape)}},
    {"Chunks",
     "every chunk of the free chain and every record, AppInfo and SortInfo chunk lies inside "
     "the heap; header, record, AppInfo and SortInfo chunks have even sizes; and no two of the "
     "directory, the free chunk, the chain chunks, the headers, the records and the AppInfo and "
     "SortInfo blocks overlap.",
     [](Opening& opening) { return ChunksApart(opening.rom.image, opening.report); },
     {NotARom(OpenCheck::StoreShape)}},
    {"Header addresses",
     "no header address or offset designates the free chunk's data past its first byte, nor "
     "the stretch past the ROM's end that the growth at opening fills.",
     [](Opening& opening) {
       return NoHeaderAddressPastTheEnd(opening.rom.image, opening.report, opening.grownSize);
     },
     {NotARom(OpenCheck::StoreShape)}},
};

}  // namespace

std::span<const OpenRule> OpenRules() { return rules; }

RefusalMessage MessageOf(OpenCheck check) {
  for (const OpenRule& rule : rules) {
    for (const OpenRefusal& refusal : rule.refusals) {
      if (refusal.check == check && check != OpenCheck::Accepted) return refusal.message;
    }
  }
  return RefusalMessage::Damaged;
}

}  // namespace corvale
