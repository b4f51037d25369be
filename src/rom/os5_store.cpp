#include "rom/os5_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "rom/os5_layout.h"

namespace corvale::os5 {
namespace {

// Little-endian reads that yield 0 for bytes outside the image, and writes that drop them.
std::uint32_t Get8(std::span<const std::uint8_t> b, std::uint64_t at) {
  return at < b.size() ? b[static_cast<std::size_t>(at)] : 0u;
}
std::uint32_t Get16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return Get8(b, at) | Get8(b, at + 1) << 8;
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::uint64_t at) {
  if (at + 4 <= b.size()) {
    const std::uint8_t* p = b.data() + at;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  return Get16(b, at) | Get16(b, at + 2) << 16;
}
void Put8(std::span<std::uint8_t> b, std::uint64_t at, std::uint32_t v) {
  if (at < b.size()) b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
}
void Put16(std::span<std::uint8_t> b, std::uint64_t at, std::uint32_t v) {
  Put8(b, at, v);
  Put8(b, at + 1, v >> 8);
}
void Put32(std::span<std::uint8_t> b, std::uint64_t at, std::uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
std::uint32_t BigEndian(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0u);
  return v;
}
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> 8 * i));
}

std::uint32_t RoundUp(std::uint32_t n) { return (n + chunkGranule - 1) & ~(chunkGranule - 1); }

constexpr std::uint32_t card = cardHeaderStart;
constexpr std::uint32_t store = storeHeaderStart;

// The NOR offset a stored card address designates; near 2^32 for one below the card base.
std::uint32_t Target(std::uint32_t address) { return address - cardAddressBase; }
std::uint32_t AddressOf(std::uint32_t offset) { return offset + cardAddressBase; }

std::string Text(std::span<const std::uint8_t> b, std::uint64_t at) {
  std::string text;
  for (std::uint64_t i = 0; i < 32 && Get8(b, at + i) != 0; ++i)
    text.push_back(static_cast<char>(Get8(b, at + i)));
  return text;
}
// A four-character code in reading order.
std::string Code(std::span<const std::uint8_t> b, std::uint64_t at) {
  const std::uint32_t v = Get32(b, at);
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

struct Chunk {
  std::uint32_t start = 0;  // the header's NOR offset; data at start + 8
  std::uint32_t size = 0;
  std::uint32_t adjustment = 0;
  bool free = false;
  std::uint32_t Data() const { return start + chunkHeaderSize; }
  std::uint32_t End() const { return start + size; }
  std::uint32_t Requested() const {
    return size >= chunkHeaderSize + adjustment ? size - chunkHeaderSize - adjustment : 0;
  }
};

Chunk ChunkAt(std::span<const std::uint8_t> nor, std::uint32_t start) {
  const std::uint32_t word0 = Get32(nor, start);
  return {start, word0 & chunkSizeMask, word0 >> sizeAdjustmentShift & 0xF,
          (word0 & freeChunkFlag) != 0};
}

// The heap's chunks from the first, as far as they tile; `problem` says where they stop
// doing so.
struct Walk {
  std::vector<Chunk> chunks;
  std::string problem;
  // The chunk whose data begins at `data`, if any.
  const Chunk* AtData(std::uint64_t data) const {
    const auto it = std::lower_bound(
        chunks.begin(), chunks.end(), data,
        [](const Chunk& c, std::uint64_t d) { return std::uint64_t{c.Data()} < d; });
    return it != chunks.end() && it->Data() == data ? &*it : nullptr;
  }
};

Walk WalkHeap(std::span<const std::uint8_t> nor) {
  Walk walk;
  std::uint32_t at = firstChunkStart;
  while (at < heapTerminator) {
    const Chunk c = ChunkAt(nor, at);
    if (c.size < chunkHeaderSize || c.size % chunkGranule != 0) {
      walk.problem =
          fmt::format("the chunk at {:#x} has size {}, not a multiple of 8 from 8", at, c.size);
      return walk;
    }
    if (c.size - chunkHeaderSize < c.adjustment || c.adjustment >= chunkGranule) {
      walk.problem = fmt::format("the chunk at {:#x} of {} bytes has a size adjustment of {}", at,
                                 c.size, c.adjustment);
      return walk;
    }
    if (std::uint64_t{at} + c.size > heapTerminator) {
      walk.problem = fmt::format("the chunk at {:#x} of {} bytes runs past the terminator at {:#x}",
                                 at, c.size, heapTerminator);
      return walk;
    }
    walk.chunks.push_back(c);
    at += c.size;
  }
  return walk;
}

// Where the store refers to chunk data: the directory, its entries, and each database's
// AppInfo, SortInfo and entry addresses (all card addresses).
struct Reference {
  std::uint32_t field;   // NOR offset of the stored card address
  std::uint32_t target;  // the NOR offset it designates
};

std::uint32_t EntrySize(bool resource) { return resource ? resourceEntrySize : recordEntrySize; }
std::uint32_t EntryAddressOffset(bool resource) {
  return resource ? resourceEntryAddress : recordEntryAddress;
}
bool IsResource(std::span<const std::uint8_t> nor, std::uint32_t header) {
  return (Get16(nor, std::uint64_t{header} + dbAttributes) & 1) != 0;
}
std::uint32_t DirectoryOf(std::span<const std::uint8_t> nor) {
  return Target(Get32(nor, store + directoryAddress));
}
std::uint32_t CountOf(std::span<const std::uint8_t> nor, std::uint32_t directory) {
  return Get16(nor, std::uint64_t{directory} + directoryCount);
}
std::uint64_t EntryField(std::uint32_t directory, std::uint32_t k) {
  return std::uint64_t{directory} + directoryEntries + std::uint64_t{directoryEntrySize} * k;
}

// Every reference of database header `h` to its own chunks (AppInfo, SortInfo, entries
// with a chunk), in that order.
template <typename Visit>
void ForEachDatabaseReference(std::span<const std::uint8_t> nor, std::uint32_t h, Visit visit) {
  for (std::uint32_t field : {dbAppInfo, dbSortInfo}) {
    const std::uint64_t at = std::uint64_t{h} + field;
    if (Get32(nor, at) != 0) visit(at, Target(Get32(nor, at)));
  }
  const bool resource = IsResource(nor, h);
  const std::uint32_t count = Get16(nor, std::uint64_t{h} + dbRecordCount);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = std::uint64_t{h} + dbEntries + std::uint64_t{EntrySize(resource)} * i +
                             EntryAddressOffset(resource);
    if (Get32(nor, at) != 0) visit(at, Target(Get32(nor, at)));
  }
}

