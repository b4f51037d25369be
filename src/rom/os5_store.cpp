#include "rom/os5_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/os5_layout.h"

namespace corvale::os5 {
namespace {

// Fields are read at offsets worked out from stored values, which a damaged image may
// put anywhere: one past 2^32 reads as 0, as one past the image does.
std::uint32_t Read16At(const RomImage& image, std::uint64_t at) {
  return at <= std::numeric_limits<std::uint32_t>::max()
             ? image.Read16(static_cast<std::uint32_t>(at))
             : 0u;
}
std::uint32_t Read32At(const RomImage& image, std::uint64_t at) {
  return at <= std::numeric_limits<std::uint32_t>::max()
             ? image.Read32(static_cast<std::uint32_t>(at))
             : 0u;
}

// A big-endian number of a database file's bytes, 0 for bytes past their end.
std::uint32_t FileNumber(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0u);
  return v;
}

// The image's bytes for the edits that move or fill a stretch at once.
std::uint8_t* Bytes(RomImage& image) { return image.Writable(image.RomSize()).data(); }

std::uint32_t RoundUp(const RomFormat& f, std::uint32_t n) {
  return (n + f.chunkAlignment - 1) & ~(f.chunkAlignment - 1);
}

// The card header.
std::uint32_t CardHeader(const RomImage& image) { return image.Format().cardHeaderOffset; }

// The image offset a stored card address designates; near 2^32 for one below the ROM's
// base. Every address of the store lies in the one span above the base that the NOR
// fills, so the whole 32 bits take part.
std::uint32_t Target(const RomImage& image, std::uint32_t address) {
  return address - image.RomBaseAddress();
}

// The data offset of the terminator that ends the heap, and its place: a 4-byte 0 in the
// heap's last bytes, which the free list's last link designates as though a chunk's
// header began there.
std::uint32_t TerminatorData(const RomImage& image) { return EndMarker(image); }
std::uint32_t TerminatorStart(const RomImage& image) {
  return EndMarker(image) - image.Format().chunkHeaderSize;
}

std::string CodeText(const RomImage& image, std::uint64_t at) {
  const std::uint32_t v = Read32At(image, at);
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string NameAt(const RomImage& image, std::uint64_t at) {
  return at <= std::numeric_limits<std::uint32_t>::max()
             ? ReadName(image, static_cast<std::uint32_t>(at))
             : std::string();
}

// A chunk's header start and end from its data offset.
std::uint32_t StartOf(const RomImage& image, std::uint32_t data) {
  return image.Format().ChunkHeaderStart(data);
}
std::uint32_t EndOf(const RomImage& image, std::uint32_t data) {
  return StartOf(image, data) + ChunkSize(image, data);
}

// The heap's chunks from the first, by their data offsets, as far as they tile (on an
// image that opening accepted, to the terminator: its rule "Heap tiling" says why not).
struct Walk {
  std::vector<std::uint32_t> chunks;
  // Whether a chunk's data begins at `data`.
  bool Holds(std::uint64_t data) const {
    const auto it = std::lower_bound(chunks.begin(), chunks.end(), data,
                                     [](std::uint32_t c, std::uint64_t d) { return c < d; });
    return it != chunks.end() && *it == data;
  }
};

Walk WalkHeap(const RomImage& image) {
  const RomFormat& f = image.Format();
  const std::uint32_t terminator = TerminatorStart(image);
  Walk walk;
  std::uint32_t data = f.firstChunkData;
  while (StartOf(image, data) < terminator) {
    const std::uint32_t at = StartOf(image, data);
    const std::uint32_t size = ChunkSize(image, data);
    const std::uint32_t adjustment = ChunkField(image, data, f.chunkSizeAdjustment);
    if (size < f.chunkHeaderSize || size % f.chunkAlignment != 0 ||
        size - f.chunkHeaderSize < adjustment || adjustment >= f.chunkAlignment ||
        std::uint64_t{at} + size > terminator)
      return walk;
    walk.chunks.push_back(data);
    data += size;
  }
  return walk;
}

bool IsResource(const RomImage& image, std::uint32_t header) {
  return (Read16At(image, std::uint64_t{header} + image.Format().dbAttributes) & 1) != 0;
}
std::uint32_t EntrySizeOf(const RomImage& image, bool resource) {
  return resource ? image.Format().resourceEntrySize : image.Format().recordEntrySize;
}
std::uint32_t DirectoryOf(const RomImage& image) {
  return Target(image, image.Read32(image.Format().directoryAddress));
}
std::uint32_t CountOf(const RomImage& image, std::uint32_t directory) {
  return Read16At(image, std::uint64_t{directory} + image.Format().directoryCount);
}
// Directory entry k, counted from 0.
std::uint64_t EntryField(const RomImage& image, std::uint32_t directory, std::uint32_t k) {
  const RomFormat& f = image.Format();
  return std::uint64_t{directory} + f.directoryList + std::uint64_t{f.directoryEntrySize} * k;
}
std::uint32_t HeaderAt(const RomImage& image, std::uint32_t directory, std::uint32_t k) {
  return Target(image, Read32At(image, EntryField(image, directory, k)));
}

// Every reference of database header `h` to its own chunks (AppInfo, SortInfo, entries
// with a chunk), in that order.
template <typename Visit>
void ForEachDatabaseReference(const RomImage& image, std::uint32_t h, Visit visit) {
  const RomFormat& f = image.Format();
  for (std::uint32_t field : {f.dbAppInfo, f.dbSortInfo}) {
    const std::uint64_t at = std::uint64_t{h} + field;
    if (Read32At(image, at) != 0) visit(at, Target(image, Read32At(image, at)));
  }
  const bool resource = IsResource(image, h);
  const std::uint32_t entrySize = EntrySizeOf(image, resource);
  const std::uint32_t count = Read16At(image, std::uint64_t{h} + f.recordCount);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = std::uint64_t{h} + f.recordList + std::uint64_t{entrySize} * i +
                             f.EntryLocationOffset(entrySize);
    if (Read32At(image, at) != 0) visit(at, Target(image, Read32At(image, at)));
  }
}

// The header fields that the boot code reads: where each designates, as an image offset.
enum class FieldKind { CardAddress, FromCardHeader };
struct BootField {
  std::uint32_t RomFormat::*field;
  FieldKind kind;
  bool required;  // may not hold 0
  const char* what;
};
constexpr BootField bootFields[] = {
    {&RomFormat::halEntryOffset, FieldKind::FromCardHeader, true, "the DAL's 'amdd' data"},
    {&RomFormat::secondHalEntryOffset, FieldKind::FromCardHeader, true, "the DAL's 'amdi' data"},
    {&RomFormat::startupCodeAddress, FieldKind::CardAddress, true, "the 'boot' 10001 resource"},
    {&RomFormat::secondStartupCodeAddress, FieldKind::CardAddress, true,
     "the 'boot' 10002 resource"},
    {&RomFormat::splashScreenAddress, FieldKind::CardAddress, false, "the splash screen"},
    {&RomFormat::hardResetScreenAddress, FieldKind::CardAddress, false, "the hard-reset screen"},
    {&RomFormat::thirdBitmapAddress, FieldKind::CardAddress, false, "the third bitmap"},
    {&RomFormat::thirdStartupCodeAddress, FieldKind::CardAddress, true,
     "the 'boot' 10003 resource"},
};
std::uint32_t FieldOffset(const RomImage& image, const BootField& b) {
  return image.Format().*b.field;
}
std::uint64_t BootFieldTarget(const RomImage& image, const BootField& b) {
  const std::uint32_t v = image.Read32(FieldOffset(image, b));
  return b.kind == FieldKind::FromCardHeader ? std::uint64_t{CardHeader(image)} + v
                                             : Target(image, v);
}
// The card header's branch: its offset, and where a branch word there leads.
std::uint32_t BranchField(const RomImage& image) { return image.Format().bootEntryOffset; }
std::int64_t BranchTarget(const RomImage& image, std::uint32_t word) {
  std::int64_t words = word & 0xFF'FFFF;
  if (words >= 0x80'0000) words -= 0x100'0000;
  return std::int64_t{BranchField(image)} + 8 + 4 * words;
}
std::uint32_t BranchTo(const RomImage& image, std::uint32_t target) {
  return armBranchAlways | ((target - BranchField(image) - 8) / 4 & 0xFF'FFFF);
}

// The data offsets of every chunk that the store refers to, for an image whose
// references all designate chunk data.
std::set<std::uint32_t> ReferredData(const RomImage& image) {
  std::set<std::uint32_t> referred;
  const std::int64_t branch = BranchTarget(image, image.Read32(BranchField(image)));
  if (branch >= 0) referred.insert(static_cast<std::uint32_t>(branch));
  for (const BootField& b : bootFields)
    if (image.Read32(FieldOffset(image, b)) != 0)
      referred.insert(static_cast<std::uint32_t>(BootFieldTarget(image, b)));
  const std::uint32_t d = DirectoryOf(image);
  referred.insert(d);
  const std::uint32_t count = CountOf(image, d);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t h = HeaderAt(image, d, k);
    referred.insert(h);
    ForEachDatabaseReference(image, h, [&](std::uint64_t, std::uint32_t t) { referred.insert(t); });
  }
  return referred;
}

bool OneFillByte(const RomImage& image, std::uint32_t data) {
  const std::uint32_t length = ChunkSize(image, data) - image.Format().chunkHeaderSize;
  if (length == 0) return true;
  if (EndOf(image, data) > image.RomSize()) return false;
  const std::uint8_t* bytes = image.Bytes().data() + data;
  const std::uint8_t fill = bytes[0];
  if (fill != 0x00 && fill != 0xFF) return false;
  return std::all_of(bytes, bytes + length, [fill](std::uint8_t b) { return b == fill; });
}

// Whether a chunk counts as free space.
std::vector<bool> FreeSpace(const RomImage& image, const Walk& walk) {
  const std::set<std::uint32_t> referred = ReferredData(image);
  std::vector<bool> free(walk.chunks.size());
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    const std::uint32_t c = walk.chunks[i];
    free[i] = ChunkIsFree(image, c) || (!referred.contains(c) && OneFillByte(image, c));
  }
  return free;
}

// The directory's order: type, creator, then the name's bytes.
using SortKey = std::tuple<std::uint32_t, std::uint32_t, std::string>;
SortKey KeyOf(const RomImage& image, std::uint32_t h) {
  const RomFormat& f = image.Format();
  return {Read32At(image, std::uint64_t{h} + f.dbType),
          Read32At(image, std::uint64_t{h} + f.dbCreator),
          NameAt(image, std::uint64_t{h} + f.dbName)};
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

// Writes the header of an allocated chunk of the ROM (locked, no hOffset) in front of
// `data`, and that of a free chunk, whose link Relink sets.
void WriteChunk(RomImage& image, std::uint32_t data, std::uint32_t size, std::uint32_t requested,
                std::uint32_t owner) {
  const RomFormat& f = image.Format();
  WriteChunkWords(image, data,
                  {{f.chunkSize, size},
                   {f.chunkSizeAdjustment, size - f.chunkHeaderSize - requested},
                   {f.chunkOwner, owner},
                   {f.chunkLockCount, f.romLockCount},
                   {f.chunkLink, 0}});
}
void WriteFreeChunk(RomImage& image, std::uint32_t data, std::uint32_t size) {
  const RomFormat& f = image.Format();
  WriteChunkWords(image, data, {{f.chunkSize, size}, {f.chunkFree, 1}, {f.chunkLink, 0}});
}

// Joins adjacent free chunks and links the free list through them in address order.
void Relink(RomImage& image) {
  const RomFormat& f = image.Format();
  const Walk walk = WalkHeap(image);
  std::vector<std::uint32_t> free;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    if (!ChunkIsFree(image, walk.chunks[i])) continue;
    const std::uint32_t data = walk.chunks[i];
    std::uint32_t size = ChunkSize(image, data);
    while (i + 1 < walk.chunks.size() && ChunkIsFree(image, walk.chunks[i + 1])) {
      const std::uint32_t joined = walk.chunks[++i];
      size += ChunkSize(image, joined);
      // The joined chunk's header becomes free data, zero as the rest.
      std::memset(Bytes(image) + StartOf(image, joined), 0, f.chunkHeaderSize);
    }
    WriteFreeChunk(image, data, size);
    free.push_back(data);
  }
  image.Write32(f.freeChunkWords, free.empty() ? 0 : f.FreeChunkWordsFor(free.front()));
  for (std::size_t k = 0; k < free.size(); ++k) {
    const std::uint32_t next = k + 1 < free.size() ? free[k + 1] : TerminatorData(image);
    WriteChunkField(image, free[k], f.chunkLink, (next - free[k]) / 2);
  }
}

// After the bytes of [from, to) moved by `delta`: every reference that designated them
// designates them where they are now. The directory and the headers are read where they
// lie after the move.
void Relocate(RomImage& image, std::uint32_t from, std::uint32_t to, std::int32_t delta) {
  const RomFormat& f = image.Format();
  const auto moved = [&](std::uint64_t target) { return target >= from && target < to; };
  const auto fix = [&](std::uint64_t field) {
    const std::uint32_t stored = Read32At(image, field);
    if (stored != 0 && moved(Target(image, stored)))
      image.Write32(static_cast<std::uint32_t>(field), stored + static_cast<std::uint32_t>(delta));
  };
  const std::int64_t branch = BranchTarget(image, image.Read32(BranchField(image)));
  if (branch >= 0 && moved(static_cast<std::uint64_t>(branch)))
    image.Write32(BranchField(image), BranchTo(image, static_cast<std::uint32_t>(branch + delta)));
  for (const BootField& b : bootFields) {
    const std::uint32_t field = FieldOffset(image, b);
    if (image.Read32(field) == 0) continue;
    if (!moved(BootFieldTarget(image, b))) continue;
    image.Add32(field, delta);
  }
  fix(f.directoryAddress);
  const std::uint32_t d = DirectoryOf(image);
  const std::uint32_t count = CountOf(image, d);
  for (std::uint32_t k = 0; k < count; ++k) {
    fix(EntryField(image, d, k));
    ForEachDatabaseReference(image, HeaderAt(image, d, k),
                             [&](std::uint64_t field, std::uint32_t) { fix(field); });
  }
}

// The highest free chunk below the directory, which the directory grows into or gives
// back to when its entries need another 8 bytes or 8 fewer.
std::optional<std::uint32_t> LastFreeChunk(const RomImage& image) {
  const Walk walk = WalkHeap(image);
  for (auto it = walk.chunks.rbegin(); it != walk.chunks.rend(); ++it)
    if (ChunkIsFree(image, *it)) return *it;
  return std::nullopt;
}

// Moves everything from the end of free chunk `free` (`freeSize` bytes) up to the
// directory's first `directoryBytes` data bytes by `delta` (-8: the directory grows into
// it; +8: it gives 8 bytes back to it), zeroes what the move leaves behind, and corrects
// what it shifted. The caller writes the directory's new chunk header.
void ShiftBelowDirectory(RomImage& image, std::uint32_t free, std::uint32_t freeSize,
                         std::int32_t delta, std::uint32_t directoryBytes) {
  const std::uint32_t d = DirectoryOf(image);
  const std::uint32_t from = StartOf(image, free) + freeSize;
  const std::uint32_t to = d + directoryBytes;
  std::uint8_t* bytes = Bytes(image);
  std::memmove(bytes + from + delta, bytes + from, to - from);
  const std::uint32_t shrunk = freeSize + static_cast<std::uint32_t>(delta);
  if (shrunk != 0) WriteFreeChunk(image, free, shrunk);
  if (delta > 0) std::memset(bytes + from, 0, static_cast<std::size_t>(delta));
  const std::uint32_t end = to + static_cast<std::uint32_t>(delta);
  std::memset(bytes + end, 0, TerminatorStart(image) - end);
  Relocate(image, from, to, delta);
}

// A little-endian number of a file's bytes, as a NOR image holds its fields.
std::uint32_t ProbeNumber(std::span<const std::uint8_t> b, std::uint64_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width; i-- > 0;) {
    const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
    v = v << 8 | (byte < b.size() ? b[static_cast<std::size_t>(byte)] : 0u);
  }
  return v;
}
bool VersionSixHeaderAt(std::span<const std::uint8_t> file, std::uint64_t at) {
  const RomFormat& f = palmOs5Format;
  return ProbeNumber(file, at + f.cardSignature - f.cardHeaderOffset, 4) == cardSignatureValue &&
         ProbeNumber(file, at + f.headerVersion - f.cardHeaderOffset, 2) == headerVersion6;
}

}  // namespace

