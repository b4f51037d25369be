#include "support/heap_checker.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>
#include <utility>

#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/byte_swap.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

// Walks are bounded: no chain or heap of an 8 MB image has more steps than this.
constexpr std::uint32_t maxSteps = romImageCapacity / 8 + 1;
constexpr std::uint32_t addressFields[] = {
    layout4.resetCodeAddress,         layout4.heapListAddress,     layout4.startupCodeAddress,
    layout4.secondStartupCodeAddress, layout4.splashScreenAddress, layout4.hardResetScreenAddress};
// The header fields that hold card addresses, and those that hold plain image offsets,
// in each header version.
std::vector<std::uint32_t> AddressFields(std::uint32_t version) {
  std::vector<std::uint32_t> fields(std::begin(addressFields), std::end(addressFields));
  if (version == 5) fields.push_back(504);
  return fields;
}
// Versions other than 4 and 5 get an empty list, and DecodeHeap then keeps the words at
// cardOffset0 and cardOffset122 as raw values instead of resolving them.
std::vector<std::uint32_t> OffsetFields(std::uint32_t version) {
  if (version == 4) return {0, 122};
  if (version == 5) return {0, 122, 170};
  return {};
}

// The checker's own reading of the image: big-endian, 0 for any byte outside `rom`.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> rom) : rom_(rom) {}
  std::uint8_t U8(std::uint64_t at) const {
    return at < rom_.size() ? rom_[static_cast<std::size_t>(at)] : 0;
  }
  std::uint32_t U16(std::uint64_t at) const { return GetBigEndianOrZero(rom_, at, 2); }
  std::uint32_t U24(std::uint64_t at) const { return GetBigEndianOrZero(rom_, at, 3); }
  std::uint32_t U32(std::uint64_t at) const { return GetBigEndianOrZero(rom_, at, 4); }
  Bytes Take(std::uint64_t at, std::uint64_t n) const {
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, 1 << 20)));
    for (std::uint64_t i = 0; i < n && i < (1u << 24); ++i) bytes.push_back(U8(at + i));
    return bytes;
  }
  std::string Text(std::uint64_t at) const {
    std::string text;
    for (int i = 0; i < 32 && U8(at + i) != 0; ++i) text.push_back(static_cast<char>(U8(at + i)));
    return text;
  }
  std::uint32_t Base() const { return U32(layout4.bigRomAddress); }
  std::uint32_t Size() const { return U32(layout4.romSize); }
  // The image offset a stored card address designates: low 24 bits less the base's.
  std::uint32_t Target(std::uint32_t value) const {
    const std::uint32_t address = value & 0xFFFFFF;
    const std::uint32_t base = Base() & 0xFFFFFF;
    // Past 16 MB the low 24 bits begin again: the end marker of a ROM whose chip ends
    // there (the m515's) lies 4 bytes beyond.
    if (address < base && address + (0x1000000 - base) <= (8u << 20) + 4) {
      return address + (0x1000000 - base);
    }
    return address - base;
  }
  std::uint32_t TargetAt(std::uint64_t at) const { return Target(U32(at)); }
  bool Trg() const { return Text(layout4.manufacturer) == "TRG Products"; }
  std::uint32_t FreeChunk() const { return layout4.FreeChunkAt(U32(layout4.freeChunkWords)); }

 private:
  std::span<const std::uint8_t> rom_;
};

std::string Hex(std::uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

// Two digits for each byte, up to limit bytes; a trailing ".." tells that more followed. The
// conversion to int makes the stream print a number and not a character.
std::string HexBytes(const Bytes& bytes, std::size_t limit = SIZE_MAX) {
  std::ostringstream out;
  out << std::hex << std::setfill('0');
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) out << std::setw(2) << int{bytes[i]};
  if (bytes.size() > limit) out << "..";
  return out.str();
}

// Quotes, backslashes and bytes outside printable ASCII come out as \x and two digits, a zero byte
// as \x00. A name with a line break in it therefore stays on one line, which the comparison by
// lines relies on.
std::string Quoted(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      out << c;
    else
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int{c} << std::dec;
  }
  out << '"';
  return out.str();
}

