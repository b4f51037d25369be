/*
 * Reads a NOR image through a bounds-tolerant little-endian reader and serves three test helpers:
 * one lists broken rules, one decodes the image into a model that can be compared, and one
 * compares the bytes in front of the chunks of two images. The first two start from the same walk
 * of the heap, a map of chunks keyed by data offset, and resolve card addresses by looking them up
 * in it. The verifier also records which chunk each reference claims, so its later checks for
 * slack and header fields depend on the directory and database passes having run first.
 */
#include "support/os5_heap_checker.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "support/big_endian.h"
#include "support/little_endian.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {
namespace {

using namespace os5;

constexpr std::uint32_t chunkHeader = 8;
constexpr std::uint32_t freeFlag = 0x8000'0000;

std::string Hex(std::uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

// The checker's own reading: little-endian, 0 for any byte outside the image.
class Reader {
 public:
  // Keeps only a view, so the image must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> nor) : nor_(nor) {}
  std::uint8_t U8(std::uint64_t at) const {
    // The index is compared at 64 bits before it is narrowed, so an offset beyond 4 GiB yields 0
    // and does not wrap round to a byte inside the image.
    return at < nor_.size() ? nor_[static_cast<std::size_t>(at)] : 0;
  }
  std::uint32_t U16(std::uint64_t at) const { return GetLittleEndianOrZero(nor_, at, 2); }
  std::uint32_t U32(std::uint64_t at) const { return GetLittleEndianOrZero(nor_, at, 4); }
  // Gives n bytes even where they run past the image, padded with zeros. The second bound caps the
  // result at norSize, because n can come from a chunk's 24-bit size field, which can state up to
  // 16 MiB.
  Bytes Take(std::uint64_t at, std::uint64_t n) const {
    Bytes bytes;
    for (std::uint64_t i = 0; i < n && i < norSize; ++i) bytes.push_back(U8(at + i));
    return bytes;
  }
  std::string Text(std::uint64_t at) const {
    std::string text;
    // A name that fills its 32-byte field has no closing zero, so the count ends it as well.
    for (int i = 0; i < 32 && U8(at + i) != 0; ++i) text.push_back(static_cast<char>(U8(at + i)));
    return text;
  }
  // The NOR offset a card address designates (near 2^32 below the card base).
  static std::uint32_t Target(std::uint32_t address) { return address - cardBase; }
  // The bytes of a four-character code in reading order, as a database file holds it.
  Bytes Code(std::uint64_t at) const {
    // The field is stored as a little-endian number, so 'psys' lies in the image as "sysp";
    // reading it as a number and writing it big-endian restores "psys".
    Bytes code(4);
    Put32(code, 0, U32(at));
    return code;
  }

 private:
  std::span<const std::uint8_t> nor_;
};

// A chunk header decoded. The order of the fields matters, because WalkHeap fills them by
// position.
struct Chunk {
  std::uint32_t size = 0;
  // Bytes at the chunk's end that were not requested, there only to round its size up to a
  // multiple of 8.
  std::uint32_t adjustment = 0;
  bool free = false;
  // For a free chunk, the distance from its header to the next free chunk's header, or to the
  // terminator, in units of 2 bytes; 0 for an allocated chunk.
  std::uint32_t hOffset = 0;
  std::uint32_t owner = 0;
  std::uint32_t lock = 0;
  std::uint32_t requested() const {
    // A chunk of 312 bytes with an adjustment of 3 requested 312 - 8 - 3 = 301 bytes. A header too
    // small for its own adjustment gives 0, where the plain subtraction would wrap to nearly 4
    // GiB.
    return size >= chunkHeader + adjustment ? size - chunkHeader - adjustment : 0;
  }
};

// Every chunk of the heap by its data offset, walked from the first.
struct Walk {
  // The key is the header's offset plus 8, since card addresses designate a chunk's data and not
  // its header.
  std::map<std::uint32_t, Chunk> chunks;
  std::uint64_t end = 0;  // where the walk stopped: a chunk header's place
  std::string problem;
};

// Steps from header to header by the size each one states. Each accepted size is at least 8, so
// the walk ends on any input. It stops at the first bad size, because the place of the next header
// is then unknown; the chunks found up to there stay in the map. A last chunk that overruns the
// terminator is recorded too and shows only in the end offset.
Walk WalkHeap(const Reader& r) {
  Walk walk;
  std::uint64_t at = firstChunk;
  while (at < terminator) {
    const std::uint32_t word0 = r.U32(at);
    const std::uint32_t word1 = r.U32(at + 4);
    // The first word holds the size in bits 0 to 23, the adjustment in bits 24 to 27 and the free
    // flag in bit 31: 0x03000138 is an allocated chunk of 312 bytes with an adjustment of 3. The
    // second holds hOffset, owner and lock: 0xF2000000 is hOffset 0, owner 2, lock 15.
    Chunk c{word0 & 0xFF'FFFF, word0 >> 24 & 0xF, (word0 & freeFlag) != 0,
            word1 & 0xFF'FFFF, word1 >> 24 & 0xF, word1 >> 28};
    // A size of 0 would keep the walk on one spot for ever. Offsets outside a short image read as
    // 0 and so end up here as well.
    if (c.size < chunkHeader || c.size % 8 != 0) {
      walk.problem = "chunk size: the chunk at " + Hex(at) + " has size " + std::to_string(c.size) +
                     ", not a multiple of 8 from 8";
      break;
    }
    walk.chunks[static_cast<std::uint32_t>(at + chunkHeader)] = c;
    at += c.size;
  }
  walk.end = at;
  return walk;
}

// The order of the directory: type, creator, then the name's bytes.
using SortKey = std::tuple<std::uint32_t, std::uint32_t, std::string>;
SortKey KeyOf(const Reader& r, std::uint32_t header) {
  // The sums are made at 64 bits so that a header offset near 2^32 reads as zeros and does not
  // wrap to the start of the image.
  return {r.U32(header + std::uint64_t{dbType}), r.U32(header + std::uint64_t{dbCreator}),
          r.Text(header)};
}
// A strict order: two databases with the same type, creator and name are not less than each other
// either way, so the directory check reports duplicates too.
bool KeyLess(const SortKey& a, const SortKey& b) {
  if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
  if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
  const std::string& x = std::get<2>(a);
  const std::string& y = std::get<2>(b);
  // The name's bytes compare as unsigned values, so 0xE9 sorts after 'z' whether or not the
  // platform's char is signed.
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
  });
}

bool IsResourceDb(const Reader& r, std::uint32_t header) {
  // Bit 0 of the attributes word at 0x20 tells resource databases from record databases; it
  // decides the size and layout of the entries.
  return (r.U16(header + std::uint64_t{0x20}) & 1) != 0;
}
std::uint32_t EntrySize(bool resource) { return resource ? resourceEntrySize : recordEntrySize; }
// The address field of entry i (from 0).
std::uint64_t EntryAddressField(std::uint32_t header, std::uint32_t i, bool resource) {
  // A resource entry holds its type at 0, ID at 4, pad at 6 and address at 8, while a record entry
  // begins with its address. Callers rely on this when they reach back by 8 or 4 from the field to
  // a resource's type or ID.
  return std::uint64_t{header} + dbEntries + std::uint64_t{EntrySize(resource)} * i +
         (resource ? 8 : 0);
}

// The branch's target: card + 8 + the sign-extended 24-bit word count x 4.
std::int64_t BranchTarget(std::uint32_t word) {
  // The offset counts from the instruction's own place plus 8, as the ARM program counter reads
  // two instructions ahead. With the card header at 0x20000, 0xEA000089 leads to 0x20008 + 4 x
  // 0x89 = 0x2022C. A count of 0xFFFFFE becomes -2 and leads back to the branch itself.
  std::int64_t words = word & 0xFF'FFFF;
  if (words >= 0x80'0000) words -= 0x100'0000;
  return std::int64_t{card} + 8 + 4 * words;
}

bool OneFillByte(const Reader& r, std::uint32_t data, std::uint32_t length) {
  // A chunk of only a header has no data to hold, so it counts as filled.
  if (length == 0) return true;
  const std::uint8_t fill = r.U8(data);
  if (fill != 0x00 && fill != 0xFF) return false;
  for (std::uint32_t i = 1; i < length; ++i)
    if (r.U8(std::uint64_t{data} + i) != fill) return false;
  return true;
}

// The chunks the store refers to: databases' headers, blocks and entries, the directory.
struct References {
  // Data offset to a description of the first reference that claimed the chunk, which the message
  // for a second claim then names.
  std::map<std::uint32_t, std::string> users;
  // Filled from the resource entries, so that a header field can be checked by what it designates,
  // wherever that lies.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> resources;  // type, ID
};

// Turns an absolute target into a position relative to its chunk, with the chunk's size and the
// first bytes there, so that two images can be compared though the chunk has moved. A target
// outside the chunks keeps its plain offset, and a zero field keeps only the field, its top byte
// and the zero mark.
AddressModel ModelAddress(const Reader& r, const Walk& walk, std::uint32_t field,
                          std::uint64_t target, std::uint8_t topByte, bool zero) {
  AddressModel a;
  a.field = field;
  a.zero = zero;
  a.topByte = topByte;
  if (zero) return a;
  // Keys are data offsets, so adding the header's 8 bytes lets a target inside a header find its
  // own chunk. With a header at 0x20224 and the key 0x2022C, target 0x20224 searches past 0x2022C
  // and steps back to that chunk, giving a position of -8. The clamp keeps the sum from wrapping
  // when it is narrowed to 32 bits.
  auto it = walk.chunks.upper_bound(
      static_cast<std::uint32_t>(std::min<std::uint64_t>(target + chunkHeader, 0xFFFF'FFFFu)));
  if (it != walk.chunks.begin() && target < norSize) {
    --it;
    const std::uint64_t start = it->first - chunkHeader;
    if (start <= target && target < start + it->second.size) {
      a.inChunk = true;
      a.chunkSize = it->second.size;
      a.within = static_cast<std::int32_t>(static_cast<std::int64_t>(target) - it->first);
      // Stops at the chunk's end, so that bytes of a neighbour do not enter the model.
      a.first16 = r.Take(target, std::min<std::uint64_t>(16, start + it->second.size - target));
    }
  }
  if (!a.inChunk) a.offset = static_cast<std::uint32_t>(target);
  return a;
}

// A word in the card or store header that designates heap data, either as an offset from the card
// header or as a card address.
struct HeaderField {
  std::uint32_t field;
  bool offsetFromCard;
  const char* type;  // the resource it must designate, or nullptr for any data
  std::uint16_t id;
};
// The decoder emits the header addresses in this order after the branch, so reordering the rows
// changes the model.
constexpr HeaderField headerFields[] = {
    {card + cardAmddOffset, true, "amdd", 19000},   {card + cardAmdiOffset, true, "amdi", 19000},
    {store + storeBoot10001, false, "boot", 10001}, {store + storeBoot10002, false, "boot", 10002},
    {store + storeSplash, false, nullptr, 0},       {store + storeHardReset, false, nullptr, 0},
    {store + storeThirdBitmap, false, nullptr, 0},  {store + storeBoot10003, false, "boot", 10003},
};

std::uint64_t FieldTarget(const Reader& r, const HeaderField& f) {
  const std::uint32_t value = r.U32(f.field);
  // The card-relative sum is made at 64 bits, so a wild value stays beyond the image. A zero
  // address wraps to a huge offset, which the callers' range checks and lookups then reject.
  return f.offsetFromCard ? std::uint64_t{card} + value : Reader::Target(value);
}

}  // namespace

// Collects problems and goes on after each, so one run can list several. The order of the passes
// matters: the walk first, then the free list, the references from the directory and the
// databases, and last the checks that need the finished reference maps.
std::vector<std::string> VerifyOs5Nor(std::span<const std::uint8_t> nor, Os5CheckOptions options) {
  const Reader r(nor);
  std::vector<std::string> problems;
  auto problem = [&](std::string text) { problems.push_back(std::move(text)); };
  auto expect = [&](const char* rule, const char* what, std::uint64_t at, std::uint32_t value,
                    std::uint32_t wanted) {
    if (value != wanted)
      problem(std::string(rule) + ": " + what + " at " + Hex(at) + " holds " + Hex(value) +
              ", not " + Hex(wanted));
  };

  // A wrong length does not end the check: what is missing reads as zeros and breaks the rules
  // that expect other values.
  if (nor.size() != norSize)
    problem("length: the image is " + std::to_string(nor.size()) + " bytes, not " +
            std::to_string(norSize));
  expect("card header", "the signature", card + cardSignature, r.U32(card + cardSignature),
         0xFEED'BEEF);
  expect("card header", "the version", card + cardVersion, r.U16(card + cardVersion), 6);
  expect("card header", "the reset vector", card + cardResetVector, r.U32(card + cardResetVector),
         0);
  expect("card header", "the block list address", card + cardBlockList, r.U32(card + cardBlockList),
         cardBase + blockList);
  expect("card header", "the big ROM address", card + cardBigRom, r.U32(card + cardBigRom),
         cardBase + card);
  expect("card header", "the ROM size", card + cardRomSize, r.U32(card + cardRomSize),
         norSize - card);
  for (std::uint32_t at = card + cardUnusedFirst; at < card + cardHeaderSize; ++at)
    expect("card header", "an unused byte", at, r.U8(at), 0);
  expect("store header", "the signature", store + storeSignature, r.U32(store + storeSignature),
         0xFEED'FACE);
  expect("store header", "the version", store + storeVersion, r.U16(store + storeVersion), 2);
  expect("store header", "the heap list address", store + storeHeapList,
         r.U32(store + storeHeapList), cardBase + heapList);
  expect("heap list", "the RAM block list", blockList, r.U32(blockList), 0);
  expect("heap list", "the RAM block list's end", blockList + 4, r.U32(blockList + 4), 0xFFFF'FFFF);
  expect("heap list", "the heap count", heapList, r.U16(heapList), 1);
  expect("heap list", "the heap address", heapList + 4, r.U32(heapList + 4), cardBase + heap);
  expect("heap header", "the flags", heap + heapFlags, r.U16(heap + heapFlags), 0x2001);
  expect("heap header", "the size", heap + heapSizeField, r.U32(heap + heapSizeField),
         norSize - heap);

  // Tiling, sizes and the terminator.
  const Walk walk = WalkHeap(r);
  // After a bad size the walk ends early as a matter of course, so the tiling message is given
  // only when the walk itself went through.
  if (!walk.problem.empty())
    problem(walk.problem);
  else if (walk.end != terminator)
    problem("tiling: the chunks end at " + Hex(walk.end) + ", not at the terminator " +
            Hex(terminator));
  expect("terminator", "the terminator", terminator, r.U32(terminator), 0);
  for (const auto& [p, c] : walk.chunks) {
    // Padding to a multiple of 8 takes at most 7 bytes, and a chunk must have room for its header
    // and its padding.
    if (c.adjustment >= 8 || c.size < chunkHeader + c.adjustment)
      problem("size adjustment: the chunk at " + Hex(p - chunkHeader) + " of " +
              std::to_string(c.size) + " bytes has a size adjustment of " +
              std::to_string(c.adjustment));
  }
  const auto isChunk = [&](std::uint64_t p) {
    // The range test comes first because the key is narrowed to 32 bits, and a larger offset could
    // otherwise match a chunk by its low bits.
    return p < norSize && walk.chunks.contains(static_cast<std::uint32_t>(p));
  };
  const auto chunkAt = [&](std::uint64_t p) -> const Chunk& {
    // Callers must have asked isChunk first: at() throws for an offset that is no key.
    return walk.chunks.at(static_cast<std::uint32_t>(p));
  };

  // The free list.
  std::set<std::uint32_t> listed;
  const std::uint32_t firstFree = r.U32(heap + heapFirstFree);
  if (firstFree != 0) {
    // The heap header counts from the heap's start in units of 2 bytes, so a value of 0x80 means
    // the chunk header at heap + 0x100. The chunks' own links count from their own headers in the
    // same unit.
    std::uint64_t at = std::uint64_t{heap} + 2 * std::uint64_t{firstFree};
    for (std::size_t steps = 0; steps <= walk.chunks.size(); ++steps) {
      // Both are asked before the link is read, since hOffset leads to the next free chunk only in
      // a free one.
      if (!isChunk(at + chunkHeader) || !chunkAt(at + chunkHeader).free) {
        problem("free list: it leads to " + Hex(at) + ", which is no free chunk");
        break;
      }
      listed.insert(static_cast<std::uint32_t>(at + chunkHeader));
      const std::uint64_t next = at + 2 * std::uint64_t{chunkAt(at + chunkHeader).hOffset};
      if (next == terminator) break;
      // A link of 0 would lead to the same chunk again; the list has to climb strictly. When the
      // list breaks off, the free chunks behind the break are reported one by one below.
      if (next <= at) {
        problem("free list: the free chunk at " + Hex(at) + " leads back to " + Hex(next));
        break;
      }
      at = next;
    }
  }
  for (const auto& [p, c] : walk.chunks) {
    if (!c.free) continue;
    if (!listed.contains(p))
      problem("free list: the free chunk at " + Hex(p - chunkHeader) + " is not on the list");
    if (c.owner != 0 || c.lock != 0)
      problem("owner: the free chunk at " + Hex(p - chunkHeader) + " has owner " +
              std::to_string(c.owner) + " and lock " + std::to_string(c.lock));
  }

  // References: every one designates an allocated chunk's data, no chunk twice.
  References refs;
  // Claims a chunk for one reference. The result is true only for the first valid claim, so
  // callers that go on when it is true do not decode the same header or entry chunk twice. A wrong
  // owner, lock or hOffset is reported but does not withhold the claim.
  const auto use = [&](std::uint64_t p, std::uint32_t owner, const std::string& who) {
    if (!isChunk(p) || chunkAt(p).free) {
      problem("reference: " + who + " designates " + Hex(p) + ", no allocated chunk's data");
      return false;
    }
    const auto [it, added] = refs.users.emplace(static_cast<std::uint32_t>(p), who);
    if (!added) problem("reference: " + who + " designates the chunk of " + it->second);
    const Chunk& c = chunkAt(p);
    if (c.owner != owner || c.lock != romLock || c.hOffset != 0)
      problem("owner: the chunk of " + who + " has owner " + std::to_string(c.owner) + ", lock " +
              std::to_string(c.lock) + " and hOffset " + std::to_string(c.hOffset) + ", not " +
              std::to_string(owner) + ", 15 and 0");
    return added;
  };

  const std::uint32_t d = Reader::Target(r.U32(store + storeDirectory));
  std::vector<std::uint32_t> headers;
  // Without a usable directory the header list stays empty and no database is examined; their
  // chunks then show up as unreferenced data in the slack check.
  if (use(d, headerOwner, "the directory")) {
    // The map is ordered by offset, so its last key is the highest chunk; a successful claim
    // guarantees that there is one.
    if (walk.chunks.rbegin()->first != d) problem("directory: it is not the heap's last chunk");
    const std::uint32_t count = r.U16(std::uint64_t{d} + directoryCount);
    expect("directory", "the next list", d, r.U32(d), 0);
    expect("directory", "the pad", d + directoryCount + 2, r.U16(d + directoryCount + 2), 0);
    // For 7 databases the directory must request 8 + 4 x 7 = 36 bytes, which makes a chunk of 48
    // with an adjustment of 4.
    if (chunkAt(d).requested() != directoryEntries + 4 * count)
      problem("directory: its chunk requests " + std::to_string(chunkAt(d).requested()) +
              " bytes for " + std::to_string(count) + " entries");
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t value = r.U32(std::uint64_t{d} + directoryEntries + 4 * k);
      const std::string who = "directory entry " + std::to_string(k + 1);
      if (use(Reader::Target(value), headerOwner, who)) headers.push_back(Reader::Target(value));
    }
    for (std::size_t k = 1; k < headers.size(); ++k) {
      if (!KeyLess(KeyOf(r, headers[k - 1]), KeyOf(r, headers[k])))
        problem("directory order: \"" + r.Text(headers[k]) + "\" at entry " +
                std::to_string(k + 1) + " does not sort after \"" + r.Text(headers[k - 1]) +
                "\" (type, creator, then name)");
    }
  }

  // Each database: its header chunk, blocks and entries, then its placement.
  for (std::size_t k = 0; k < headers.size(); ++k) {
    const std::uint32_t h = headers[k];
    const std::string db = "database " + std::to_string(k + 1) + " (\"" + r.Text(h) + "\")";
    const bool resource = IsResourceDb(r, h);
    const std::uint32_t count = r.U16(std::uint64_t{h} + dbCount);
    // The rounding is left out of the comparison, so a header chunk with a spare entry is caught
    // even if the chunk's size looks plausible.
    const std::uint32_t wanted = dbEntries + EntrySize(resource) * count;
    if (chunkAt(h).requested() != wanted)
      problem("database header: the header chunk of " + db + " requests " +
              std::to_string(chunkAt(h).requested()) + " bytes, not " + std::to_string(wanted));
    expect("database header", ("the next record list of " + db).c_str(), h + dbNextList,
           r.U32(h + std::uint64_t{dbNextList}), 0);
    std::vector<std::uint32_t> run;  // the database's chunks from the lowest up
    // Counts down because the last entry is expected lowest; the run then needs only to be rising.
    // The test before the decrement handles a database without entries.
    for (std::uint32_t i = count; i-- > 0;) {
      const std::uint64_t field = EntryAddressField(h, i, resource);
      const std::uint32_t value = r.U32(field);
      if (resource) {
        // Steps back from the address field to the start of the resource entry.
        const std::uint64_t e = field - 8;
        expect("database header",
               ("the pad of resource " + std::to_string(i + 1) + " of " + db).c_str(), e + 6,
               r.U16(e + 6), 0);
      }
      // An address of 0 is an entry without a chunk, which is allowed and claims nothing.
      if (value == 0) continue;
      const std::string who = "entry " + std::to_string(i + 1) + " of " + db;
      if (!use(Reader::Target(value), dataOwner, who)) continue;
      run.push_back(Reader::Target(value));
      // Keyed by data offset for the header field checks, which run after the last database.
      if (resource) refs.resources[Reader::Target(value)] = {r.U32(field - 8), r.U16(field - 4)};
    }
    // SortInfo comes before AppInfo here because the run is compared in this order of rising
    // offsets.
    for (const auto& [field, which] :
         {std::pair{dbSortInfo, "SortInfo"}, std::pair{dbAppInfo, "AppInfo"}}) {
      const std::uint32_t value = r.U32(std::uint64_t{h} + field);
      if (value == 0) continue;
      if (use(Reader::Target(value), dataOwner, std::string("the ") + which + " block of " + db))
        run.push_back(Reader::Target(value));
    }
    run.push_back(h);
    // Only the comparison of offsets is optional. The claims above must be made in either case, or
    // the slack check would take the database's chunks for unreferenced ones.
    if (!options.placement) continue;
    for (std::size_t i = 1; i < run.size(); ++i) {
      // Each offset only has to be higher than the one before, so gaps and foreign chunks in
      // between pass. One report per database is enough, as one moved chunk can upset several
      // pairs.
      if (run[i] <= run[i - 1]) {
        problem("placement: the chunks of " + db + " at " + Hex(run[i - 1]) + " and " +
                Hex(run[i]) +
                " are not in order (last entry lowest, then SortInfo, AppInfo, the header)");
        break;
      }
    }
  }

  // Chunks that nothing refers to hold only one fill byte.
  for (const auto& [p, c] : walk.chunks) {
    // Needs the claims of the directory and of all databases, so it cannot move up.
    if (c.free || refs.users.contains(p)) continue;
    // Takes in the adjustment bytes too, so stray data in the padding also counts. The walk
    // accepted only sizes of 8 or more, so the subtraction cannot wrap.
    if (!OneFillByte(r, p, c.size - chunkHeader))
      problem("slack: the allocated chunk at " + Hex(p - chunkHeader) +
              " is referred to by nothing and holds data");
  }

  // The header fields: the branch, the DAL's and 'Boot''s resources, the bitmaps.
  const std::uint32_t branch = r.U32(card + cardBranch);
  const std::int64_t target = BranchTarget(branch);
  const std::uint32_t first = walk.chunks.empty() ? 0 : walk.chunks.begin()->first;
  // The top byte 0xEA is the condition "always" with the opcode of B. The target is compared as a
  // signed 64-bit number because a backward branch can lead below offset 0.
  if (branch >> 24 != 0xEA || target != std::int64_t{first})
    problem("branch: the card header's word at 0 is " + Hex(branch) + ", no ARM B to " +
            Hex(first) + ", the heap's first chunk");
  const auto isResource = [&](std::uint64_t p, const char* type, std::uint32_t id) {
    const auto it = refs.resources.find(static_cast<std::uint32_t>(p));
    return p < norSize && it != refs.resources.end() &&
           it->second == std::pair{FourCharCode(type), id};
  };
  if (!isResource(first, "boot", 19000))
    problem("boot resource: the heap's first chunk is not the DAL's 'boot' 19000");
  for (const HeaderField& f : headerFields) {
    // Only the fields without a resource type may be zero. A zero in one of the others goes on and
    // is reported as designating the wrong data.
    if (r.U32(f.field) == 0 && f.type == nullptr) continue;
    const std::uint64_t p = FieldTarget(r, f);
    const std::string where = "the field at " + Hex(f.field) + " designates " + Hex(p);
    if (f.type != nullptr && !isResource(p, f.type, f.id))
      problem("boot resource: " + where + ", not the data of '" + f.type + "' " +
              std::to_string(f.id));
    else if (f.type == nullptr && !refs.users.contains(static_cast<std::uint32_t>(p)))
      problem("reference: " + where + ", which is no data the store holds");
  }
  return problems;
}

// Reports nothing and checks nothing: a walk cut short leaves later chunks out of the map, and
// addresses to them decode as present but with empty data. Use VerifyOs5Nor to learn whether the
// image keeps the rules.
HeapModel DecodeOs5Nor(std::span<const std::uint8_t> nor) {
  const Reader r(nor);
  const Walk walk = WalkHeap(r);
  HeapModel m;
  m.headerVersion = static_cast<std::uint16_t>(r.U16(card + cardVersion));
  m.cardName = r.Text(card + cardName);
  m.manufacturer = r.Text(card + cardManufacturer);
  m.cardCreated = r.U32(card + cardCreated);
  m.romBase = r.U32(card + cardBigRom);
  m.romSize = r.U32(card + cardRomSize);
  m.heapSize = r.U32(heap + heapSizeField);
  m.companyId = r.Code(card + cardCompany);
  m.hardwareId = r.Code(card + cardHal);
  m.buildText = r.Text(card + cardRomVersionText);
  m.storeName = r.Text(store + storeName);
  m.storeCreated = r.U32(store + storeCreated);

  const std::uint32_t branch = r.U32(card + cardBranch);
  // A backward branch below offset 0 is clamped to 0, which lies in no chunk and so appears as a
  // plain offset. The top byte keeps the instruction's condition and opcode in the model.
  m.headerAddresses.push_back(
      ModelAddress(r, walk, card + cardBranch,
                   static_cast<std::uint64_t>(std::max<std::int64_t>(BranchTarget(branch), 0)),
                   static_cast<std::uint8_t>(branch >> 24), false));
  for (const HeaderField& f : headerFields) {
    const std::uint32_t value = r.U32(f.field);
    m.headerAddresses.push_back(ModelAddress(r, walk, f.field, FieldTarget(r, f),
                                             static_cast<std::uint8_t>(value >> 24), value == 0));
  }

  // The data an address designates, in the length requested and so without the padding. An address
  // that is not exactly the start of a chunk's data gives no bytes.
  const auto data = [&](std::uint32_t value) {
    const auto it = walk.chunks.find(Reader::Target(value));
    if (it == walk.chunks.end()) return Bytes{};
    return r.Take(it->first, it->second.requested());
  };
  const std::uint32_t d = Reader::Target(r.U32(store + storeDirectory));
  const auto directory = walk.chunks.find(d);
  m.directoryChunkSize = directory == walk.chunks.end() ? 0 : directory->second.size;
  const std::uint32_t count = r.U16(std::uint64_t{d} + directoryCount);
  // The directory counts as referred from the start; with no entries its data is all zeros and
  // would otherwise be taken for slack.
  std::set<std::uint32_t> referred{d};
  for (std::uint32_t k = 0; k < count; ++k) {
    DatabaseModel db;
    const std::uint32_t value = r.U32(std::uint64_t{d} + directoryEntries + 4 * k);
    // A zero entry still adds a database, marked as not present, so that the later ones keep their
    // positions.
    if (value == 0) {
      m.databases.push_back(db);
      continue;
    }
    db.present = true;
    const std::uint32_t h = Reader::Target(value);
    referred.insert(h);
    // The first 76 bytes of a database file's header: name, then each field big-endian,
    // the AppInfo and SortInfo addresses as zeros.
    db.header = r.Take(h, 32);
    db.header.resize(76, 0);
    Put16(db.header, 0x20, r.U16(h + std::uint64_t{0x20}));
    Put16(db.header, 0x22, r.U16(h + std::uint64_t{0x22}));
    // These are the 32-bit fields up to byte 76; 0x34 and 0x38, the AppInfo and SortInfo
    // addresses, are left out and stay zero from the resize, since they change whenever chunks
    // move.
    for (std::uint32_t at : {0x24u, 0x28u, 0x2Cu, 0x30u, 0x3Cu, 0x40u, 0x44u, 0x48u})
      Put32(db.header, at, r.U32(std::uint64_t{h} + at));
    db.name = r.Text(h);
    // Taken from the rebuilt big-endian header, so type 'appl' and creator 'clck' read "applclck".
    db.typeCreator = std::string(db.header.begin() + 0x3C, db.header.begin() + 0x44);
    db.resource = IsResourceDb(r, h);
    for (const auto& [block, field] :
         {std::pair{&db.appInfo, dbAppInfo}, std::pair{&db.sortInfo, dbSortInfo}}) {
      const std::uint32_t address = r.U32(std::uint64_t{h} + field);
      block->present = address != 0;
      if (block->present) {
        block->data = data(address);
        referred.insert(Reader::Target(address));
      }
    }
    const std::uint32_t records = r.U16(std::uint64_t{h} + dbCount);
    for (std::uint32_t i = 0; i < records; ++i) {
      RecordModel rec;
      const std::uint64_t field = EntryAddressField(h, i, db.resource);
      if (db.resource) {
        // Type and ID are numbers in the image and are turned to big-endian; the pad is not
        // carried over.
        rec.entry.resize(6);
        Put32(rec.entry, 0, r.U32(field - 8));
        Put16(rec.entry, 4, r.U16(field - 4));
      } else {
        // The 4 bytes after the address are taken as they stand, with no change of byte order.
        rec.entry = r.Take(field + 4, 4);
      }
      const std::uint32_t address = r.U32(field);
      rec.hasChunk = address != 0;
      if (rec.hasChunk) {
        rec.data = data(address);
        referred.insert(Reader::Target(address));
      }
      db.records.push_back(std::move(rec));
    }
    m.databases.push_back(std::move(db));
  }
  for (const auto& [p, c] : walk.chunks) {
    // Whole chunks are counted, headers included, so joining two free chunks leaves the sum as it
    // was. This has to follow the databases, which fill the set of referred chunks.
    if (c.free || (!referred.contains(p) && OneFillByte(r, p, c.size - chunkHeader)))
      m.freeBytes += c.size;
  }
  return m;
}

std::vector<std::string> Os5FixedBytesChanged(std::span<const std::uint8_t> before,
                                              std::span<const std::uint8_t> after) {
  std::vector<std::string> changes;
  if (before.size() != after.size())
    changes.push_back("the images are " + std::to_string(before.size()) + " and " +
                      std::to_string(after.size()) + " bytes long");
  // One mark per byte in front of the first chunk; a marked byte may differ without being
  // reported.
  std::vector<bool> kept(firstChunk, false);
  for (std::uint32_t field :
       {card + cardBranch, card + cardAmddOffset, card + cardAmdiOffset, store + storeCreated,
        store + storeBoot10001, store + storeBoot10002, store + storeDirectory, store + storeSplash,
        store + storeHardReset, store + storeThirdBitmap, store + storeBoot10003,
        heap + heapFirstFree})
    for (std::uint32_t i = 0; i < 4; ++i) kept[field + i] = true;
  const Reader a(before);
  const Reader b(after);
  const std::uint32_t end = firstChunk;
  // The block comparison uses iterators into both images, so both must reach the end of the range.
  // Shorter images are compared byte by byte through the readers, which give zeros for what is
  // missing.
  const bool whole = before.size() >= end && after.size() >= end;
  for (std::uint32_t at = 0; at < end; ++at) {
    // Long equal stretches at once: the boot stub, the small ROM and the parameters.
    if (whole && at % 4096 == 0 && at + 4096 <= end &&
        std::equal(before.begin() + at, before.begin() + at + 4096, after.begin() + at)) {
      // The loop's own increment adds the last byte of the 4096.
      at += 4095;
      continue;
    }
    if (kept[at] || a.U8(at) == b.U8(at)) continue;
    // The stretch ends before the first byte that is equal or exempt, so a difference on both
    // sides of an exempt field gives two lines.
    std::uint32_t stop = at;
    while (stop < end && !kept[stop] && a.U8(stop) != b.U8(stop)) ++stop;
    changes.push_back("the bytes " + Hex(at) + " to " + Hex(stop - 1) + " changed");
    // The byte at the stop needs no look of its own: it is equal, exempt or the end of the range,
    // so the loop's increment may pass it.
    at = stop;
  }
  // The terminator lies behind the chunks, outside the range compared above.
  if (a.U32(terminator) != b.U32(terminator)) changes.emplace_back("the terminator changed");
  return changes;
}

}  // namespace corvale::testing