// The header fields that the boot code reads: where each designates, as a NOR offset.
enum class FieldKind { CardAddress, FromCardHeader };
struct BootField {
  std::uint32_t field;
  FieldKind kind;
  bool required;  // may not hold 0
  const char* what;
};
constexpr BootField bootFields[] = {
    {card + dalDataOffset, FieldKind::FromCardHeader, true, "the DAL's 'amdd' data"},
    {card + dalInfoOffset, FieldKind::FromCardHeader, true, "the DAL's 'amdi' data"},
    {store + startupCodeAddress, FieldKind::CardAddress, true, "the 'boot' 10001 resource"},
    {store + startupDataAddress, FieldKind::CardAddress, true, "the 'boot' 10002 resource"},
    {store + splashScreenAddress, FieldKind::CardAddress, false, "the splash screen"},
    {store + hardResetScreenAddress, FieldKind::CardAddress, false, "the hard-reset screen"},
    {store + thirdBitmapAddress, FieldKind::CardAddress, false, "the third bitmap"},
    {store + bootCodeAddress, FieldKind::CardAddress, true, "the 'boot' 10003 resource"},
};
std::uint64_t BootFieldTarget(std::span<const std::uint8_t> nor, const BootField& f) {
  const std::uint32_t v = Get32(nor, f.field);
  return f.kind == FieldKind::FromCardHeader ? std::uint64_t{card} + v : Target(v);
}
std::int64_t BranchTarget(std::uint32_t word) {
  std::int64_t words = word & 0xFF'FFFF;
  if (words >= 0x80'0000) words -= 0x100'0000;
  return std::int64_t{card + bootBranch} + 8 + 4 * words;
}
std::uint32_t BranchTo(std::uint32_t target) {
  return armBranchAlways | ((target - (card + bootBranch) - 8) / 4 & 0xFF'FFFF);
}

// The data offsets of every chunk that the store refers to, for an image whose
// references all designate chunk data.
std::set<std::uint32_t> ReferredData(std::span<const std::uint8_t> nor) {
  std::set<std::uint32_t> referred;
  const std::int64_t branch = BranchTarget(Get32(nor, card + bootBranch));
  if (branch >= 0) referred.insert(static_cast<std::uint32_t>(branch));
  for (const BootField& f : bootFields)
    if (Get32(nor, f.field) != 0)
      referred.insert(static_cast<std::uint32_t>(BootFieldTarget(nor, f)));
  const std::uint32_t d = DirectoryOf(nor);
  referred.insert(d);
  const std::uint32_t count = CountOf(nor, d);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t h = Target(Get32(nor, EntryField(d, k)));
    referred.insert(h);
    ForEachDatabaseReference(nor, h, [&](std::uint64_t, std::uint32_t t) { referred.insert(t); });
  }
  return referred;
}

bool OneFillByte(std::span<const std::uint8_t> nor, const Chunk& c) {
  const std::uint32_t length = c.size - chunkHeaderSize;
  if (length == 0) return true;
  if (c.End() > nor.size()) return false;
  const std::uint8_t fill = nor[c.Data()];
  if (fill != 0x00 && fill != 0xFF) return false;
  const std::uint8_t* data = nor.data() + c.Data();
  return std::all_of(data, data + length, [fill](std::uint8_t b) { return b == fill; });
}

// Whether a chunk counts as free space.
std::vector<bool> FreeSpace(std::span<const std::uint8_t> nor, const Walk& walk) {
  const std::set<std::uint32_t> referred = ReferredData(nor);
  std::vector<bool> free(walk.chunks.size());
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    const Chunk& c = walk.chunks[i];
    free[i] = c.free || (!referred.contains(c.Data()) && OneFillByte(nor, c));
  }
  return free;
}

// The directory's order: type, creator, then the name's bytes.
using SortKey = std::tuple<std::uint32_t, std::uint32_t, std::string>;
SortKey KeyOf(std::span<const std::uint8_t> nor, std::uint32_t h) {
  return {Get32(nor, std::uint64_t{h} + dbType), Get32(nor, std::uint64_t{h} + dbCreator),
          Text(nor, std::uint64_t{h} + dbName)};
}
bool KeyLess(const SortKey& a, const SortKey& b) {
  if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
  if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
  const std::string& x = std::get<2>(a);
  const std::string& y = std::get<2>(b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
  });
}