// FNV-1a, so a dump names a long record's content in a few characters.
std::uint32_t Digest(const Bytes& bytes) {
  // Only the dump uses this value, beside a record's length and first 16 bytes, so that a change
  // further back in the record still shows in its line.
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// A small ROM in front: its card header's bigRomAddress - (blockListAddress - 512), a whole number
// of leadingBlockUnit bytes below leadingBlockLimit, is its length.
std::size_t LeadOf(const Bytes& file) {
  if (file.size() < layout4.romSize + 4) return 0;
  const Reader r(file);
  const std::uint32_t length =
      r.U32(layout4.bigRomAddress) - (r.U32(layout4.blockListAddress) - leadingBlockMark);
  const bool leading = length != 0 && length % leadingBlockUnit == 0 &&
                       length < leadingBlockLimit && length < file.size();
  return leading ? length : 0;
}

// The result is a view into the file's bytes, so the vector must outlive it and must not be
// resized meanwhile.
std::span<const std::uint8_t> RomOfFile(const Bytes& file) {
  const std::size_t lead = std::min(LeadOf(file), file.size());
  return std::span<const std::uint8_t>(file).subspan(lead);
}

// Every chunk of the heap, data offset to size, walked from the first chunk.
struct ChunkWalk {
  // Ordered by data offset, which lets ModelAddress find the chunk around an address with one
  // upper_bound.
  std::map<std::uint32_t, std::uint32_t> chunks;
  std::uint32_t end = 0;  // data offset where the walk stopped
  // Empty unless a chunk size below the header size stopped the walk; the chunks found before that
  // stay in the map.
  std::string problem;
};

ChunkWalk WalkChunks(const Reader& r) {
  ChunkWalk walk;
  const std::uint64_t endMarker = layout4.EndMarkerOf(std::uint64_t{r.Size()});
  std::uint64_t p = layout4.firstChunkData;
  for (std::uint32_t steps = 0; p < endMarker && steps < maxSteps; ++steps) {
    const std::uint32_t size = r.U24(ChunkSizeField(p));
    if (size < layout4.chunkHeaderSize) {
      walk.problem = "chunk at " + Hex(p) + " has size " + std::to_string(size) + " (below 8)";
      break;
    }
    walk.chunks[static_cast<std::uint32_t>(p)] = size;
    p += size;
  }
  walk.end = static_cast<std::uint32_t>(p);
  return walk;
}

AddressModel ModelAddress(const Reader& r, const ChunkWalk& walk, std::uint32_t field,
                          bool plainOffset) {
  AddressModel a;
  a.field = field;
  const std::uint32_t value = r.U32(field);
  a.zero = value == 0;
  a.topByte = static_cast<std::uint8_t>(value >> 24);
  if (a.zero) return a;
  const std::uint32_t target = plainOffset ? value : r.Target(value);
  // The last chunk whose header starts at or below the target.
  auto it = walk.chunks.upper_bound(target + 8);
  if (target < 0xFFFF'FFF0u && it != walk.chunks.begin()) {
    --it;
    const std::uint64_t start = layout4.ChunkHeaderStart(std::uint64_t{it->first});
    if (start <= target && target < start + it->second) {
      a.inChunk = true;
      a.chunkSize = it->second;
      a.within = static_cast<std::int32_t>(std::int64_t{target} - it->first);
    }
  }
  if (!a.inChunk) a.offset = target;
  // Only the designated chunk's own bytes: its neighbour may rightly change. A position
  // outside every chunk (the heap header, whose heapSize an edit changes) is known by
  // its offset alone.
  if (a.inChunk)
    a.first16 = r.Take(
        target, std::min<std::uint64_t>(
                    16, layout4.ChunkHeaderStart(std::uint64_t{it->first}) + it->second - target));
  return a;
}

// A chunk's data: its size less the header, less the pad byte when flagged.
Bytes ChunkData(const Reader& r, std::uint32_t c) {
  const std::uint32_t chunkSize = r.U24(ChunkSizeField(std::uint64_t{c}));
  const std::uint32_t pad = r.U8(ChunkFlagsField(std::uint64_t{c})) & layout4.padFlag;
  const std::uint32_t length =
      chunkSize >= layout4.chunkHeaderSize + pad ? chunkSize - layout4.chunkHeaderSize - pad : 0;
  return r.Take(c, length);
}

}  // namespace

