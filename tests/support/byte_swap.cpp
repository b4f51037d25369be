#include "support/byte_swap.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rom/layout.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

// Reads numbers in the source's byte order and swaps fields in the copy, each byte once:
// a field that overlaps one swapped before it keeps its bytes.
class Swapper {
 public:
  Swapper(const Bytes& rom, ByteOrder from)
      : from_(rom), to_(rom), order_(from), swapped_(rom.size()) {}

  std::uint32_t Get(std::uint64_t at, std::uint32_t width) const {
    if (at + width > from_.size()) return 0;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::uint32_t byte = from_[static_cast<std::size_t>(at + i)];
      value |= order_ == ByteOrder::BigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return value;
  }
  void Swap(std::uint64_t at, std::uint32_t width) {
    if (at + width > to_.size()) return;
    const auto first = swapped_.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::find(first, first + width, true) != first + width) return;
    std::fill(first, first + width, true);
    std::reverse(to_.begin() + static_cast<std::ptrdiff_t>(at),
                 to_.begin() + static_cast<std::ptrdiff_t>(at + width));
  }
  Bytes Result() && { return std::move(to_); }

 private:
  const Bytes& from_;
  Bytes to_;
  ByteOrder order_;
  std::vector<bool> swapped_;  // the bytes of the fields swapped
};

// The length of the leading block that the card header at the start of `file` announces
// in `order`, as opening reads it; 0 for none.
std::uint32_t LeadingBlockIn(const Bytes& file, ByteOrder order) {
  const RomFormat& f = layout4;
  const Swapper s(file, order);
  if (file.size() < f.romSize + 4) return 0;
  const std::uint32_t length =
      s.Get(f.bigRomAddress, 4) - (s.Get(f.blockListAddress, 4) - leadingBlockMark);
  const bool leading = length != 0 && length % leadingBlockUnit == 0 &&
                       length < leadingBlockLimit && length < file.size();
  return leading ? length : 0;
}

Bytes SwapPlain(const Bytes& rom, ByteOrder from) {
  const RomFormat& f = layout4;
  Swapper s(rom, from);
  const std::uint32_t version = s.Get(f.headerVersion, 2);
  const std::uint32_t size =
      std::min<std::uint32_t>(s.Get(f.romSize, 4), static_cast<std::uint32_t>(rom.size()));
  const std::uint32_t base = s.Get(f.bigRomAddress, 4);
  const auto offsetOf = [&](std::uint32_t stored) { return CardAddressOffset(stored, base); };
  const std::uint32_t resetCode = offsetOf(s.Get(f.resetCodeAddress, 4));
  const std::uint32_t entry = s.Get(f.bootEntryOffset, 4);
  for (const std::uint32_t field :
       {f.bootEntryOffset, f.resetCodeAddress, f.cardSignature, f.cardCreated, f.blockListAddress,
        f.bigRomAddress, f.romSize, f.halEntryOffset, f.secondHalEntryOffset, f.storeCreated,
        f.heapListAddress, f.startupCodeAddress, f.secondStartupCodeAddress, f.directoryAddress,
        f.splashScreenAddress, f.hardResetScreenAddress, f.thirdStartupCodeAddress, f.heapSize,
        f.freeChunkWords}) {
    s.Swap(field, 4);
  }
  s.Swap(f.headerVersion, 2);
  s.Swap(f.checksumField, 2);
  // Every chunk header, from the first chunk to the ROM's end.
  for (std::uint64_t chunk = f.firstChunkData; chunk <= size;) {
    const std::uint32_t chunkSize = s.Get(chunk - 8, 4) & 0xFFFFFFu;
    s.Swap(chunk - 8, 4);
    s.Swap(chunk - 4, 4);
    if (chunkSize < f.chunkHeaderSize) break;
    chunk += chunkSize;
  }
  // The directory and every database header it lists.
  const std::uint32_t directory = offsetOf(s.Get(f.directoryAddress, 4));
  const std::uint32_t count = s.Get(std::uint64_t{directory} + f.directoryCount, 2);
  s.Swap(directory, 4);
  s.Swap(std::uint64_t{directory} + f.directoryCount, 2);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint64_t field = f.DirectoryEntryField(std::uint64_t{directory}, position);
    const std::uint32_t stored = s.Get(field, 4);
    s.Swap(field, 4);
    if (stored == 0) continue;
    const std::uint64_t header = offsetOf(stored);
    const bool resource = (s.Get(header + f.dbAttributes, 2) & 1) != 0;
    const std::uint32_t records = s.Get(header + f.recordCount, 2);
    for (const std::uint32_t at : {f.dbAttributes, f.dbVersion}) s.Swap(header + at, 2);
    for (const std::uint32_t at :
         {f.dbCreated, f.dbModified, f.dbBackedUp, f.dbModificationNumber, f.dbAppInfo,
          f.dbSortInfo, f.dbType, f.dbCreator, f.dbUniqueIdSeed, f.dbNextRecordList}) {
      s.Swap(header + at, 4);
    }
    s.Swap(header + f.recordCount, 2);
    const std::uint32_t entrySize = resource ? f.resourceEntrySize : f.recordEntrySize;
    for (std::uint32_t index = 0; index < records; ++index) {
      const std::uint64_t at = header + f.recordList + std::uint64_t{entrySize} * index;
      if (resource) {
        s.Swap(at + f.resourceEntryType, 4);
        s.Swap(at + f.resourceEntryId, 2);
        s.Swap(at + f.resourceEntryLocation, 4);
      } else {
        s.Swap(at + f.recordEntryLocation, 4);
      }
    }
  }
  // What reads the boot code: the version-5 jump at the reset code, the entry field.
  // Where a damaged header puts them on the store's own fields, those are what the
  // program reads as numbers.
  if (version == 5) {
    s.Swap(resetCode, 2);
    s.Swap(std::uint64_t{resetCode} + 2, 2);
    if (entry >= f.entryFieldAdjustment) s.Swap(entry - f.entryFieldAdjustment, 4);
  } else if (version == 4) {
    s.Swap(std::uint64_t{resetCode} + f.version4FieldDistance, 4);
  }
  return std::move(s).Result();
}

}  // namespace

