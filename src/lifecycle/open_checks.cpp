#include "lifecycle/open_checks.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "lifecycle/file_layer.h"
#include "lifecycle/free_chain_form.h"
#include "lifecycle/refusal.h"
#include "lifecycle/store_shape.h"
#include "lifecycle/trg_repair.h"
#include "lifecycle/user_dialogs.h"
#include "lifecycle/version5_header.h"
#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/directory.h"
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

// A Palm OS 5 NOR image keeps the fixed places of those images: everything before the
// heap is the handheld's own (the boot stub, the small ROM, the parameters, the headers,
// the block list and the heap list) and no edit moves it, so each field there that
// designates another must hold what the layout puts there. From here on the rules read
// the image in the NOR's format.
bool NorPlacesHold(Opening& opening) {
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
  image.SetFormat(palmOs5Format);
  const RomFormat& f = image.Format();
  // The card header's ROM size, from the card header to the NOR's end: the image holds
  // the bytes before it as well, and never grows.
  opening.report.romSizeAsOpened = image.Read32(f.romSize);
  if (opening.heldBytes != f.fixedImageLength) {
    return Refuse(opening.report, OpenCheck::NorLayout, "a Palm OS 5 NOR image of {} bytes, not {}",
                  opening.heldBytes, f.fixedImageLength);
  }
  const std::uint32_t card = f.cardHeaderOffset;
  const struct {
    const char* what;
    std::uint32_t field;
    std::uint32_t wanted;
  } places[] = {
      {"the card header's block list address", f.blockListAddress,
       os5::cardAddressBase + os5::blockListStart},
      {"the card header's big ROM address", f.bigRomAddress, os5::cardAddressBase + card},
      {"the card header's ROM size", f.romSize, f.fixedImageLength - card},
      {"the store header's signature", f.cardUnusedEnd + os5::storeSignature,
       os5::storeSignatureValue},
      {"the store header's heap list address", f.heapListAddress,
       os5::cardAddressBase + os5::heapListStart},
  };
  for (const auto& place : places) {
    if (image.Read32(place.field) != place.wanted) {
      return Refuse(opening.report, OpenCheck::NorLayout,
                    "a Palm OS 5 NOR image: {} at {:#x} holds {:#x}, not {:#x}", place.what,
                    place.field, image.Read32(place.field), place.wanted);
    }
  }
  return true;
}

// The system finds the store's heap through the heap list: one heap, the ROM's.
bool NorHeapListHolds(Opening& opening) {
  if (!opening.nor) return true;
  const RomImage& image = opening.rom.image;
  // Its address after the count, aligned or not: the system reads only the count and the
  // address.
  const std::uint32_t heap = os5::cardAddressBase + image.Format().heapStart;
  const std::uint32_t list = os5::heapListStart;
  if (image.Read16(list) != 1 ||
      (image.Read32(list + 4) != heap && image.Read32(list + 2) != heap)) {
    return Refuse(opening.report, OpenCheck::NorLayout,
                  "a Palm OS 5 NOR image: the heap list at {:#x} does not hold the one heap at "
                  "{:#x}: its count is {}",
                  list, heap, image.Read16(list));
  }
  return true;
}

// The heap runs to the NOR's end, where its terminator lies: nothing maps ROM past it.
bool NorHeapSizeHolds(Opening& opening) {
  if (!opening.nor) return true;
  const RomImage& image = opening.rom.image;
  const RomFormat& f = image.Format();
  const std::uint32_t wanted = f.fixedImageLength - f.heapStart;
  if (image.Read32(f.heapSize) != wanted) {
    return Refuse(opening.report, OpenCheck::NorLayout,
                  "a Palm OS 5 NOR image: the heap's size at {:#x} holds {:#x}, not {:#x}",
                  f.heapSize, image.Read32(f.heapSize), wanted);
  }
  return true;
}