HeapModel DecodeHeap(std::span<const std::uint8_t> rom, LinkForm form) {
  const Reader r(rom);
  HeapModel m;
  m.headerVersion = static_cast<std::uint16_t>(r.U16(layout4.headerVersion));
  m.cardName = r.Text(layout4.cardName);
  m.manufacturer = r.Text(layout4.manufacturer);
  m.cardCreated = r.U32(layout4.cardCreated);
  m.romBase = r.Base();
  m.romSize = r.Size();
  m.heapSize = r.U32(layout4.heapSize);
  m.storeName = r.Text(layout4.storeName);
  m.storeCreated = r.U32(layout4.storeCreated);

  if (m.headerVersion == 5) {
    m.companyId = r.Take(126, 4);
    m.hardwareId = r.Take(130, 4);
    m.buildText = r.Text(138);
  }

  const ChunkWalk walk = WalkChunks(r);
  for (std::uint32_t field : AddressFields(m.headerVersion))
    m.headerAddresses.push_back(ModelAddress(r, walk, field, false));
  for (std::uint32_t field : OffsetFields(m.headerVersion))
    m.headerAddresses.push_back(ModelAddress(r, walk, field, true));
  if (m.headerVersion != 4 && m.headerVersion != 5) {
    m.rawOffset0 = r.U32(layout4.bootEntryOffset);
    m.rawOffset122 = r.U32(layout4.halEntryOffset);
  }

  const std::uint32_t d = r.TargetAt(layout4.directoryAddress);
  m.directoryChunkSize = r.U24(ChunkSizeField(std::uint64_t{d}));
  const std::uint32_t count = r.U16(std::uint64_t{d} + layout4.directoryCount);
  const std::uint32_t gap = r.Trg() ? 0 : 2;
  for (std::uint32_t k = 1; k <= count; ++k) {
    DatabaseModel db;
    const std::uint64_t entry = layout4.DirectoryEntryField(std::uint64_t{d}, k);
    if (r.U32(entry) == 0) {
      m.databases.push_back(db);
      continue;
    }
    db.present = true;
    const std::uint32_t h = r.TargetAt(entry);
    db.header = r.Take(h, layout4.recordCount);
    db.name = r.Text(h + std::uint64_t{layout4.dbName});
    db.typeCreator =
        std::string(db.header.begin() + layout4.dbType, db.header.begin() + layout4.dbType + 8);
    db.resource = (r.U8(std::uint64_t{h} + layout4.dbAttributes + 1) & 1) != 0;
    const std::uint32_t records = r.U16(std::uint64_t{h} + layout4.recordCount);
    const std::uint32_t size = db.resource ? layout4.resourceEntrySize : layout4.recordEntrySize;
    for (std::uint32_t field = layout4.dbAppInfo; field < layout4.dbAppInfo + 8; ++field)
      db.header[field] = 0;
    for (const auto& [block, field] :
         {std::pair{&db.appInfo, layout4.dbAppInfo}, std::pair{&db.sortInfo, layout4.dbSortInfo}}) {
      block->present = r.U32(std::uint64_t{h} + field) != 0;
      if (block->present) block->data = ChunkData(r, r.TargetAt(std::uint64_t{h} + field));
    }
    for (std::uint32_t i = 0; i < records; ++i) {
      RecordModel rec;
      const std::uint64_t field = layout4.EntryChunkFieldOf(std::uint64_t{h}, i + 1, size);
      const std::uint64_t e = field - layout4.EntryLocationOffset(size);
      // The bytes around the chunk address, carried unchanged.
      rec.entry = db.resource ? r.Take(e, layout4.resourceEntryLocation) : r.Take(field + 4, 4);
      rec.hasChunk = r.U32(field) != 0;
      if (rec.hasChunk) rec.data = ChunkData(r, r.TargetAt(field));
      db.records.push_back(std::move(rec));
    }
    db.gap = r.Take(std::uint64_t{h} + layout4.recordList + std::uint64_t{size} * records, gap);
    m.databases.push_back(std::move(db));
  }

  const std::uint32_t f = r.FreeChunk();
  const std::uint32_t freeSize = r.U24(ChunkSizeField(std::uint64_t{f}));
  m.freeBytes = freeSize >= layout4.chunkHeaderSize ? freeSize - layout4.chunkHeaderSize : 0;
  const std::uint64_t endMarker = layout4.EndMarkerOf(std::uint64_t{m.romSize});
  std::uint64_t p = f;
  for (std::uint32_t steps = 0; steps < maxSteps; ++steps) {
    std::uint64_t next = 0;
    if (form == LinkForm::File) {
      const std::uint32_t n = r.U24(ChunkLinkField(p));
      if (n == 0) break;
      next = p + 2 * std::uint64_t{n};
    } else {
      if (r.U32(layout4.ChainLinkField(p)) == 0) break;
      next = r.TargetAt(layout4.ChainLinkField(p));
    }
    if (next == endMarker) {
      m.chainEndsAtEndMarker = true;
      break;
    }
    if (next <= p) break;
    m.chainChunkSizes.push_back(r.U24(ChunkSizeField(next)));
    p = next;
  }
  return m;
}