// Names of one type and creator without regard to case, then by their bytes.
std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}
bool CaselessLess(const SortKey& a, const SortKey& b) {
  const std::string x = Lowered(std::get<2>(a));
  const std::string y = Lowered(std::get<2>(b));
  return x != y ? x < y : KeyLess(a, b);
}

// Whether two neighbours in the directory are in its order. Names of the same type and
// creator are taken in order by their bytes or, as the system's own comparison may have
// sorted them, without regard to case.
bool SortedPair(const SortKey& a, const SortKey& b) {
  if (KeyLess(a, b)) return true;
  if (std::get<0>(a) != std::get<0>(b) || std::get<1>(a) != std::get<1>(b)) return false;
  return Lowered(std::get<2>(a)) < Lowered(std::get<2>(b));
}

// Writes a chunk header.
void WriteChunk(std::span<std::uint8_t> nor, std::uint32_t start, std::uint32_t size,
                std::uint32_t requested, std::uint32_t owner) {
  Put32(nor, start, size | (size - chunkHeaderSize - requested) << sizeAdjustmentShift);
  Put32(nor, start + 4, owner << ownerShift | romLockCount << lockShift);
}
void WriteFreeChunk(std::span<std::uint8_t> nor, std::uint32_t start, std::uint32_t size) {
  Put32(nor, start, size | freeChunkFlag);
  Put32(nor, start + 4, 0);
}

// Joins adjacent free chunks and links the free list through them in address order.
void Relink(std::span<std::uint8_t> nor) {
  const Walk walk = WalkHeap(nor);
  std::vector<std::uint32_t> free;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    if (!walk.chunks[i].free) continue;
    const std::uint32_t start = walk.chunks[i].start;
    std::uint32_t size = walk.chunks[i].size;
    while (i + 1 < walk.chunks.size() && walk.chunks[i + 1].free) {
      // The joined chunk's header becomes free data, zero as the rest.
      std::memset(nor.data() + walk.chunks[i + 1].start, 0, chunkHeaderSize);
      size += walk.chunks[++i].size;
    }
    WriteFreeChunk(nor, start, size);
    free.push_back(start);
  }
  Put32(nor, heapStart + firstFreeChunk, free.empty() ? 0 : (free.front() - heapStart) / 2);
  for (std::size_t k = 0; k < free.size(); ++k) {
    const std::uint32_t next = k + 1 < free.size() ? free[k + 1] : heapTerminator;
    Put32(nor, free[k] + 4, (next - free[k]) / 2);
  }
}

// After the bytes of [from, to) moved by `delta`: every reference that designated them
// designates them where they are now. The directory and the headers are read where they
// lie after the move.
void Relocate(std::span<std::uint8_t> nor, std::uint32_t from, std::uint32_t to,
              std::int32_t delta) {
  const auto moved = [&](std::uint64_t target) { return target >= from && target < to; };
  const auto fix = [&](std::uint64_t field) {
    if (Get32(nor, field) != 0 && moved(Target(Get32(nor, field))))
      Put32(nor, field, Get32(nor, field) + static_cast<std::uint32_t>(delta));
  };
  const std::int64_t branch = BranchTarget(Get32(nor, card + bootBranch));
  if (branch >= 0 && moved(static_cast<std::uint64_t>(branch)))
    Put32(nor, card + bootBranch, BranchTo(static_cast<std::uint32_t>(branch + delta)));
  for (const BootField& f : bootFields) {
    if (Get32(nor, f.field) == 0) continue;
    if (!moved(BootFieldTarget(nor, f))) continue;
    Put32(nor, f.field, Get32(nor, f.field) + static_cast<std::uint32_t>(delta));
  }
  fix(store + directoryAddress);
  const std::uint32_t d = DirectoryOf(nor);
  const std::uint32_t count = CountOf(nor, d);
  for (std::uint32_t k = 0; k < count; ++k) {
    fix(EntryField(d, k));
    const std::uint32_t h = Target(Get32(nor, EntryField(d, k)));
    ForEachDatabaseReference(nor, h, [&](std::uint64_t field, std::uint32_t) { fix(field); });
  }
}

// The highest free chunk below the directory, which the directory grows into or gives
// back to when its entries need another 8 bytes or 8 fewer.
std::optional<Chunk> LastFreeChunk(std::span<const std::uint8_t> nor) {
  const Walk walk = WalkHeap(nor);
  for (auto it = walk.chunks.rbegin(); it != walk.chunks.rend(); ++it)
    if (it->free) return *it;
  return std::nullopt;
}

// Moves everything from the end of free chunk `f` up to the directory's first
// `directoryBytes` data bytes by `delta` (-8: the directory grows into `f`; +8: it gives 8
// bytes back to it), zeroes what the move leaves behind, and corrects what it shifted.
// The caller writes the directory's new chunk header.
void ShiftBelowDirectory(std::span<std::uint8_t> nor, const Chunk& f, std::int32_t delta,
                         std::uint32_t directoryBytes) {
  const std::uint32_t d = DirectoryOf(nor);
  const std::uint32_t from = f.End();
  const std::uint32_t to = d + directoryBytes;
  std::memmove(nor.data() + from + delta, nor.data() + from, to - from);
  const std::uint32_t freeSize = f.size + static_cast<std::uint32_t>(delta);
  if (freeSize != 0) WriteFreeChunk(nor, f.start, freeSize);
  if (delta > 0) std::memset(nor.data() + from, 0, static_cast<std::size_t>(delta));
  const std::uint32_t end = to + static_cast<std::uint32_t>(delta);
  std::memset(nor.data() + end, 0, heapTerminator - end);
  Relocate(nor, from, to, delta);
}

}  // namespace