bool IsNorImage(std::span<const std::uint8_t> file) {
  return VersionSixHeaderAt(file, palmOs5Format.cardHeaderOffset);
}

std::optional<std::uint32_t> CardHeaderElsewhere(std::span<const std::uint8_t> file) {
  // The ROM's cards begin on 64 KiB boundaries of the flash; the small ROM's card header,
  // behind the boot stub, is no such place and is not taken for the big ROM's.
  constexpr std::uint32_t step = 0x1'0000;
  const RomFormat& f = palmOs5Format;
  const std::uint32_t cardHeaderSize = f.cardUnusedEnd - f.cardHeaderOffset;
  for (std::uint64_t at = 0; at + cardHeaderSize <= file.size(); at += step) {
    if (at != f.cardHeaderOffset && VersionSixHeaderAt(file, at))
      return static_cast<std::uint32_t>(at);
  }
  return std::nullopt;
}

std::vector<BootReference> BootReferences(const RomImage& image) {
  std::vector<BootReference> references;
  for (const BootField& b : bootFields) {
    const std::uint32_t field = FieldOffset(image, b);
    references.push_back(
        {field, BootFieldTarget(image, b), image.Read32(field) == 0, b.required, b.what});
  }
  return references;
}

std::optional<std::int64_t> BootBranchTarget(const RomImage& image) {
  const std::uint32_t word = image.Read32(BranchField(image));
  if ((word & 0xFF00'0000) != armBranchAlways) return std::nullopt;
  return BranchTarget(image, word);
}

bool InDirectoryOrder(const RomImage& image, std::uint32_t before, std::uint32_t after) {
  return SortedPair(KeyOf(image, before), KeyOf(image, after));
}

CardInfo CardInfoOf(const RomImage& image) {
  const RomFormat& f = image.Format();
  CardInfo info;
  info.cardName = ReadName(image, f.cardName);
  info.manufacturer = ReadName(image, f.manufacturer);
  info.cardCreated = image.Read32(f.cardCreated);
  info.companyId = CodeText(image, f.companyId);
  info.halId = CodeText(image, f.halId);
  info.romVersion = image.Read32(f.cardRomVersion);
  info.romVersionText = ReadName(image, f.buildText);
  info.storeName = ReadName(image, f.storeName);
  info.storeCreated = image.Read32(f.storeCreated);
  return info;
}

std::uint32_t FreeBytes(const RomImage& image) {
  const Walk walk = WalkHeap(image);
  const std::vector<bool> free = FreeSpace(image, walk);
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i)
    if (free[i]) total += ChunkSize(image, walk.chunks[i]);
  return total;
}

std::uint32_t LargestFreeStretch(const RomImage& image) {
  const Walk walk = WalkHeap(image);
  const std::vector<bool> free = FreeSpace(image, walk);
  std::uint32_t largest = 0;
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    run = free[i] ? run + ChunkSize(image, walk.chunks[i]) : 0;
    largest = std::max(largest, run);
  }
  return largest;
}