namespace {

// The open image's bytes in the Palm OS 3/4 byte order, which the checker reads: an image
// of the byte-swapped test layout is turned back first.
Bytes BigEndianOpenBytes(const RomImage& image) {
  const auto bytes = image.Bytes();
  Bytes rom(bytes.size());  // every byte from UsedEnd on is 0
  std::copy_n(bytes.begin(), image.UsedEnd(), rom.begin());
  return SwapByteOrder(rom, image.Format().byteOrder);
}

bool IsBigEndian(const RomImage& image) { return image.Format().byteOrder == ByteOrder::BigEndian; }

}  // namespace

HeapModel DecodeOpenImage(const RomImage& image) {
  if (image.IsNor()) return DecodeOs5Nor(image.Bytes().first(os5::norSize));
  if (IsBigEndian(image)) return DecodeHeap(image.Bytes(), LinkForm::Open);
  return DecodeHeap(BigEndianOpenBytes(image), LinkForm::Open);
}

HeapModel DecodeFile(const Bytes& file) {
  if (IsOs5Nor(file)) return DecodeOs5Nor(file);
  return DecodeHeap(RomOfFile(file), LinkForm::File);
}

std::vector<std::string> VerifyHeap(std::span<const std::uint8_t> rom, LinkForm form,
                                    CheckOptions options) {
  const Reader r(rom);
  std::vector<std::string> problems;
  auto problem = [&](std::string text) { problems.push_back(std::move(text)); };
  const std::uint32_t size = r.Size();
  if (size > rom.size())
    problem("romSize " + std::to_string(size) + " exceeds the " + std::to_string(rom.size()) +
            " bytes at hand");
  if (size < layout4.firstChunkData) {
    problem("romSize " + std::to_string(size) + " leaves no room for a heap");
    return problems;
  }

  const ChunkWalk walk = WalkChunks(r);
  if (!walk.problem.empty())
    problem(walk.problem);
  else if (walk.end != std::uint64_t{size} + 4) {
    problem("the chunks end at data offset " + Hex(walk.end) + ", not at the end marker " +
            Hex(std::uint64_t{size} + 4));
  }
  for (const auto& [p, s] : walk.chunks) {
    if (s % 2 != 0) problem("chunk at " + Hex(p) + " has an odd size " + std::to_string(s));
    if ((r.U8(ChunkFlagsField(p)) & layout4.padFlag) != 0) {
      if (s <= layout4.chunkHeaderSize)
        problem("chunk at " + Hex(p) + " has the pad flag but no data");
      else if (r.U8(std::uint64_t{p} + s - 9) != 0)
        problem("chunk at " + Hex(p) + " has a pad byte that is not 0");
    }
  }
  auto isChunk = [&](std::uint32_t p) { return walk.chunks.contains(p); };
  auto chunkSize = [&](std::uint32_t p) { return walk.chunks.at(p); };

  // Who uses each chunk, so that no chunk is used twice.
  std::map<std::uint32_t, std::string> users;
  auto use = [&](std::uint32_t p, const std::string& who) {
    auto [it, added] = users.emplace(p, who);
    if (!added) problem(who + " uses the chunk at " + Hex(p) + ", which is already " + it->second);
  };

  const std::uint32_t f = r.FreeChunk();
  if (!isChunk(f))
    problem("freeChunkWords designates " + Hex(f) + ", which is no chunk's data offset");
  else
    use(f, "the free chunk");

  // The free chain.
  const std::uint64_t endMarker = layout4.EndMarkerOf(std::uint64_t{size});
  std::uint64_t p = f;
  for (std::uint32_t steps = 0; isChunk(f) && steps < maxSteps; ++steps) {
    std::uint64_t next = 0;
    const std::string where = "the chain link at " + Hex(layout4.ChainLinkField(p));
    if (form == LinkForm::File) {
      if (r.U8(ChunkOwnerField(p)) != 0)
        problem("chain chunk at " + Hex(p) + " has owner byte " + Hex(r.U8(ChunkOwnerField(p))) +
                ", not 0");
      const std::uint32_t n = r.U24(ChunkLinkField(p));
      if (n == 0) break;
      next = p + 2 * std::uint64_t{n};
    } else {
      const std::uint32_t link = r.U32(layout4.ChainLinkField(p));
      if (link == 0) break;
      next = r.Target(link);
      // The card address of the offset it designates: the base's top byte, or the next
      // one where the ROM's end marker lies past 16 MB.
      if (link != r.Base() + static_cast<std::uint32_t>(next))
        problem(where + " holds " + Hex(link) + ", not a card address of this ROM");
    }
    if (next == endMarker) break;
    if (next <= p) {
      problem(where + " leads back to " + Hex(next));
      break;
    }
    if (!isChunk(static_cast<std::uint32_t>(next))) {
      problem(where + " leads to " + Hex(next) + ", which is no chunk's data offset");
      break;
    }
    use(static_cast<std::uint32_t>(next), "a chain chunk");
    p = next;
  }

  // Header addresses lie inside the ROM.
  const std::uint32_t version = r.U16(layout4.headerVersion);
  for (std::uint32_t field : AddressFields(version)) {
    if (r.U32(field) != 0 && r.TargetAt(field) >= size) {
      problem("the header address at " + std::to_string(field) + " designates " +
              Hex(r.TargetAt(field)) + ", beyond the ROM");
    }
  }
  for (std::uint32_t field : OffsetFields(version)) {
    if (r.U32(field) >= size)
      problem("the header offset at " + std::to_string(field) + " holds " + Hex(r.U32(field)) +
              ", beyond the ROM");
  }
  // In version 5 the reset code jumps to the entry: an edit that moved one without the
  // other would leave the device jumping into other code.
  if (version == 5 && r.U32(layout4.resetCodeAddress) != 0) {
    const std::uint64_t reset = r.TargetAt(layout4.resetCodeAddress);
    const auto displacement = static_cast<std::int16_t>(r.U16(reset + 2));
    const std::int64_t target = static_cast<std::int64_t>(reset) + 2 + displacement;
    if (r.U16(reset) != 0x4EFA || target != std::int64_t{r.U32(layout4.bootEntryOffset)}) {
      problem("the reset code at " + Hex(reset) + " holds " + Hex(r.U16(reset)) + " " +
              Hex(r.U16(reset + 2)) + ", no jmp to the entry at " +
              Hex(r.U32(layout4.bootEntryOffset)));
    }
  }

  // The directory and the databases it lists.
  const std::uint32_t d = r.TargetAt(layout4.directoryAddress);
  if (!isChunk(d)) {
    problem("directoryAddress designates " + Hex(d) + ", which is no chunk's data offset");
    return problems;
  }
  use(d, "the directory");
  const std::uint32_t count = r.U16(std::uint64_t{d} + layout4.directoryCount);
  if (chunkSize(d) != layout4.DirectoryChunkSize(count)) {
    problem("the directory chunk is " + std::to_string(chunkSize(d)) + " bytes for " +
            std::to_string(count) + " entries, not " +
            std::to_string(layout4.DirectoryChunkSize(count)));
  }
  const std::uint32_t gap = r.Trg() ? 0 : 2;
  for (std::uint32_t k = 1; k <= count; ++k) {
    const std::uint64_t entry = layout4.DirectoryEntryField(std::uint64_t{d}, k);
    if (r.U32(entry) == 0) continue;
    const std::uint32_t h = r.TargetAt(entry);
    const std::string db = "database " + std::to_string(k);
    if (!isChunk(h)) {
      problem("directory entry " + std::to_string(k) + " designates " + Hex(h) +
              ", which is no chunk's data offset");
      continue;
    }
    use(h, "the header of " + db);
    const bool resource = (r.U8(std::uint64_t{h} + layout4.dbAttributes + 1) & 1) != 0;
    const std::uint32_t entrySize = resource ? layout4.resourceEntrySize : layout4.recordEntrySize;
    const std::uint32_t records = r.U16(std::uint64_t{h} + layout4.recordCount);
    const std::uint32_t expected =
        layout4.chunkHeaderSize + layout4.recordList + entrySize * records + gap;
    if (chunkSize(h) != expected) {
      problem("the header chunk of " + db + " is " + std::to_string(chunkSize(h)) + " bytes, not " +
              std::to_string(expected));
    }
    const std::uint64_t headerOwner = ChunkOwnerField(std::uint64_t{h});
    if (options.ownerBytes && r.U8(headerOwner) != layout4.headerChunkOwner) {
      problem("the header chunk of " + db + " has owner byte " + Hex(r.U8(headerOwner)));
    }
    // A block or record address of the header: 0 for none, else a chunk of its own,
    // owned as a record chunk.
    const auto checkDataChunk = [&](std::uint64_t field, const std::string& which) {
      if (r.U32(field) == 0) return;
      const std::uint32_t c = r.TargetAt(field);
      if (!isChunk(c)) {
        problem(which + " designates " + Hex(c) + ", which is no chunk's data offset");
        return;
      }
      use(c, which);
      const std::uint64_t owner = ChunkOwnerField(std::uint64_t{c});
      if (options.ownerBytes && r.U8(owner) != layout4.recordChunkOwner) {
        problem("the chunk of " + which + " has owner byte " + Hex(r.U8(owner)));
      }
    };
    for (const auto& [block, field] :
         {std::pair{"AppInfo", layout4.dbAppInfo}, std::pair{"SortInfo", layout4.dbSortInfo}}) {
      checkDataChunk(std::uint64_t{h} + field, std::string("the ") + block + " block of " + db);
    }
    for (std::uint32_t i = 1; i <= records; ++i) {
      checkDataChunk(layout4.EntryChunkFieldOf(std::uint64_t{h}, i, entrySize),
                     "record " + std::to_string(i) + " of " + db);
    }
  }
  return problems;
}