// A NOR image's directory is sorted as the system builds its caches from it.
bool NorDirectorySorted(Opening& opening) {
  if (!opening.nor) return true;
  const RomImage& image = opening.rom.image;
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 2; position <= count; ++position) {
    const std::uint32_t before = DatabaseHeaderOffset(image, position - 1);
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    if (!DirectoryOrderHolds(image, before, header)) {
      return Refuse(opening.report, OpenCheck::NorLayout,
                    "a Palm OS 5 NOR image: the directory is not sorted by type, creator and "
                    "name: database {} (\"{}\") does not sort after \"{}\"",
                    position, ReadName(image, header), ReadName(image, before));
    }
  }
  return true;
}

// The reset starts the DAL's boot code, the heap's first chunk, through the branch the
// card header begins with.
bool NorBootBranchHolds(Opening& opening) {
  if (!opening.nor) return true;
  const RomImage& image = opening.rom.image;
  const RomFormat& f = image.Format();
  const std::uint32_t first = opening.heapChunks.front();
  if (os5::BootBranchTarget(image) != std::int64_t{first}) {
    return Refuse(opening.report, OpenCheck::NorLayout,
                  "a Palm OS 5 NOR image: the card header's word at {:#x} is {:#x}, no branch to "
                  "the heap's first chunk at {:#x}",
                  f.bootEntryOffset, image.Read32(f.bootEntryOffset), first);
  }
  return true;
}