void ToEditForm(RomImage& image) {
  const Walk walk = WalkHeap(image);
  const std::vector<bool> free = FreeSpace(image, walk);
  for (std::size_t i = 0; i < walk.chunks.size(); ++i)
    if (free[i] && !ChunkIsFree(image, walk.chunks[i]))
      WriteFreeChunk(image, walk.chunks[i], ChunkSize(image, walk.chunks[i]));
  Relink(image);
}

// The file's attributes, big-endian at 0x20 of its header; bit 0: resource database.
bool IsResourceDatabase(const NewDatabase& db) {
  return db.fields.size() > 0x21 && (db.fields[0x21] & 1) != 0;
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

std::vector<RunChunk> RunOf(const RomFormat& f, const NewDatabase& db) {
  std::vector<RunChunk> run;
  const auto add = [&](int what, std::size_t length) {
    const auto requested = static_cast<std::uint32_t>(length);
    run.push_back({what, requested, f.chunkHeaderSize + RoundUp(f, requested)});
  };
  for (std::size_t i = db.entries.size(); i-- > 0;)
    if (!db.entries[i].data.empty()) add(static_cast<int>(i), db.entries[i].data.size());
  if (!db.sortInfo.empty()) add(sortInfoChunk, db.sortInfo.size());
  if (!db.appInfo.empty()) add(appInfoChunk, db.appInfo.size());
  const std::uint32_t entrySize = IsResourceDatabase(db) ? f.resourceEntrySize : f.recordEntrySize;
  add(headerChunk, f.recordList + entrySize * db.entries.size());
  return run;
}

std::uint32_t RunSize(const std::vector<RunChunk>& run) {
  std::uint32_t total = 0;
  for (const RunChunk& c : run) total += c.size;
  return total;
}

// The directory's requested length for `count` entries.
std::uint32_t DirectoryBytes(const RomFormat& f, std::uint32_t count) {
  return f.directoryList + f.directoryEntrySize * count;
}

// How much the directory chunk grows (+8), or shrinks (-8), for `count` entries to become
// `count + change`.
std::int32_t DirectoryGrowth(const RomFormat& f, std::uint32_t count, std::int32_t change) {
  const std::uint32_t before = RoundUp(f, DirectoryBytes(f, count));
  // Modulo 2^32: a change of -1 takes one entry away.
  const std::uint32_t after =
      RoundUp(f, DirectoryBytes(f, count + static_cast<std::uint32_t>(change)));
  return static_cast<std::int32_t>(after) - static_cast<std::int32_t>(before);
}

// Rewrites the directory's chunk header for `count` entries at its data offset `d`: the
// heap's last chunk, up to the terminator.
void WriteDirectoryChunk(RomImage& image, std::uint32_t d, std::uint32_t count) {
  const RomFormat& f = image.Format();
  WriteChunk(image, d, TerminatorStart(image) - StartOf(image, d), DirectoryBytes(f, count),
             f.headerChunkOwner);
  image.Write16(d + f.directoryCount, count);
}

}  // namespace