std::vector<std::string> VerifyOpenImage(const RomImage& image, CheckOptions options) {
  if (image.IsNor()) return VerifyOs5Nor(image.Bytes().first(os5::norSize));
  if (IsBigEndian(image)) return VerifyHeap(image.Bytes(), LinkForm::Open, options);
  return VerifyHeap(BigEndianOpenBytes(image), LinkForm::Open, options);
}

std::vector<std::string> VerifyFile(const Bytes& file, CheckOptions options) {
  if (IsOs5Nor(file)) return VerifyOs5Nor(file);
  const std::span<const std::uint8_t> rom = RomOfFile(file);
  const Reader r(rom);
  if (rom.size() < layout4.checksumField + 2)
    return {"the file holds only " + std::to_string(file.size()) + " bytes"};
  std::vector<std::string> problems = VerifyHeap(rom, LinkForm::File, options);
  const std::uint32_t size = r.Size();
  if (size > rom.size()) {
    problems.push_back("the file holds " + std::to_string(rom.size()) +
                       " ROM bytes, fewer than romSize " + std::to_string(size));
  } else {
    const std::uint16_t expected = ReferenceChecksum(rom.data(), size);
    if (r.U16(layout4.checksumField) != expected) {
      problems.push_back("the stored checksum is " + Hex(r.U16(layout4.checksumField)) +
                         ", the bytes give " + Hex(expected));
    }
  }
  if (options.entryField && r.U16(layout4.headerVersion) == 4 &&
      r.U32(layout4.resetCodeAddress) != 0) {
    const std::uint64_t at =
        std::uint64_t{r.TargetAt(layout4.resetCodeAddress)} + layout4.version4FieldDistance;
    if (r.U32(at) != r.U32(layout4.bootEntryOffset) - layout4.entryFieldAdjustment) {
      problems.push_back("the field 62 bytes past cardAddress4's target holds " + Hex(r.U32(at)) +
                         ", not cardOffset0 - 4 = " + Hex(r.U32(layout4.bootEntryOffset) - 4));
    }
  }
  if (options.entryField && r.U16(layout4.headerVersion) == 5 &&
      r.U32(layout4.bootEntryOffset) >= 4) {
    const std::uint64_t at = r.U32(layout4.bootEntryOffset) - 4;
    if (r.U32(at) != at) {
      problems.push_back("the longword before the entry, at " + Hex(at) + ", holds " +
                         Hex(r.U32(at)) + ", not cardOffset0 - 4 = " + Hex(at));
    }
  }
  return problems;
}