bool IsNorImage(std::span<const std::uint8_t> file) {
  return Get32(file, card + cardSignature) == cardSignatureValue &&
         Get16(file, card + cardHeaderVersion) == headerVersion6;
}

std::optional<std::uint32_t> CardHeaderElsewhere(std::span<const std::uint8_t> file) {
  // The ROM's cards begin on 64 KiB boundaries of the flash; the small ROM's card header,
  // behind the boot stub, is no such place and is not taken for the big ROM's.
  constexpr std::uint32_t step = 0x1'0000;
  for (std::uint64_t at = 0; at + cardHeaderSize <= file.size(); at += step) {
    if (at != card && Get32(file, at + cardSignature) == cardSignatureValue &&
        Get16(file, at + cardHeaderVersion) == headerVersion6)
      return static_cast<std::uint32_t>(at);
  }
  return std::nullopt;
}

std::string RefusalDetail(std::span<const std::uint8_t> nor) {
  if (nor.size() != norImageSize)
    return fmt::format("a Palm OS 5 NOR image of {} bytes, not {}", nor.size(), norImageSize);
  const auto differs = [&](const char* what, std::uint64_t at, std::uint32_t wanted) {
    const std::uint32_t value = Get32(nor, at);
    return value == wanted
               ? std::string()
               : fmt::format("{} at {:#x} holds {:#x}, not {:#x}", what, at, value, wanted);
  };
  for (const std::string& detail :
       {differs("the card header's block list address", card + cardBlockListAddress,
                AddressOf(blockListStart)),
        differs("the card header's big ROM address", card + bigRomAddress, AddressOf(card)),
        differs("the card header's ROM size", card + romSizeField, norImageSize - card),
        differs("the store header's signature", store + storeSignature, storeSignatureValue),
        differs("the store header's heap list address", store + heapListAddress,
                AddressOf(heapListStart)),
        differs("the heap's size", heapStart + heapSize, norImageSize - heapStart)}) {
    if (!detail.empty()) return detail;
  }
  // The heap list: one heap, at the heap's place (its address after the count, aligned or
  // not: the system reads only the count and the address).
  if (Get16(nor, heapListStart) != 1 || (Get32(nor, heapListStart + 4) != AddressOf(heapStart) &&
                                         Get32(nor, heapListStart + 2) != AddressOf(heapStart)))
    return fmt::format("the heap list at {:#x} does not hold the one heap at {:#x}", heapListStart,
                       AddressOf(heapStart));

  const Walk walk = WalkHeap(nor);
  if (!walk.problem.empty()) return walk.problem;
  if (walk.chunks.empty() || walk.chunks.back().End() != heapTerminator)
    return fmt::format("the heap's chunks end at {:#x}, not at the terminator at {:#x}",
                       walk.chunks.empty() ? firstChunkStart : walk.chunks.back().End(),
                       heapTerminator);
  if (Get32(nor, heapTerminator) != 0)
    return fmt::format("the heap's terminator at {:#x} holds {:#x}, not 0", heapTerminator,
                       Get32(nor, heapTerminator));

  // The free list: forward through every free chunk, in address order, to the terminator.
  {
    std::vector<std::uint32_t> free;
    for (const Chunk& c : walk.chunks)
      if (c.free) free.push_back(c.start);
    const std::uint32_t first = Get32(nor, heapStart + firstFreeChunk);
    std::uint64_t at = first == 0 ? heapTerminator : heapStart + 2 * std::uint64_t{first};
    for (std::uint32_t expected : free) {
      if (at != expected)
        return fmt::format("the free list leads to {:#x}, not to the free chunk at {:#x}", at,
                           expected);
      at += 2 * std::uint64_t{Get32(nor, at + 4) & hOffsetMask};
    }
    if (at != heapTerminator)
      return fmt::format("the free list's last link leads to {:#x}, not to the terminator", at);
  }

  // References: each designates an allocated chunk's data, no chunk twice.
  std::map<std::uint32_t, std::string> users;
  const auto use = [&](std::uint64_t target, const std::string& who) -> std::string {
    const Chunk* c = walk.AtData(target);
    if (c == nullptr || c->free)
      return fmt::format("{} designates {:#x}, which is no allocated chunk's data", who, target);
    const auto [it, added] = users.emplace(static_cast<std::uint32_t>(target), who);
    if (!added) return fmt::format("{} designates the chunk of {}", who, it->second);
    return {};
  };
  const std::uint32_t d = DirectoryOf(nor);
  if (std::string p = use(d, "the directory address"); !p.empty()) return p;
  const Chunk* dir = walk.AtData(d);
  if (dir != &walk.chunks.back()) return "the directory is not the heap's last chunk";
  const std::uint32_t count = CountOf(nor, d);
  if (dir->Requested() != directoryEntries + directoryEntrySize * count)
    return fmt::format("the directory's chunk holds {} bytes for {} entries", dir->Requested(),
                       count);
  if (Get32(nor, std::uint64_t{d} + directoryNextList) != 0)
    return "the directory continues in a further list";
  std::vector<std::uint32_t> headers;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t h = Target(Get32(nor, EntryField(d, k)));
    if (std::string p = use(h, fmt::format("directory entry {}", k + 1)); !p.empty()) return p;
    headers.push_back(h);
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t h = headers[k];
    const std::string db = fmt::format("database {} (\"{}\")", k + 1, Text(nor, h));
    const bool resource = IsResource(nor, h);
    const std::uint32_t records = Get16(nor, std::uint64_t{h} + dbRecordCount);
    const std::uint32_t wanted = dbEntries + EntrySize(resource) * records;
    // Room beyond the entries reads as nothing and goes with the chunk; too little room
    // would put entries in the next chunk.
    if (walk.AtData(h)->Requested() < wanted)
      return fmt::format(
          "the header chunk of {} holds {} bytes, fewer than the {} of its {} entries", db,
          walk.AtData(h)->Requested(), wanted, records);
    if (Get32(nor, std::uint64_t{h} + dbNextRecordList) != 0)
      return fmt::format("{} continues in a further record list", db);
    std::string problem;
    ForEachDatabaseReference(nor, h, [&](std::uint64_t field, std::uint32_t target) {
      if (problem.empty())
        problem = use(target, fmt::format("the field at {:#x} of {}", field, db));
    });
    if (!problem.empty()) return problem;
    if (k > 0 && !SortedPair(KeyOf(nor, headers[k - 1]), KeyOf(nor, h)))
      return fmt::format(
          "the directory is not sorted by type, creator and name: {} does not sort after "
          "\"{}\"",
          db, Text(nor, headers[k - 1]));
  }

  // The header fields that the boot code reads.
  const std::uint32_t branch = Get32(nor, card + bootBranch);
  if ((branch & 0xFF00'0000) != armBranchAlways ||
      BranchTarget(branch) != std::int64_t{walk.chunks.front().Data()})
    return fmt::format(
        "the card header's word at {:#x} is {:#x}, no branch to the heap's first "
        "chunk at {:#x}",
        card + bootBranch, branch, walk.chunks.front().Data());
  for (const BootField& f : bootFields) {
    if (Get32(nor, f.field) == 0 && !f.required) continue;
    const std::uint64_t target = BootFieldTarget(nor, f);
    const Chunk* c = walk.AtData(target);
    if (c == nullptr || c->free)
      return fmt::format(
          "the header field at {:#x} ({}) designates {:#x}, which is no allocated chunk's data",
          f.field, f.what, target);
  }
  return {};
}