Bytes SwapByteOrder(const Bytes& file, ByteOrder from) {
  const std::uint32_t lead = LeadingBlockIn(file, from);
  if (lead == 0) return SwapPlain(file, from);
  // The small ROM's card header, whose fields tell the leading block's length, then the
  // ROM behind it.
  const RomFormat& f = layout4;
  Swapper s(file, from);
  s.Swap(f.headerVersion, 2);
  s.Swap(f.checksumField, 2);
  for (const std::uint32_t field :
       {f.bootEntryOffset, f.resetCodeAddress, f.cardSignature, f.cardCreated, f.blockListAddress,
        f.bigRomAddress, f.romSize, f.halEntryOffset}) {
    s.Swap(field, 4);
  }
  Bytes result = std::move(s).Result();
  const Bytes rom = SwapPlain(Bytes(file.begin() + lead, file.end()), from);
  std::copy(rom.begin(), rom.end(), result.begin() + lead);
  return result;
}

void FixSwappedChecksum(Bytes& file) {
  const RomFormat& f = layout4;
  const std::uint32_t lead = LeadingBlockIn(file, ByteOrder::LittleEndian);
  if (file.size() < std::uint64_t{lead} + f.checksumField + 2) return;
  std::uint8_t* rom = file.data() + lead;
  const std::size_t available = file.size() - lead;
  // The ROM size in the swapped order, then the checksum of the bytes as they stand.
  const std::uint32_t size =
      std::uint32_t{rom[f.romSize]} | std::uint32_t{rom[f.romSize + 1]} << 8 |
      std::uint32_t{rom[f.romSize + 2]} << 16 | std::uint32_t{rom[f.romSize + 3]} << 24;
  const std::uint16_t sum =
      ReferenceChecksum(rom, static_cast<std::uint32_t>(std::min<std::size_t>(size, available)));
  rom[f.checksumField] = static_cast<std::uint8_t>(sum);
  rom[f.checksumField + 1] = static_cast<std::uint8_t>(sum >> 8);
}

Bytes ToLayout(const Bytes& file, const RomFormat& format) {
  if (format.byteOrder == ByteOrder::BigEndian) return file;
  Bytes swapped = SwapByteOrder(file, ByteOrder::BigEndian);
  FixSwappedChecksum(swapped);
  return swapped;
}

Bytes ToPalmOs4Layout(const Bytes& file, const RomFormat& format) {
  if (format.byteOrder == ByteOrder::BigEndian) return file;
  Bytes big = SwapByteOrder(file, format.byteOrder);
  FixChecksum(big);
  return big;
}

void FixChecksumIn(Bytes& file, const RomFormat& format) {
  if (format.byteOrder == ByteOrder::BigEndian) {
    FixChecksum(file);
  } else {
    FixSwappedChecksum(file);
  }
}

}  // namespace corvale::testing