std::string Describe(const HeapModel& m) {
  std::ostringstream out;
  out << "header version " << m.headerVersion << "\n";
  out << "card name " << Quoted(m.cardName) << "\n";
  out << "manufacturer " << Quoted(m.manufacturer) << "\n";
  out << "card created " << Hex(m.cardCreated) << "\n";
  out << "ROM base " << Hex(m.romBase) << "\n";
  out << "ROM size " << m.romSize << "\n";
  out << "heap size " << m.heapSize << "\n";
  if (m.headerVersion >= 5) {
    out << "company " << HexBytes(m.companyId) << ", hardware " << HexBytes(m.hardwareId)
        << ", build " << Quoted(m.buildText) << "\n";
  }
  out << "store name " << Quoted(m.storeName) << "\n";
  out << "store created " << Hex(m.storeCreated) << "\n";
  for (const AddressModel& a : m.headerAddresses) {
    out << "address at " << a.field << ": ";
    if (a.zero) {
      out << "0\n";
      continue;
    }
    out << "top byte " << Hex(a.topByte) << ", ";
    if (a.inChunk)
      out << "chunk of " << a.chunkSize << " bytes " << (a.within >= 0 ? "+" : "") << a.within;
    else
      out << "no chunk, offset " << Hex(a.offset);
    out << ", bytes " << HexBytes(a.first16) << "\n";
  }
  if (m.headerVersion != 4 && m.headerVersion != 5 && m.headerVersion != 6)
    out << "raw offsets at 0 and 122: " << Hex(m.rawOffset0) << " " << Hex(m.rawOffset122) << "\n";
  out << "directory chunk " << m.directoryChunkSize << " bytes, " << m.databases.size()
      << " entries\n";
  for (std::size_t k = 0; k < m.databases.size(); ++k) {
    const DatabaseModel& db = m.databases[k];
    out << "database " << k + 1 << ": ";
    if (!db.present) {
      out << "entry 0\n";
      continue;
    }
    out << Quoted(db.name) << " " << Quoted(db.typeCreator)
        << (db.resource ? " resource" : " record") << ", " << db.records.size() << " entries, gap "
        << HexBytes(db.gap) << "\n";
    out << "database " << k + 1 << " header " << HexBytes(db.header) << "\n";
    for (const auto& [block, which] :
         {std::pair{&db.appInfo, "AppInfo"}, std::pair{&db.sortInfo, "SortInfo"}}) {
      if (!block->present) continue;
      out << "database " << k + 1 << " " << which << " block: " << block->data.size() << " bytes "
          << HexBytes(block->data, 16) << " digest " << Hex(Digest(block->data)) << "\n";
    }
    for (std::size_t i = 0; i < db.records.size(); ++i) {
      const RecordModel& rec = db.records[i];
      out << "database " << k + 1 << " record " << i + 1 << ": entry " << HexBytes(rec.entry);
      if (!rec.hasChunk)
        out << ", no chunk\n";
      else
        out << ", " << rec.data.size() << " bytes " << HexBytes(rec.data, 16) << " digest "
            << Hex(Digest(rec.data)) << "\n";
    }
  }
  out << "free bytes " << m.freeBytes << "\n";
  out << "chain";
  for (std::uint32_t s : m.chainChunkSizes) out << " " << s;
  out << (m.chainEndsAtEndMarker ? " to the end marker" : " to a link of 0") << "\n";
  return out.str();
}