CardInfo CardInfoOf(std::span<const std::uint8_t> nor) {
  CardInfo info;
  info.cardName = Text(nor, card + cardName);
  info.manufacturer = Text(nor, card + cardManufacturer);
  info.cardCreated = Get32(nor, card + cardCreated);
  info.companyId = Code(nor, card + companyId);
  info.halId = Code(nor, card + halId);
  info.romVersion = Get32(nor, card + romVersion);
  info.romVersionText = Text(nor, card + romVersionText);
  info.storeName = Text(nor, store + storeName);
  info.storeCreated = Get32(nor, store + storeCreated);
  return info;
}

std::uint32_t StoredDatabaseCount(std::span<const std::uint8_t> nor) {
  return CountOf(nor, DirectoryOf(nor));
}

std::vector<StoredDatabase> StoredDatabases(std::span<const std::uint8_t> nor) {
  std::vector<StoredDatabase> list;
  const Walk walk = WalkHeap(nor);
  const auto sizeAt = [&](std::uint64_t data) {
    const Chunk* c = walk.AtData(data);
    return c == nullptr ? 0u : c->size;
  };
  const auto requestedAt = [&](std::uint32_t address) {
    const Chunk* c = address == 0 ? nullptr : walk.AtData(Target(address));
    return c == nullptr ? 0u : c->Requested();
  };
  const std::uint32_t d = DirectoryOf(nor);
  const std::uint32_t count = CountOf(nor, d);
  for (std::uint32_t k = 0; k < count; ++k) {
    StoredDatabase db;
    const std::uint32_t h = Target(Get32(nor, EntryField(d, k)));
    db.header = h;
    db.name = Text(nor, std::uint64_t{h} + dbName);
    db.type = Code(nor, std::uint64_t{h} + dbType);
    db.creator = Code(nor, std::uint64_t{h} + dbCreator);
    db.resource = IsResource(nor, h);
    db.attributes = static_cast<std::uint16_t>(Get16(nor, std::uint64_t{h} + dbAttributes));
    db.version = static_cast<std::uint16_t>(Get16(nor, std::uint64_t{h} + dbVersion));
    db.created = Get32(nor, std::uint64_t{h} + dbCreated);
    db.modified = Get32(nor, std::uint64_t{h} + dbModified);
    db.backedUp = Get32(nor, std::uint64_t{h} + dbBackedUp);
    db.modificationNumber = Get32(nor, std::uint64_t{h} + dbModificationNumber);
    db.uniqueIdSeed = Get32(nor, std::uint64_t{h} + dbUniqueIdSeed);
    db.records = Get16(nor, std::uint64_t{h} + dbRecordCount);
    db.appInfoSize = requestedAt(Get32(nor, std::uint64_t{h} + dbAppInfo));
    db.sortInfoSize = requestedAt(Get32(nor, std::uint64_t{h} + dbSortInfo));
    db.size = sizeAt(h);
    ForEachDatabaseReference(nor, h, [&](std::uint64_t, std::uint32_t t) { db.size += sizeAt(t); });
    list.push_back(std::move(db));
  }
  return list;
}

std::uint32_t FreeBytes(std::span<const std::uint8_t> nor) {
  const Walk walk = WalkHeap(nor);
  const std::vector<bool> free = FreeSpace(nor, walk);
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i)
    if (free[i]) total += walk.chunks[i].size;
  return total;
}