std::uint32_t BytesNeeded(const RomImage& image, const NewDatabase& db) {
  const RomFormat& f = image.Format();
  const std::int32_t growth = DirectoryGrowth(f, CountOf(image, DirectoryOf(image)), 1);
  return RunSize(RunOf(f, db)) + static_cast<std::uint32_t>(growth);
}

std::optional<std::uint32_t> Import(RomImage& image, const NewDatabase& db) {
  const RomFormat& f = image.Format();
  const std::vector<RunChunk> run = RunOf(f, db);
  const std::uint32_t total = RunSize(run);
  const std::uint32_t count = CountOf(image, DirectoryOf(image));
  const std::int32_t growth = DirectoryGrowth(f, count, 1);

  // The lowest free chunk that holds the run, counting the directory's growth out of the
  // last free chunk.
  const Walk walk = WalkHeap(image);
  const std::optional<std::uint32_t> last = LastFreeChunk(image);
  if (growth > 0 && !last) return std::nullopt;
  std::optional<std::uint32_t> place;
  std::uint32_t placeSize = 0;
  for (const std::uint32_t c : walk.chunks) {
    if (!ChunkIsFree(image, c)) continue;
    const std::uint32_t size = ChunkSize(image, c);
    const std::uint32_t room =
        last && c == *last ? size - static_cast<std::uint32_t>(growth) : size;
    if (room >= total) {
      place = c;
      placeSize = size;
      break;
    }
  }
  if (!place) return std::nullopt;

  if (growth > 0) {
    ShiftBelowDirectory(image, *last, ChunkSize(image, *last), -growth, DirectoryBytes(f, count));
    WriteDirectoryChunk(image, DirectoryOf(image), count);
    if (*place == *last) placeSize -= static_cast<std::uint32_t>(growth);
  }

  // The run, from the free chunk's start; what it leaves stays free.
  std::uint32_t at = *place;  // the data offset of the run's next chunk
  std::vector<std::uint32_t> entryData(db.entries.size(), 0);
  std::uint32_t appInfo = 0;
  std::uint32_t sortInfo = 0;
  for (const RunChunk& c : run) {
    const std::uint32_t owner = c.what == headerChunk ? f.headerChunkOwner : f.recordChunkOwner;
    WriteChunk(image, at, c.size, c.requested, owner);
    std::uint8_t* data = Bytes(image) + at;
    std::memset(data, 0, c.size - f.chunkHeaderSize);
    if (c.what >= 0) {
      const std::span<const std::uint8_t> bytes = db.entries[static_cast<std::size_t>(c.what)].data;
      std::copy(bytes.begin(), bytes.end(), data);
      entryData[static_cast<std::size_t>(c.what)] = at;
    } else if (c.what == sortInfoChunk) {
      std::copy(db.sortInfo.begin(), db.sortInfo.end(), data);
      sortInfo = at;
    } else if (c.what == appInfoChunk) {
      std::copy(db.appInfo.begin(), db.appInfo.end(), data);
      appInfo = at;
    }
    at += c.size;
  }
  if (placeSize > total) WriteFreeChunk(image, at, placeSize - total);

  // The header: the file's fields (big-endian, at the same offsets as the header's) in
  // the image's byte order, then the entries.
  const std::uint32_t h = at - run.back().size;
  const std::span<const std::uint8_t> fields = db.fields;
  std::copy_n(fields.begin(), std::min<std::size_t>(32, fields.size()), Bytes(image) + h);
  image.Write16(h + f.dbAttributes, FileNumber(fields, f.dbAttributes, 2));
  image.Write16(h + f.dbVersion, FileNumber(fields, f.dbVersion, 2));
  for (std::uint32_t field : {f.dbCreated, f.dbModified, f.dbBackedUp, f.dbModificationNumber,
                              f.dbType, f.dbCreator, f.dbUniqueIdSeed})
    image.Write32(h + field, FileNumber(fields, field, 4));
  image.Write32(h + f.dbAppInfo, appInfo == 0 ? 0 : image.OffsetToAddress(appInfo));
  image.Write32(h + f.dbSortInfo, sortInfo == 0 ? 0 : image.OffsetToAddress(sortInfo));
  image.Write32(h + f.dbNextRecordList, 0);
  image.Write16(h + f.recordCount, static_cast<std::uint32_t>(db.entries.size()));
  // The pad as the ROM's own databases have it.
  const std::uint32_t d = DirectoryOf(image);
  const std::uint32_t pad =
      count == 0 ? 0 : Read16At(image, std::uint64_t{HeaderAt(image, d, 0)} + f.dbPad);
  image.Write16(h + f.dbPad, pad);
  const bool resource = IsResourceDatabase(db);
  const std::uint32_t entrySize = EntrySizeOf(image, resource);
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    const std::uint8_t* carried = db.entries[i].carried;
    const std::uint32_t address = entryData[i] == 0 ? 0 : image.OffsetToAddress(entryData[i]);
    const auto e = static_cast<std::uint32_t>(h + f.recordList + entrySize * i);
    if (resource) {
      image.Write32(e + f.resourceEntryType, FileNumber({carried, 4}, 0, 4));
      image.Write16(e + f.resourceEntryId, FileNumber({carried + 4, 2}, 0, 2));
      image.Write16(e + f.resourceEntryId + 2, 0);
      image.Write32(e + f.resourceEntryLocation, address);
    } else {
      image.Write32(e + f.recordEntryLocation, address);
      image.Write8(e + f.recordEntryAttributes, carried[0]);
      image.Write24(e + f.recordEntryUniqueId, FileNumber({carried + 1, 3}, 0, 3));
    }
  }

  // The directory entry, in sorted place: behind every database of a lower type and
  // creator and, among those of its own, by name in the order they keep (by bytes, or
  // without regard to case where the ROM's own are so sorted).
  const SortKey key = KeyOf(image, h);
  const auto keyAt = [&](std::uint32_t k) { return KeyOf(image, HeaderAt(image, d, k)); };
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
  std::uint8_t* bytes = Bytes(image);
  std::memmove(bytes + EntryField(image, d, position + 1), bytes + EntryField(image, d, position),
               f.directoryEntrySize * (count - position));
  image.Write32(static_cast<std::uint32_t>(EntryField(image, d, position)),
                image.OffsetToAddress(h));
  WriteDirectoryChunk(image, d, count + 1);
  Relink(image);
  return position + 1;
}