// GoogleTest finds this function by argument-dependent lookup and prints a HeapModel with it in
// failure messages, in place of raw bytes.
void PrintTo(const HeapModel& model, std::ostream* out) { *out << "\n" << Describe(model); }

// Lists the lines that differ, with "- " before those of expected and "+ " before those of actual.
// Lines common to both are left out.
std::string DescribeDifference(const HeapModel& expected, const HeapModel& actual) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  };
  const auto a = lines(Describe(expected));
  const auto b = lines(Describe(actual));
  std::ostringstream out;
  // The table below has a cell for each pair of lines, 4 bytes each, so 16 million pairs take
  // about 64 MB. Beyond that, lines are compared by position, where one inserted line makes those
  // after it differ too.
  if (a.size() * b.size() > 16'000'000) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string x = i < a.size() ? a[i] : "";
      const std::string y = i < b.size() ? b[i] : "";
      if (x != y) out << "- " << x << "\n+ " << y << "\n";
    }
    return out.str();
  }
  // Longest common subsequence of lines; the rest is the difference.
  std::vector<std::vector<std::uint32_t>> lcs(a.size() + 1,
                                              std::vector<std::uint32_t>(b.size() + 1, 0));
  // Filled from the end, so that lcs[i][j] is the length of the common part of the lines from i
  // and from j on. The walk below can then go forward and print in reading order.
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i, ++j;
    } else if (j < b.size() && (i == a.size() || lcs[i][j + 1] >= lcs[i + 1][j])) {
      out << "+ " << b[j++] << "\n";
    } else {
      // Reached only with lines of expected left: had they run out, the branch above would have
      // taken the line.
      out << "- " << a[i++] << "\n";
    }
  }
  return out.str();
}

::testing::AssertionResult HeapIsSound(const std::vector<std::string>& problems) {
  if (problems.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure()
                 << "the heap has " << problems.size() << " problem(s):";
  for (const std::string& line : problems) failure << "\n  " << line;
  return failure;
}

::testing::AssertionResult SameHeapFormat(const char* expectedText, const char* actualText,
                                          const HeapModel& expected, const HeapModel& actual) {
  // The model's equality decides the result, and the dumps are built only after it fails. The two
  // texts are the argument expressions that GoogleTest passes to a predicate formatter.
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << expectedText << " and " << actualText << " differ (- expected, + actual):\n"
         << DescribeDifference(expected, actual);
}

}  // namespace corvale::testing