std::uint32_t LargestFreeStretch(std::span<const std::uint8_t> nor) {
  const Walk walk = WalkHeap(nor);
  const std::vector<bool> free = FreeSpace(nor, walk);
  std::uint32_t largest = 0;
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    run = free[i] ? run + walk.chunks[i].size : 0;
    largest = std::max(largest, run);
  }
  return largest;
}

void ToEditForm(std::span<std::uint8_t> nor) {
  const Walk walk = WalkHeap(nor);
  const std::vector<bool> free = FreeSpace(nor, walk);
  for (std::size_t i = 0; i < walk.chunks.size(); ++i)
    if (free[i] && !walk.chunks[i].free)
      WriteFreeChunk(nor, walk.chunks[i].start, walk.chunks[i].size);
  Relink(nor);
}

bool IsResourceDatabase(const NewDatabase& db) {
  return db.fields.size() > dbAttributes + 1 && (db.fields[dbAttributes + 1] & 1) != 0;
}

namespace {

// The chunks of a new database from the lowest up: entries from the last, SortInfo,
// AppInfo, then the header. Index: entry index, or -1 SortInfo, -2 AppInfo, -3 header.
struct RunChunk {
  int what;
  std::uint32_t requested;
  std::uint32_t size;
};
constexpr int sortInfoChunk = -1;
constexpr int appInfoChunk = -2;
constexpr int headerChunk = -3;

std::vector<RunChunk> RunOf(const NewDatabase& db) {
  std::vector<RunChunk> run;
  const auto add = [&](int what, std::size_t length) {
    const auto requested = static_cast<std::uint32_t>(length);
    run.push_back({what, requested, chunkHeaderSize + RoundUp(requested)});
  };
  for (std::size_t i = db.entries.size(); i-- > 0;)
    if (!db.entries[i].data.empty()) add(static_cast<int>(i), db.entries[i].data.size());
  if (!db.sortInfo.empty()) add(sortInfoChunk, db.sortInfo.size());
  if (!db.appInfo.empty()) add(appInfoChunk, db.appInfo.size());
  add(headerChunk, dbEntries + EntrySize(IsResourceDatabase(db)) * db.entries.size());
  return run;
}

std::uint32_t RunSize(const std::vector<RunChunk>& run) {
  std::uint32_t total = 0;
  for (const RunChunk& c : run) total += c.size;
  return total;
}

// How much the directory chunk grows (+8), or shrinks (-8), for `count` entries to become
// `count + change`.
std::int32_t DirectoryGrowth(std::uint32_t count, std::int32_t change) {
  const std::uint32_t before = RoundUp(directoryEntries + directoryEntrySize * count);
  // Modulo 2^32: a change of -1 takes one entry away.
  const std::uint32_t changed = count + static_cast<std::uint32_t>(change);
  const std::uint32_t after = RoundUp(directoryEntries + directoryEntrySize * changed);
  return static_cast<std::int32_t>(after) - static_cast<std::int32_t>(before);
}

// Rewrites the directory's chunk header for `count` entries at its data offset `d`.
void WriteDirectoryChunk(std::span<std::uint8_t> nor, std::uint32_t d, std::uint32_t count) {
  WriteChunk(nor, d - chunkHeaderSize, heapTerminator - (d - chunkHeaderSize),
             directoryEntries + directoryEntrySize * count, headerChunkOwner);
  Put16(nor, std::uint64_t{d} + directoryCount, count);
}

}  // namespace

std::uint32_t BytesNeeded(std::span<const std::uint8_t> nor, const NewDatabase& db) {
  const std::int32_t growth = DirectoryGrowth(StoredDatabaseCount(nor), 1);
  return RunSize(RunOf(db)) + static_cast<std::uint32_t>(growth);
}