bool HeaderVersionKnown(Opening& opening) {
  // This rule and the four after it are the Palm OS 3 and 4 layout's: a NOR image's card
  // header is version 6, its size fixed, its heap one of free chunks that never grows, and
  // nothing verifies its checksum; the rules of its layout hold it instead.
  if (opening.nor) return true;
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
  if (opening.nor) return true;  // as HeaderVersionKnown says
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
  if (opening.nor) return true;  // as HeaderVersionKnown says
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
  if (opening.nor) return true;  // as HeaderVersionKnown says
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
  if (opening.nor) return true;  // as HeaderVersionKnown says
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
// chain's open form (a NOR image's on its fixed places and its heap's tiling). A rule of
// one layout only lets an image of the other pass. To add one: write its function (taking the
// Opening, ending with `return Refuse(...)` where it refuses), put its row where what it reads has
// been checked, give each refusal it makes its message, and put its line in the README.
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
     "is 8388608 bytes long, and the fields before its heap hold what those images hold there: "
     "the card header's block list address (0x20020200), big ROM address (0x20020000) and ROM "
     "size (0x7E0000, to the NOR's end), the store header's signature and its heap list address "
     "(0x20020208). The rules from Header version to Version-5 header do not apply to such an "
     "image; the others hold it, those of the store through its format. A file without a Palm "
     "OS 3 or 4 card header that holds a version-6 one at its start or at another multiple of "
     "64 KiB (the big ROM cut out of its NOR, a NOR with bytes in front) is refused naming where "
     "that header lies.",
     NorPlacesHold,
     {NotARom(OpenCheck::NorLayout)}},
    {"Heap list",
     "a NOR image's heap list holds one heap, the one at 0x20020210 (its address right after the "
     "count or 2 bytes further).",
     NorHeapListHolds,
     {NotARom(OpenCheck::NorLayout)}},
    {"Heap size",
     "a NOR image's heap runs to the NOR's last byte.",
     NorHeapSizeHolds,
     {NotARom(OpenCheck::NorLayout)}},
    {"Heap tiling",
     "in a heap that keeps its free space as free chunks on a free list (a NOR image's), the "
     "chunks tile the heap from its first chunk to the terminator in its last 4 bytes, which "
     "holds 0: each chunk's size is a multiple of the chunk alignment (8 bytes), and its size "
     "adjustment is less than the alignment.",
     [](Opening& opening) {
       return HeapTiles(opening.rom.image, opening.report, opening.heapChunks);
     },
     {NotARom(OpenCheck::StoreShape)}},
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
     "16 MB, back into the free chunk or anywhere before. In a heap of free chunks (a NOR "
     "image's) the list runs from the heap header's first free chunk through every free chunk, "
     "in address order, and no other, the last link leading to the terminator.",
     [](Opening& opening) {
       RomImage& image = opening.rom.image;
       if (image.Format().heapDiscipline == HeapDiscipline::FreeList)
         return FreeListHolds(image, opening.report, opening.heapChunks);
       return FreeChainToOpenForm(image, opening.report);
     },
     {Damaged(OpenCheck::FreeChain), NotARom(OpenCheck::FreeChainBackward),
      NotARom(OpenCheck::StoreShape)}},
    {"Directory",
     "a chunk inside the heap that holds its count's entries; no entry holds 0; the record "
     "lists of all its databases together are no longer than the ROM. In a heap of free chunks "
     "it is an allocated chunk, the heap's last, that holds exactly its entries, and it has no "
     "further list.",
     [](Opening& opening) {
       return DirectoryHolds(opening.rom.image, opening.report, opening.heapChunks);
     },
     {NotARom(OpenCheck::StoreShape)}},
    {"Database headers",
     "each a chunk inside the heap that holds its whole record list. In a heap of free chunks "
     "each is an allocated chunk whose requested length holds its entries, and none continues "
     "in a further record list.",
     [](Opening& opening) {
       return HeadersHold(opening.rom.image, opening.report, opening.heapChunks);
     },
     {NotARom(OpenCheck::StoreShape)}},
    {"Chunks",
     "every chunk of the free chain and every record, AppInfo and SortInfo chunk lies inside "
     "the heap; header, record, AppInfo and SortInfo chunks have even sizes; and no two of the "
     "directory, the free chunk, the chain chunks, the headers, the records and the AppInfo and "
     "SortInfo blocks overlap. In a heap of free chunks, which its chunks tile, the directory "
     "address, every directory entry and every AppInfo, SortInfo and entry address designates "
     "the data of an allocated chunk, and no two the same chunk.",
     [](Opening& opening) {
       return ChunksApart(opening.rom.image, opening.report, opening.heapChunks);
     },
     {NotARom(OpenCheck::StoreShape)}},
    {"Directory order",
     "a NOR image's directory is sorted by type, then creator, then name (the names of one type "
     "and creator by their bytes, or without regard to case).",
     NorDirectorySorted,
     {NotARom(OpenCheck::NorLayout)}},
    {"Boot branch",
     "a NOR image's card header begins with an ARM branch to the heap's first chunk (the DAL's "
     "boot code).",
     NorBootBranchHolds,
     {NotARom(OpenCheck::NorLayout)}},
    {"Header addresses",
     "no header address or offset designates the free chunk's data past its first byte, nor "
     "the stretch past the ROM's end that the growth at opening fills. In a heap of free chunks "
     "each card and store header field that the boot code reads (the DAL's 'amdd' and 'amdi' "
     "data, the 'boot' 10001 to 10003 resources and, where set, the splash screen, the "
     "hard-reset screen and a third bitmap) designates the data of an allocated chunk.",
     [](Opening& opening) {
       return HeaderFieldsHold(opening.rom.image, opening.report, opening.grownSize,
                               opening.heapChunks);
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

std::string NorRulesRefusal(RomImage& image, std::uint64_t fileLength) {
  const auto length =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(fileLength, romImageCapacity));
  if (!os5::IsNorImage(image.Bytes().first(length))) return "no version-6 card header at 0x20000";
  // The rules take a ROM: this image, moved in and back out, not copied (the edit fuzz
  // target asks after every step).
  const RomFormat& format = image.Format();
  Rom rom;
  std::swap(rom.image, image);
  OpenReport report;
  const std::string path;
  Opening opening{rom, path, report, romFormats, length, 0, true, {}};
  for (const OpenRule& rule : OpenRules().subspan(1)) {
    if (!rule.holds(opening)) break;
  }
  std::swap(rom.image, image);
  image.SetFormat(format);
  return report.detail;
}

}  // namespace corvale