void Remove(RomImage& image, std::uint32_t position) {
  const RomFormat& f = image.Format();
  const std::uint32_t d = DirectoryOf(image);
  const std::uint32_t count = CountOf(image, d);
  if (position == 0 || position > count) return;
  const std::uint32_t h = HeaderAt(image, d, position - 1);

  // Its chunks become free chunks, their data zero.
  std::vector<std::uint32_t> chunks{h};
  ForEachDatabaseReference(image, h, [&](std::uint64_t, std::uint32_t t) { chunks.push_back(t); });
  for (std::uint32_t data : chunks) {
    const std::uint32_t size = ChunkSize(image, data);
    std::memset(Bytes(image) + data, 0, size - f.chunkHeaderSize);
    WriteFreeChunk(image, data, size);
  }

  // Its directory entry goes; a directory 8 bytes shorter gives them to the free chunk
  // below it.
  std::uint8_t* bytes = Bytes(image);
  std::memmove(bytes + EntryField(image, d, position - 1), bytes + EntryField(image, d, position),
               f.directoryEntrySize * (count - position));
  image.Write32(static_cast<std::uint32_t>(EntryField(image, d, count - 1)), 0);
  image.Write16(d + f.directoryCount, count - 1);
  Relink(image);
  if (DirectoryGrowth(f, count, -1) < 0) {
    const std::optional<std::uint32_t> last = LastFreeChunk(image);
    ShiftBelowDirectory(image, *last, ChunkSize(image, *last),
                        static_cast<std::int32_t>(f.chunkAlignment), DirectoryBytes(f, count - 1));
    WriteDirectoryChunk(image, DirectoryOf(image), count - 1);
    Relink(image);
  } else {
    WriteDirectoryChunk(image, d, count - 1);
  }
}

std::uint32_t BootFieldInto(const RomImage& image, std::uint32_t position) {
  const std::uint32_t d = DirectoryOf(image);
  if (position == 0 || position > CountOf(image, d)) return 0;
  const std::uint32_t h = HeaderAt(image, d, position - 1);
  std::set<std::uint64_t> own{h};
  ForEachDatabaseReference(image, h, [&](std::uint64_t, std::uint32_t t) { own.insert(t); });
  const std::int64_t branch = BranchTarget(image, image.Read32(BranchField(image)));
  if (branch >= 0 && own.contains(static_cast<std::uint64_t>(branch))) return BranchField(image);
  for (const BootField& b : bootFields) {
    const std::uint32_t field = FieldOffset(image, b);
    if (image.Read32(field) != 0 && own.contains(BootFieldTarget(image, b))) return field;
  }
  return 0;
}

bool HoldsBootData(const RomImage& image, std::uint32_t position) {
  return BootFieldInto(image, position) != 0;
}

}  // namespace corvale::os5