std::optional<std::uint32_t> Import(std::span<std::uint8_t> nor, const NewDatabase& db) {
  const std::vector<RunChunk> run = RunOf(db);
  const std::uint32_t total = RunSize(run);
  const std::uint32_t count = StoredDatabaseCount(nor);
  const std::int32_t growth = DirectoryGrowth(count, 1);

  // The lowest free chunk that holds the run, counting the directory's growth out of the
  // last free chunk.
  const Walk walk = WalkHeap(nor);
  const std::optional<Chunk> last = LastFreeChunk(nor);
  if (growth > 0 && !last) return std::nullopt;
  std::optional<Chunk> place;
  for (const Chunk& c : walk.chunks) {
    if (!c.free) continue;
    const std::uint32_t room =
        last && c.start == last->start ? c.size - static_cast<std::uint32_t>(growth) : c.size;
    if (room >= total) {
      place = c;
      break;
    }
  }
  if (!place) return std::nullopt;

  if (growth > 0) {
    ShiftBelowDirectory(nor, *last, -growth, directoryEntries + directoryEntrySize * count);
    WriteDirectoryChunk(nor, DirectoryOf(nor), count);
    if (place->start == last->start) place->size -= static_cast<std::uint32_t>(growth);
  }

  // The run, from the free chunk's start; what it leaves stays free.
  std::uint32_t at = place->start;
  std::vector<std::uint32_t> entryData(db.entries.size(), 0);
  std::uint32_t appInfo = 0;
  std::uint32_t sortInfo = 0;
  for (const RunChunk& c : run) {
    const std::uint32_t owner = c.what == headerChunk ? headerChunkOwner : dataChunkOwner;
    WriteChunk(nor, at, c.size, c.requested, owner);
    std::uint8_t* data = nor.data() + at + chunkHeaderSize;
    std::memset(data, 0, c.size - chunkHeaderSize);
    if (c.what >= 0) {
      const std::span<const std::uint8_t> bytes = db.entries[static_cast<std::size_t>(c.what)].data;
      std::copy(bytes.begin(), bytes.end(), data);
      entryData[static_cast<std::size_t>(c.what)] = at + chunkHeaderSize;
    } else if (c.what == sortInfoChunk) {
      std::copy(db.sortInfo.begin(), db.sortInfo.end(), data);
      sortInfo = at + chunkHeaderSize;
    } else if (c.what == appInfoChunk) {
      std::copy(db.appInfo.begin(), db.appInfo.end(), data);
      appInfo = at + chunkHeaderSize;
    }
    at += c.size;
  }
  if (place->size > total) WriteFreeChunk(nor, at, place->size - total);

  // The header: the file's fields turned little-endian, then the entries.
  const std::uint32_t h = at - run.back().size + chunkHeaderSize;
  const std::span<const std::uint8_t> f = db.fields;
  std::copy_n(f.begin(), std::min<std::size_t>(32, f.size()), nor.begin() + h);
  Put16(nor, std::uint64_t{h} + dbAttributes, BigEndian(f, 0x20, 2));
  Put16(nor, std::uint64_t{h} + dbVersion, BigEndian(f, 0x22, 2));
  for (std::uint32_t field :
       {dbCreated, dbModified, dbBackedUp, dbModificationNumber, dbType, dbCreator, dbUniqueIdSeed})
    Put32(nor, std::uint64_t{h} + field, BigEndian(f, field, 4));
  Put32(nor, std::uint64_t{h} + dbAppInfo, appInfo == 0 ? 0 : AddressOf(appInfo));
  Put32(nor, std::uint64_t{h} + dbSortInfo, sortInfo == 0 ? 0 : AddressOf(sortInfo));
  Put32(nor, std::uint64_t{h} + dbNextRecordList, 0);
  Put16(nor, std::uint64_t{h} + dbRecordCount, static_cast<std::uint32_t>(db.entries.size()));
  // The pad as the ROM's own databases have it.
  const std::uint32_t d = DirectoryOf(nor);
  const std::uint32_t pad =
      count == 0 ? 0 : Get16(nor, Target(Get32(nor, EntryField(d, 0))) + dbPad);
  Put16(nor, std::uint64_t{h} + dbPad, pad);
  const bool resource = IsResourceDatabase(db);
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    const std::uint8_t* carried = db.entries[i].carried;
    const std::uint32_t address = entryData[i] == 0 ? 0 : AddressOf(entryData[i]);
    const std::uint64_t e = std::uint64_t{h} + dbEntries + EntrySize(resource) * i;
    if (resource) {
      Put32(nor, e, BigEndian({carried, 4}, 0, 4));
      Put16(nor, e + 4, BigEndian({carried + 4, 2}, 0, 2));
      Put16(nor, e + 6, 0);
      Put32(nor, e + resourceEntryAddress, address);
    } else {
      Put32(nor, e + recordEntryAddress, address);
      std::copy_n(carried, 4, nor.begin() + static_cast<std::ptrdiff_t>(e + 4));
    }
  }

  // The directory entry, in sorted place: behind every database of a lower type and
  // creator and, among those of its own, by name in the order they keep (by bytes, or
  // without regard to case where the ROM's own are so sorted).
  const SortKey key = KeyOf(nor, h);
  const auto keyAt = [&](std::uint32_t k) {
    return KeyOf(nor, Target(Get32(nor, EntryField(d, k))));
  };
  const auto group = [](const SortKey& a) {
    return std::make_pair(std::get<0>(a), std::get<1>(a));
  };
  std::uint32_t position = 0;
  while (position < count && group(keyAt(position)) < group(key)) ++position;
  std::uint32_t end = position;
  bool byBytes = true;
  for (; end < count && group(keyAt(end)) == group(key); ++end)
    if (end > position && !KeyLess(keyAt(end - 1), keyAt(end))) byBytes = false;
  while (position < end &&
         !(byBytes ? KeyLess(key, keyAt(position)) : CaselessLess(key, keyAt(position))))
    ++position;
  std::memmove(nor.data() + EntryField(d, position + 1), nor.data() + EntryField(d, position),
               directoryEntrySize * (count - position));
  Put32(nor, EntryField(d, position), AddressOf(h));
  WriteDirectoryChunk(nor, d, count + 1);
  Relink(nor);
  return position + 1;
}

void Remove(std::span<std::uint8_t> nor, std::uint32_t position) {
  const std::uint32_t d = DirectoryOf(nor);
  const std::uint32_t count = CountOf(nor, d);
  if (position == 0 || position > count) return;
  const std::uint32_t h = Target(Get32(nor, EntryField(d, position - 1)));

  // Its chunks become free chunks, their data zero.
  std::vector<std::uint32_t> chunks{h};
  ForEachDatabaseReference(nor, h, [&](std::uint64_t, std::uint32_t t) { chunks.push_back(t); });
  for (std::uint32_t data : chunks) {
    const Chunk c = ChunkAt(nor, data - chunkHeaderSize);
    std::memset(nor.data() + data, 0, c.size - chunkHeaderSize);
    WriteFreeChunk(nor, c.start, c.size);
  }

  // Its directory entry goes; a directory 8 bytes shorter gives them to the free chunk
  // below it.
  std::memmove(nor.data() + EntryField(d, position - 1), nor.data() + EntryField(d, position),
               directoryEntrySize * (count - position));
  Put32(nor, EntryField(d, count - 1), 0);
  Put16(nor, std::uint64_t{d} + directoryCount, count - 1);
  Relink(nor);
  if (DirectoryGrowth(count, -1) < 0) {
    const std::optional<Chunk> last = LastFreeChunk(nor);
    ShiftBelowDirectory(nor, *last, static_cast<std::int32_t>(chunkGranule),
                        directoryEntries + directoryEntrySize * (count - 1));
    WriteDirectoryChunk(nor, DirectoryOf(nor), count - 1);
    Relink(nor);
  } else {
    WriteDirectoryChunk(nor, d, count - 1);
  }
}

std::uint32_t BootFieldInto(std::span<const std::uint8_t> nor, std::uint32_t position) {
  const std::uint32_t d = DirectoryOf(nor);
  if (position == 0 || position > CountOf(nor, d)) return 0;
  const std::uint32_t h = Target(Get32(nor, EntryField(d, position - 1)));
  std::set<std::uint64_t> own{h};
  ForEachDatabaseReference(nor, h, [&](std::uint64_t, std::uint32_t t) { own.insert(t); });
  const std::int64_t branch = BranchTarget(Get32(nor, card + bootBranch));
  if (branch >= 0 && own.contains(static_cast<std::uint64_t>(branch))) return card + bootBranch;
  for (const BootField& f : bootFields)
    if (Get32(nor, f.field) != 0 && own.contains(BootFieldTarget(nor, f))) return f.field;
  return 0;
}

bool HoldsBootData(std::span<const std::uint8_t> nor, std::uint32_t position) {
  return BootFieldInto(nor, position) != 0;
}

std::uint32_t DatabaseHeader(std::span<const std::uint8_t> nor, std::uint32_t position) {
  const std::uint32_t d = DirectoryOf(nor);
  if (position == 0 || position > CountOf(nor, d)) return 0;
  return Target(Get32(nor, EntryField(d, position - 1)));
}

std::string TypeCreatorOf(std::span<const std::uint8_t> nor, std::uint32_t header) {
  return Code(nor, std::uint64_t{header} + dbType) + Code(nor, std::uint64_t{header} + dbCreator);
}

std::uint32_t EntryCountOf(std::span<const std::uint8_t> nor, std::uint32_t header) {
  return Get16(nor, std::uint64_t{header} + dbRecordCount);
}

bool IsResourceHeader(std::span<const std::uint8_t> nor, std::uint32_t header) {
  return IsResource(nor, header);
}

std::vector<std::uint8_t> DatabaseFile(std::span<const std::uint8_t> nor, std::uint32_t position) {
  const std::uint32_t d = DirectoryOf(nor);
  if (position == 0 || position > CountOf(nor, d)) return {};
  const std::uint32_t h = Target(Get32(nor, EntryField(d, position - 1)));
  const Walk walk = WalkHeap(nor);
  const auto data = [&](std::uint32_t address) -> std::span<const std::uint8_t> {
    const Chunk* c = address == 0 ? nullptr : walk.AtData(Target(address));
    if (c == nullptr) return {};
    return nor.subspan(c->Data(), c->Requested());
  };
  const bool resource = IsResource(nor, h);
  const std::uint32_t count = Get16(nor, std::uint64_t{h} + dbRecordCount);
  const std::span<const std::uint8_t> appInfo = data(Get32(nor, std::uint64_t{h} + dbAppInfo));
  const std::span<const std::uint8_t> sortInfo = data(Get32(nor, std::uint64_t{h} + dbSortInfo));
  const std::uint32_t fileEntrySize = resource ? 10 : 8;
  const std::uint32_t firstData = 78 + fileEntrySize * count + 2;

  std::vector<std::uint8_t> out(nor.begin() + h, nor.begin() + h + 32);
  PutBigEndian(out, Get16(nor, std::uint64_t{h} + dbAttributes), 2);
  PutBigEndian(out, Get16(nor, std::uint64_t{h} + dbVersion), 2);
  for (std::uint32_t field : {dbCreated, dbModified, dbBackedUp, dbModificationNumber})
    PutBigEndian(out, Get32(nor, std::uint64_t{h} + field), 4);
  std::uint32_t next = firstData;
  PutBigEndian(out, appInfo.empty() ? 0 : next, 4);
  next += static_cast<std::uint32_t>(appInfo.size());
  PutBigEndian(out, sortInfo.empty() ? 0 : next, 4);
  next += static_cast<std::uint32_t>(sortInfo.size());
  for (std::uint32_t field : {dbType, dbCreator, dbUniqueIdSeed})
    PutBigEndian(out, Get32(nor, std::uint64_t{h} + field), 4);
  PutBigEndian(out, 0, 4);  // next record list
  PutBigEndian(out, count, 2);
  std::vector<std::span<const std::uint8_t>> records;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t e = std::uint64_t{h} + dbEntries + std::uint64_t{EntrySize(resource)} * i;
    const std::span<const std::uint8_t> bytes = data(Get32(nor, e + EntryAddressOffset(resource)));
    if (resource) {
      PutBigEndian(out, Get32(nor, e), 4);
      PutBigEndian(out, Get16(nor, e + 4), 2);
      PutBigEndian(out, next, 4);
    } else {
      PutBigEndian(out, next, 4);
      for (std::uint64_t b = 4; b < 8; ++b)
        out.push_back(static_cast<std::uint8_t>(Get8(nor, e + b)));
    }
    next += static_cast<std::uint32_t>(bytes.size());
    records.push_back(bytes);
  }
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), appInfo.begin(), appInfo.end());
  out.insert(out.end(), sortInfo.begin(), sortInfo.end());
  for (const auto& bytes : records) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace corvale::os5
