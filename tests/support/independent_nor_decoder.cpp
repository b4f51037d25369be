/*
 * Decodes an 8 MiB little-endian NOR image with offsets and readers of its own, and collects
 * broken layout rules as texts instead of stopping at the first. The heap is first cut into chunks
 * keyed by the image offset of their data; the directory and database walk then turns stored card
 * addresses into those keys and notes who refers to each chunk. Only after that walk can
 * unreferenced chunks be found and the boot fields be compared with the resources they should
 * reach. Each database is also written out again as a big-endian Palm file, and a separate
 * function brings a given Palm file into the same canonical layout.
 */
#include "support/independent_nor_decoder.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

namespace corvale::testing::independent {
namespace {

// Where the big ROM's parts lie in the 8 MiB image.
constexpr std::uint32_t imageLength = 0x80'0000;
// The card header and the store header take 0x100 bytes each, followed by two 8-byte lists and
// then the heap, so these offsets depend on each other: moving one moves those after it.
constexpr std::uint32_t cardAt = 0x2'0000;
constexpr std::uint32_t storeAt = 0x2'0100;
constexpr std::uint32_t blockListAt = 0x2'0200;
constexpr std::uint32_t heapListAt = 0x2'0208;
constexpr std::uint32_t heapAt = 0x2'0210;
constexpr std::uint32_t heapHeaderLength = 0x14;
// Counts the heap from its header through the 4-byte terminator at the image's end: 0x800000 -
// 0x20210 = 0x7DFDF0.
constexpr std::uint32_t heapLength = imageLength - heapAt;
// Card address of image offset 0.
constexpr std::uint32_t cardBase = 0x2000'0000;

// Stored addresses and boot references designate the data, which starts this far behind the chunk
// header, while the free list designates the chunk header itself.
constexpr std::uint32_t chunkHeaderLength = 8;
constexpr std::uint32_t headerEntries = 0x50;
constexpr std::uint8_t ownerOfHeaders = 1;
constexpr std::uint8_t ownerOfData = 2;
constexpr std::uint8_t romLock = 15;

// Packs four characters with the first in the highest byte, so "boot" is 0x626F6F74, the value U32
// returns for a type stored as a little-endian word. The array of five holds the closing NUL, and
// the casts keep a character above 0x7F from being sign-extended.
constexpr std::uint32_t Code(const char (&c)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(c[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(c[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(c[2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(c[3])};
}

// The longest text is "0x" with eight digits and the closing NUL, 11 characters, so the buffer
// cannot cut it.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// One heap chunk with its two header words taken apart. The size includes the 8-byte chunk header
// and the padding behind the request, which the adjustment counts.
struct Chunk {
  std::uint32_t at = 0;  // image offset of the chunk header
  std::uint32_t size = 0;
  std::uint32_t adjustment = 0;
  bool free = false;
  std::uint32_t hOffset = 0;
  std::uint32_t owner = 0;
  std::uint32_t lock = 0;
  std::uint32_t DataAt() const { return at + chunkHeaderLength; }
  // What the chunk's owner asked for; 0 for an adjustment past the chunk's data.
  std::uint32_t Requested() const {
    // A chunk of size 24 with adjustment 3 was asked for as 24 - 8 - 3 = 13 bytes. The comparison
    // comes first because the subtraction is unsigned and would wrap to a huge length, which
    // DataOf would then copy.
    return adjustment > size - chunkHeaderLength ? 0 : size - chunkHeaderLength - adjustment;
  }
};

// What designates a chunk's data: "directory", or "NAME header", "NAME entry N", ...
struct Reference {
  std::string what;
  std::uint32_t database = 0;  // index + 1 in directory order, 0 for the directory
};

// Holds the state of one decoding. Decode moves the result out of the object, so a Reader serves
// for a single call.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> image, NorDecodingRules rules)
      : image_(image), rules_(rules) {}

  // The order of the calls matters: the free list and the directory need the chunks, and the last
  // two checks need the references and databases that the directory walk collects. A heap that
  // cannot be cut into chunks ends the decoding with the faults found so far.
  NorDecoding Decode() {
    if (image_.size() != imageLength) {
      Fault("image length", Hex(static_cast<std::uint32_t>(image_.size())) + ", not 0x800000");
      // A longer image is decoded further, because the fixed offsets still lie inside it. A
      // shorter one must stop here: chunk bounds are checked against imageLength, not the span,
      // and the chunk copies use them unchecked.
      if (image_.size() < imageLength) return std::move(out_);
    }
    CheckFixedHeaders();
    if (!TileHeap()) return std::move(out_);
    CheckFreeList();
    ReadDirectory();
    CheckReferences();
    CheckBootFields();
    return std::move(out_);
  }

 private:
  // An offset past the image reads as 0 rather than touching memory outside the span, so a corrupt
  // address ends in a failed check. U16 and U32 build on this and put the lowest byte first.
  std::uint32_t U8(std::uint32_t at) const { return at < image_.size() ? image_[at] : 0; }
  std::uint32_t U16(std::uint32_t at) const { return U8(at) | (U8(at + 1) << 8); }
  std::uint32_t U32(std::uint32_t at) const { return U16(at) | (U16(at + 2) << 16); }
  void Fault(const std::string& rule, const std::string& found) {
    out_.faults.push_back(rule + ": " + found);
  }
  // Reports a mismatch and lets the decoding go on. A zeroed signature gives "card signature: at
  // 0x20008 0x0, not 0xFEEDBEEF"; a non-empty `of` puts the database's name in front.
  void Expect(const std::string& rule, std::uint32_t at, std::uint32_t found, std::uint32_t wanted,
              const std::string& of = {}) {
    if (found != wanted)
      Fault(rule, (of.empty() ? "" : of + ": ") + "at " + Hex(at) + " " + Hex(found) + ", not " +
                      Hex(wanted));
  }

  void CheckFixedHeaders() {
    Expect("card reset vector", cardAt + 0x04, U32(cardAt + 0x04), 0);
    Expect("card signature", cardAt + 0x08, U32(cardAt + 0x08), 0xFEED'BEEF);
    Expect("card header version", cardAt + 0x0C, U16(cardAt + 0x0C), 6);
    Expect("card block list address", cardAt + 0x58, U32(cardAt + 0x58), cardBase + blockListAt);
    Expect("card big ROM address", cardAt + 0x68, U32(cardAt + 0x68), cardBase + cardAt);
    Expect("card ROM size", cardAt + 0x6C, U32(cardAt + 0x6C), imageLength - cardAt);
    // One report is enough for the whole run, so the loop stops at the first byte that is not
    // zero.
    for (std::uint32_t at = cardAt + 0xB0; at < cardAt + 0x100; ++at)
      if (U8(at) != 0) {
        Fault("card header 0xB0-0xFF zero", "byte " + Hex(U8(at)) + " at " + Hex(at));
        break;
      }
    Expect("store signature", storeAt, U32(storeAt), 0xFEED'FACE);
    Expect("store version", storeAt + 0x04, U16(storeAt + 0x04), 2);
    Expect("store heap list address", storeAt + 0x30, U32(storeAt + 0x30), cardBase + heapListAt);
    Expect("RAM block list", blockListAt, U32(blockListAt), 0);
    Expect("RAM block list end", blockListAt + 4, U32(blockListAt + 4), 0xFFFF'FFFF);
    // The heap list is naturally aligned as every ARM structure: the count, then the heap's
    // card address at +4.
    Expect("heap list count", heapListAt, U32(heapListAt), 1);
    // Stored as a card address, so the image offset 0x20210 must appear here as 0x20020210.
    Expect("heap list's heap", heapListAt + 4, U32(heapListAt + 4), cardBase + heapAt);
    Expect("heap flags", heapAt, U16(heapAt), 0x2001);
    Expect("heap pad", heapAt + 2, U16(heapAt + 2), 0xFFFF);
    Expect("heap size", heapAt + 4, U32(heapAt + 4), heapLength);
    Expect("heap terminator", imageLength - 4, U32(imageLength - 4), 0);
  }

  // The chunks from the heap's first to its terminator, each whole and in its place.
  bool TileHeap() {
    const std::uint32_t end = imageLength - 4;
    // The first chunk header is at 0x20224 and its data at 0x2022C. From there to the terminator
    // at 0x7FFFFC are 0x7DFDD8 bytes, a multiple of 8, so chunks with sizes in steps of 8 can fill
    // the heap exactly.
    std::uint32_t at = heapAt + heapHeaderLength;
    while (at < end) {
      // The first word holds the size in bits 0-23, the adjustment in bits 24-27 and the free flag
      // in bit 31. The second holds hOffset in bits 0-23, the owner in bits 24-27 and the lock in
      // bits 28-31: 0xF2000000 is lock 15, owner 2, hOffset 0.
      const std::uint32_t word0 = U32(at);
      const std::uint32_t word1 = U32(at + 4);
      Chunk chunk{at,
                  word0 & 0xFF'FFFF,
                  (word0 >> 24) & 0xF,
                  (word0 & 0x8000'0000) != 0,
                  word1 & 0xFF'FFFF,
                  (word1 >> 24) & 0xF,
                  (word1 >> 28) & 0xF};
      // A size that fails here leaves no way to find the next chunk, and a size of 0 would keep
      // the loop in place forever, so tiling ends. Comparing with end - at, which is positive
      // inside the loop, avoids the sum at + size and keeps the walk from passing the terminator.
      if (chunk.size < chunkHeaderLength || chunk.size % 8 != 0 || chunk.size > end - at) {
        Fault("chunk tiling", "chunk at " + Hex(at) + " of size " + Hex(chunk.size) +
                                  " (heap end " + Hex(end) + ")");
        return false;
      }
      // Rounding a request up to 8 leaves 0 to 7 bytes over. The second condition matters for a
      // bare 8-byte chunk, which has no data to take an adjustment from. Neither stops the walk,
      // since the size alone leads to the next chunk.
      if (chunk.adjustment > 7 || chunk.adjustment > chunk.size - chunkHeaderLength)
        Fault("size adjustment", Hex(chunk.adjustment) + " in the chunk at " + Hex(at) +
                                     " of size " + Hex(chunk.size) +
                                     " (the request rounds up to 8)");
      if (!chunk.free && (chunk.hOffset != 0 || chunk.owner == 0 || chunk.owner > 2))
        Fault("allocated chunk fields", "chunk at " + Hex(at) + " owner " + Hex(chunk.owner) +
                                            " hOffset " + Hex(chunk.hOffset));
      // The map answers whether an address is the start of a chunk's data; the vector keeps heap
      // order, so that the first and last chunk and neighbours can be reached directly.
      chunks_.emplace(chunk.DataAt(), chunk);
      order_.push_back(chunk.DataAt());
      at += chunk.size;
    }
    if (at != end) Fault("chunk tiling", "the last chunk ends at " + Hex(at) + ", not " + Hex(end));
    // ReadDirectory and CheckBootFields take the last and the first element of order_ without
    // asking, so an empty heap must not get past this point.
    if (order_.empty()) {
      Fault("chunk tiling", "no chunk");
      return false;
    }
    return true;
  }

  // The heap header's first free chunk, each free chunk's hOffset to the next, the last to
  // the terminator: every free chunk once, in address order.
  void CheckFreeList() {
    std::set<std::uint32_t> free;
    for (const auto& [data, chunk] : chunks_)
      if (chunk.free) {
        free.insert(chunk.at);
        ++out_.freeChunks;
        out_.freeBytes += chunk.size;
      }
    // Neighbouring free chunks are counted for the caller and are no fault here.
    for (std::size_t i = 1; i < order_.size(); ++i)
      if (chunks_.at(order_[i]).free && chunks_.at(order_[i - 1]).free) ++out_.adjacentFreeChunks;
    const std::uint32_t first = U32(heapAt + 8);
    const std::uint32_t end = imageLength - 4;
    // Zero means that no free chunk exists. A first offset leading straight to the terminator says
    // the same and passes below, with both sets empty.
    if (first == 0) {
      if (!free.empty())
        Fault("free list", "the heap header names none, and there are " +
                               std::to_string(free.size()) + " free chunks");
      return;
    }
    // Free-list offsets count units of two bytes, the first from the heap header and each later
    // one from the free chunk that holds it. A first value of 0x0A gives 0x20210 + 0x14 = 0x20224,
    // the heap's first chunk.
    std::uint32_t at = heapAt + first * 2;
    std::set<std::uint32_t> seen;
    while (at != end) {
      // Checked before the chunk is looked up, because at() throws for an address where no chunk
      // begins.
      if (!free.contains(at)) {
        Fault("free list", "leads to " + Hex(at) + ", which is no free chunk");
        return;
      }
      if (!seen.insert(at).second) {
        Fault("free list", "comes back to " + Hex(at));
        return;
      }
      const std::uint32_t hop = chunks_.at(at + chunkHeaderLength).hOffset;
      if (hop == 0) {
        Fault("free list", "the free chunk at " + Hex(at) + " has hOffset 0");
        return;
      }
      at += hop * 2;
    }
    // The chain can reach the terminator in good order and still have skipped free chunks, which
    // only the count reveals.
    if (seen.size() != free.size())
      Fault("free list", "holds " + std::to_string(seen.size()) + " of the " +
                             std::to_string(free.size()) + " free chunks");
  }

  // The chunk whose data a card address designates, or null.
  const Chunk* ChunkAtAddress(std::uint32_t address) const {
    // Without this test a smaller address would wrap in the subtraction. Only the exact start of a
    // chunk's data matches; an address into the middle of a chunk, or to a free one, gives null.
    // The pointer stays valid because chunks_ no longer changes once the heap is tiled.
    if (address < cardBase) return nullptr;
    const auto it = chunks_.find(address - cardBase);
    return it == chunks_.end() || it->second.free ? nullptr : &it->second;
  }
  FileBytes DataOf(const Chunk& chunk) const {
    const auto first = image_.begin() + chunk.DataAt();
    // Takes the requested length, not the chunk's, so padding does not get into the decoded data
    // or the rebuilt file.
    return {first, first + chunk.Requested()};
  }
  // Records that a stored address uses a chunk, after checking that it is allocated and has the
  // expected owner and the ROM's lock. A wrong owner or lock is reported but the reference still
  // counts, so that CheckReferences does not report the same chunk again as unused.
  void Refer(std::uint32_t address, const std::string& what, std::uint32_t database,
             std::uint8_t owner) {
    const Chunk* chunk = ChunkAtAddress(address);
    if (chunk == nullptr) {
      Fault("references designate chunk data", what + " holds " + Hex(address));
      return;
    }
    if (chunk->owner != owner || chunk->lock != romLock)
      Fault("owner and lock", what + "'s chunk at " + Hex(chunk->at) + " has owner " +
                                  Hex(chunk->owner) + " lock " + Hex(chunk->lock) + ", not " +
                                  Hex(owner) + " and 15");
    // emplace keeps the first reference and returns it when the chunk is already taken, so a
    // second user is reported by name and does not replace the first.
    auto [it, added] = references_.emplace(chunk->DataAt(), Reference{what, database});
    if (!added) Fault("one reference a chunk", what + " and " + it->second.what + " share a chunk");
  }

  void ReadDirectory() {
    // The directory is found by its place as the last chunk, and the store's field is checked
    // against that, so a wrong field does not keep the databases from being read.
    const std::uint32_t dirData = order_.back();
    const Chunk& dir = chunks_.at(dirData);
    Expect("store 0x3C designates the directory, the heap's last chunk", storeAt + 0x3C,
           U32(storeAt + 0x3C), cardBase + dirData);
    if (dir.free) {
      Fault("directory", "the heap's last chunk is free");
      return;
    }
    Refer(cardBase + dirData, "directory", 0, ownerOfHeaders);
    Expect("directory next list", dirData, U32(dirData), 0);
    const std::uint32_t count = U16(dirData + 4);
    Expect("directory pad", dirData + 6, U16(dirData + 6), 0);
    // Three databases need exactly 8 + 4 * 3 = 20 requested bytes. A differing request is a fault,
    // but reading goes on as long as the entries fit the chunk itself; beyond it the count would
    // run into foreign bytes.
    Expect("directory chunk length", dir.at, dir.Requested(), 8 + 4 * count);
    if (8 + 4 * count > dir.size - chunkHeaderLength) return;
    for (std::uint32_t i = 0; i < count; ++i) ReadDatabase(U32(dirData + 8 + 4 * i), i + 1);
    CheckSorted();
    // Every header's pad as the ROM's own have it: one value throughout.
    for (const NorDatabase& db : out_.databases)
      if (db.pad != out_.databases.front().pad)
        Fault("header pad as the ROM's own", "\"" + db.name + "\" " + Hex(db.pad) + ", \"" +
                                                 out_.databases.front().name + "\" " +
                                                 Hex(out_.databases.front().pad));
  }

  // Sorted by type, then creator, then name: the OS builds its caches from this order.
  void CheckSorted() {
    const auto& dbs = out_.databases;
    auto folded = [](const std::string& name) {
      std::string lower = name;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return lower;
    };
    for (std::size_t i = 1; i < dbs.size(); ++i) {
      const NorDatabase& a = dbs[i - 1];
      const NorDatabase& b = dbs[i];
      // A pair passes when it is strictly ascending either by bytes or with ASCII case folded:
      // "Zed" before "address" by bytes, "address" before "Zed" with case ignored. Two neighbours
      // equal in type, creator and name fail both ways.
      const bool bytewise =
          std::tie(a.type, a.creator, a.name) < std::tie(b.type, b.creator, b.name);
      const std::string fa = folded(a.name);
      const std::string fb = folded(b.name);
      const bool caseless = std::tie(a.type, a.creator, fa) < std::tie(b.type, b.creator, fb);
      if (!bytewise && !caseless)
        Fault("directory order", "position " + std::to_string(i) + " " + FourCharacters(a.type) +
                                     "/" + FourCharacters(a.creator) + " \"" + a.name +
                                     "\" before " + FourCharacters(b.type) + "/" +
                                     FourCharacters(b.creator) + " \"" + b.name + "\"");
    }
  }

  // Decodes one database from the address in its directory entry, records the chunks it uses and
  // appends it to the result. If the header is missing or too short for its entries, it returns
  // without appending anything.
  void ReadDatabase(std::uint32_t address, std::uint32_t position) {
    const std::string where = "database " + std::to_string(position);
    const Chunk* header = ChunkAtAddress(address);
    if (header == nullptr) {
      Fault("directory entries designate headers", where + " at " + Hex(address));
      return;
    }
    const std::uint32_t h = header->DataAt();
    NorDatabase db;
    // A name that fills the field has no closing zero, so the length bounds the loop as well.
    for (std::uint32_t i = 0; i < 32 && U8(h + i) != 0; ++i)
      db.name.push_back(static_cast<char>(U8(h + i)));
    const std::string named = where + " \"" + db.name + "\"";
    Refer(address, named + " header", position, ownerOfHeaders);
    db.headerOffset = h;
    const std::uint32_t attributes = U16(h + 0x20);
    db.resource = (attributes & 1) != 0;
    db.type = U32(h + 0x3C);
    db.creator = U32(h + 0x40);
    db.pad = static_cast<std::uint16_t>(U16(h + 0x4E));
    Expect("next record list", h + 0x48, U32(h + 0x48), 0, named);
    if (db.pad != 0xD2CE && db.pad != 0) Fault("header pad", named + " " + Hex(db.pad));
    const std::uint32_t count = U16(h + 0x4C);
    const std::uint32_t entryLength = db.resource ? 12 : 8;
    // Two resources need 0x50 + 2 * 12 = 0x68 bytes. A longer request is accepted; a shorter one
    // ends the reading, because the entries would come from another chunk's bytes.
    if (header->Requested() < headerEntries + count * entryLength) {
      Fault("header chunk length", named + " requests " + Hex(header->Requested()) + " for " +
                                       std::to_string(count) + " entries");
      return;
    }
    // The chunks from the top down: header, AppInfo, SortInfo, entries first to last.
    std::vector<std::uint32_t> downwards = {h};
    // Address 0 means that the database has no such block. Any other address is reported through
    // Refer if it is wrong, and only a chunk that was found takes part in the placement check.
    auto block = [&](std::uint32_t field, const char* what, FileBytes& into) {
      const std::uint32_t a = U32(h + field);
      if (a == 0) return;
      Refer(a, named + " " + what, position, ownerOfData);
      if (const Chunk* c = ChunkAtAddress(a)) {
        into = DataOf(*c);
        downwards.push_back(c->DataAt());
      }
    };
    block(0x34, "AppInfo", db.appInfo);
    block(0x38, "SortInfo", db.sortInfo);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t e = h + headerEntries + i * entryLength;
      NorEntry entry;
      if (db.resource) {
        entry.resourceType = U32(e);
        entry.resourceId = static_cast<std::uint16_t>(U16(e + 4));
        Expect("resource entry pad", e + 6, U16(e + 6), 0, named);
        entry.address = U32(e + 8);
      } else {
        entry.address = U32(e);
        entry.attributes = static_cast<std::uint8_t>(U8(e + 4));
        // The unique ID is three bytes with the highest first, unlike the little-endian fields
        // around it: 12 34 56 is 0x123456.
        entry.uniqueId = (U8(e + 5) << 16) | (U8(e + 6) << 8) | U8(e + 7);
      }
      const std::string what = named + " entry " + std::to_string(i);
      // A record may have address 0 and then stays without data. A resource may not: its 0 goes to
      // Refer, which reports it as designating no chunk.
      if (entry.address != 0 || db.resource) {
        Refer(entry.address, what, position, ownerOfData);
        if (const Chunk* c = ChunkAtAddress(entry.address)) {
          entry.data = DataOf(*c);
          downwards.push_back(c->DataAt());
        }
      }
      db.entries.push_back(std::move(entry));
    }
    CheckPlacement(named, downwards);
    db.file = FileOf(h, db);
    out_.databases.push_back(std::move(db));
  }

  // Each database's chunks lie together: the last entry lowest, the header on top. The
  // DAL's boot code alone lies apart, as the heap's first chunk.
  void CheckPlacement(const std::string& named, const std::vector<std::uint32_t>& downwards) {
    // Compares each chunk with the one listed before it: a lower chunk at 0x40000 of size 0x20
    // needs the upper one at 0x40020. Records without data are not in the list and so leave no
    // gap. The first misplaced chunk ends the check.
    for (std::size_t i = 1; i < downwards.size(); ++i) {
      const Chunk& upper = chunks_.at(downwards[i - 1]);
      const Chunk& lower = chunks_.at(downwards[i]);
      if (lower.DataAt() == order_.front() && lower.at < upper.at) continue;
      if (lower.at + lower.size != upper.at) {
        Fault("placement", named + ": its chunk at " + Hex(lower.at) +
                               " is not right below the one at " + Hex(upper.at));
        return;
      }
    }
  }

  // The .prc/.pdb: the header's fields big-endian, entries, the 2-byte gap, AppInfo,
  // SortInfo, then the resources or records in entry order.
  FileBytes FileOf(std::uint32_t h, const NorDatabase& db) const {
    FileBytes file;
    auto put = [&file](std::uint32_t value, int bytes) {
      for (int i = bytes - 1; i >= 0; --i)
        file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // Copies the whole name field, including whatever lies behind the closing zero.
    for (std::uint32_t i = 0; i < 32; ++i) file.push_back(static_cast<std::uint8_t>(U8(h + i)));
    put(U16(h + 0x20), 2);
    put(U16(h + 0x22), 2);
    for (std::uint32_t field = 0x24; field <= 0x30; field += 4) put(U32(h + field), 4);
    const auto count = static_cast<std::uint32_t>(db.entries.size());
    // The data starts behind the 78-byte header, the entries and the gap: two records give 78 + 2
    // * 8 + 2 = 96. A NOR resource entry has 12 bytes with its pad, the file's has 10.
    std::uint32_t offset = 78 + count * (db.resource ? 10 : 8) + 2;
    // An empty block gets offset 0 in the file, even if the header designates a chunk that yields
    // no bytes.
    const std::uint32_t appInfoOffset = db.appInfo.empty() ? 0 : offset;
    offset += static_cast<std::uint32_t>(db.appInfo.size());
    const std::uint32_t sortInfoOffset = db.sortInfo.empty() ? 0 : offset;
    offset += static_cast<std::uint32_t>(db.sortInfo.size());
    put(appInfoOffset, 4);
    put(sortInfoOffset, 4);
    put(db.type, 4);
    put(db.creator, 4);
    put(U32(h + 0x44), 4);
    put(0, 4);
    put(count, 2);
    // Resources carry the offset after type and ID, records before attributes and ID, which is why
    // the offset is written in two places. It advances only after the entry is written; an entry
    // without data shares its offset with the next.
    for (const NorEntry& entry : db.entries) {
      if (db.resource) {
        put(entry.resourceType, 4);
        put(entry.resourceId, 2);
      } else {
        put(offset, 4);
        put(entry.attributes, 1);
        put(entry.uniqueId, 3);
      }
      if (db.resource) put(offset, 4);
      offset += static_cast<std::uint32_t>(entry.data.size());
    }
    put(0, 2);
    file.insert(file.end(), db.appInfo.begin(), db.appInfo.end());
    file.insert(file.end(), db.sortInfo.begin(), db.sortInfo.end());
    for (const NorEntry& entry : db.entries)
      file.insert(file.end(), entry.data.begin(), entry.data.end());
    return file;
  }

  void CheckReferences() {
    for (const auto& [data, chunk] : chunks_) {
      if (chunk.free || references_.contains(data)) continue;
      // Looks at the data area to the chunk's end, padding included, since nothing is known about
      // what was requested.
      const FileBytes bytes(image_.begin() + chunk.DataAt(),
                            image_.begin() + chunk.at + chunk.size);
      // Slack is an unreferenced chunk filled with 0x00 throughout or with 0xFF throughout. A
      // chunk with no data bytes does not count as slack and is reported as unreferenced. The
      // rules decide whether slack is a fault or merely counted.
      const bool fill = !bytes.empty() && (bytes.front() == 0 || bytes.front() == 0xFF) &&
                        std::all_of(bytes.begin(), bytes.end(),
                                    [&](std::uint8_t b) { return b == bytes.front(); });
      if (fill && !rules_.slackIsFault) {
        ++out_.slackChunks;
        continue;
      }
      Fault(fill ? "free space as free chunks" : "every allocated chunk referenced",
            "the allocated chunk at " + Hex(chunk.at) + " of size " + Hex(chunk.size) +
                " is referred to by nothing" + (fill ? " (one fill byte)" : ""));
    }
  }

  // What a card address designates, for the boot references' report.
  std::string NameOf(std::uint32_t data) const {
    const auto it = references_.find(data);
    if (it == references_.end()) return "no chunk's data (" + Hex(data) + ")";
    if (it->second.database == 0) return "directory";
    const NorDatabase& db = out_.databases[it->second.database - 1];
    if (data == db.headerOffset) return db.name + " header";
    for (const NorEntry& entry : db.entries)
      if (entry.address == cardBase + data)
        return db.resource ? db.name + " '" + FourCharacters(entry.resourceType) + "' " +
                                 std::to_string(entry.resourceId)
                           : db.name + " record " + std::to_string(entry.uniqueId);
    return it->second.what;
  }
  // The data offsets of every resource `type` `id` (one, on a real image).
  std::set<std::uint32_t> ResourceData(std::uint32_t type, std::uint16_t id) const {
    // Searches the resource databases by type and ID without regard to their names, so two matches
    // both count as valid targets. Addresses below the card base are left out because they would
    // wrap.
    std::set<std::uint32_t> found;
    for (const NorDatabase& db : out_.databases)
      if (db.resource)
        for (const NorEntry& entry : db.entries)
          if (entry.resourceType == type && entry.resourceId == id && entry.address >= cardBase)
            found.insert(entry.address - cardBase);
    return found;
  }
  static std::string Listed(const std::set<std::uint32_t>& offsets) {
    std::string text;
    for (std::uint32_t o : offsets) text += (text.empty() ? "" : ", ") + Hex(o);
    return text.empty() ? "nowhere" : text;
  }

  // Compares the boot code's pointers with the resources found through the directory, and notes in
  // bootTargets what each one reaches, whether it is right or wrong.
  void CheckBootFields() {
    // The branch: B (always) to the DAL's 'boot' 19000, which is the heap's first chunk.
    const std::uint32_t branch = U32(cardAt);
    const std::set<std::uint32_t> dalBoot = ResourceData(Code("boot"), 19000);
    if ((branch >> 24) != 0xEA) {
      Fault("card 0x00 ARM branch", Hex(branch) + " is no B instruction");
    } else {
      // The low 24 bits are a signed count of 4-byte words, so shifting up and back down carries
      // the sign along. The count starts 8 bytes past the instruction, as ARM defines it:
      // 0xEA000089 leads to 0x20000 + 8 + 0x89 * 4 = 0x2022C, the data of the heap's first chunk.
      std::int32_t imm = static_cast<std::int32_t>(branch << 8) >> 8;
      const auto target = static_cast<std::uint32_t>(cardAt + 8 + imm * 4);
      out_.bootTargets["card 0x00"] = NameOf(target);
      if (!dalBoot.contains(target))
        Fault("card 0x00 ARM branch",
              "goes to " + Hex(target) + ", the DAL's 'boot' 19000 data is at " + Listed(dalBoot));
    }
    if (!dalBoot.contains(order_.front()))
      Fault("DAL 'boot' 19000 first", "the heap's first chunk's data is at " + Hex(order_.front()) +
                                          ", the DAL's 'boot' 19000 at " + Listed(dalBoot));
    // Offsets from the card header to the DAL's data.
    const std::pair<std::uint32_t, std::uint32_t> offsets[] = {{0x78, Code("amdd")},
                                                               {0xAC, Code("amdi")}};
    for (const auto& [field, type] : offsets) {
      // These two fields hold distances from the card header, not card addresses: 0x1000 means
      // image offset 0x21000.
      const std::uint32_t data = cardAt + U32(cardAt + field);
      const std::string name = "card " + Hex(field);
      out_.bootTargets[name] = NameOf(data);
      const std::set<std::uint32_t> wanted = ResourceData(type, 19000);
      if (!wanted.contains(data))
        Fault(name, "designates " + Hex(data) + ", the DAL's '" + FourCharacters(type) +
                        "' 19000 is at " + Listed(wanted));
    }
    // Card addresses of chunk data in the store header.
    const std::pair<std::uint32_t, std::uint16_t> boot[] = {
        {0x34, 10001}, {0x38, 10002}, {0xF8, 10003}};
    for (const auto& [field, id] : boot) {
      const std::uint32_t address = U32(storeAt + field);
      const std::string name = "store " + Hex(field);
      const std::set<std::uint32_t> wanted = ResourceData(Code("boot"), id);
      out_.bootTargets[name] = address < cardBase ? "none" : NameOf(address - cardBase);
      if (address < cardBase || !wanted.contains(address - cardBase))
        Fault(name, Hex(address) + ", the 'boot' " + std::to_string(id) +
                        " data is at image offset " + Listed(wanted));
    }
    // Only noted here, since ReadDirectory has already checked the field. A value below the card
    // base wraps to 0xE0000000 or more, which is no chunk's offset, and is named as such.
    out_.bootTargets["store 0x3C"] = NameOf(U32(storeAt + 0x3C) - cardBase);
    for (std::uint32_t field : {0x58u, 0x5Cu, 0x6Cu}) {
      const std::uint32_t address = U32(storeAt + field);
      const std::string name = "store " + Hex(field);
      // These fields may be unset. Any other value must reach a chunk that belongs to a database;
      // the directory, recorded as database 0, does not count.
      if (address == 0) {
        out_.bootTargets[name] = "none";
        continue;
      }
      out_.bootTargets[name] = address < cardBase ? Hex(address) : NameOf(address - cardBase);
      if (address < cardBase || !references_.contains(address - cardBase) ||
          references_.at(address - cardBase).database == 0)
        Fault(name, Hex(address) + " designates no database's data");
    }
  }

  std::span<const std::uint8_t> image_;
  NorDecodingRules rules_;
  NorDecoding out_;
  std::map<std::uint32_t, Chunk> chunks_;  // by the image offset of their data
  std::vector<std::uint32_t> order_;       // the chunks' data offsets from the heap's start
  // Keyed by data offset as chunks_ is, so that an allocated chunk without an entry here is one
  // nothing refers to.
  std::map<std::uint32_t, Reference> references_;
};

// Does not check the bounds: the caller must have made sure that at + length lies within the
// bytes. More than four bytes would push the first ones out of the result.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

}  // namespace

NorDecoding DecodeNor(std::span<const std::uint8_t> image, NorDecodingRules rules) {
  return Reader(image, rules).Decode();
}

// Compares the bytes that edits must leave alone and returns at most 20 differences as texts; an
// empty list means that none was found. Images of different length are reported by that alone,
// which also lets one bounds check below serve for both.
std::vector<std::string> FixedBytesChanged(std::span<const std::uint8_t> before,
                                           std::span<const std::uint8_t> after) {
  std::vector<std::string> changed;
  if (before.size() != after.size()) {
    changed.push_back("length " + Hex(static_cast<std::uint32_t>(before.size())) + " -> " +
                      Hex(static_cast<std::uint32_t>(after.size())));
    return changed;
  }
  std::set<std::uint32_t> edited;
  // Each of these card and store header fields may change in all four of its bytes. The rest of
  // the image below the heap has to stay the same, including what lies before the card header.
  for (std::uint32_t field : {0x00u, 0x78u, 0xACu})
    for (std::uint32_t i = 0; i < 4; ++i) edited.insert(cardAt + field + i);
  for (std::uint32_t field : {0x28u, 0x2Cu, 0x34u, 0x38u, 0x3Cu, 0x58u, 0x5Cu, 0x6Cu, 0xF8u})
    for (std::uint32_t i = 0; i < 4; ++i) edited.insert(storeAt + field + i);
  // The heap header's flags, pad, size and master pointer table; its first free chunk
  // (0x08) changes with the edits.
  std::vector<std::uint32_t> fixed;
  for (std::uint32_t at = 0; at < heapAt && at < before.size(); ++at)
    if (!edited.contains(at)) fixed.push_back(at);
  // Leaves out offsets 8 to 11, the first free chunk, from the 20 bytes of the heap header.
  for (std::uint32_t at : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u})
    fixed.push_back(heapAt + at);
  for (std::uint32_t at : fixed)
    if (at < before.size() && before[at] != after[at]) {
      changed.push_back(Hex(at) + ": " + Hex(before[at]) + " -> " + Hex(after[at]));
      if (changed.size() == 20) break;
    }
  return changed;
}

// Lays a Palm file out as FileOf does: blocks and data packed without gaps, offsets computed anew,
// the next record list zero and two zero bytes behind the entries. A file too short for its header
// or its entries gives an empty result.
FileBytes RewrittenPalmFile(std::span<const std::uint8_t> file) {
  if (file.size() < 78) return {};
  const bool resource = (BigEndian(file, 0x20, 2) & 1) != 0;
  const std::uint32_t count = BigEndian(file, 76, 2);
  const std::uint32_t entryLength = resource ? 10 : 8;
  const std::size_t entriesEnd = 78 + std::size_t{count} * entryLength;
  if (file.size() < entriesEnd) return {};
  // The blocks and records lie in the file's order (AppInfo, SortInfo, the entries), each
  // running to the next one's offset, the last to the file's end.
  const std::uint32_t appInfo = BigEndian(file, 0x34, 4);
  const std::uint32_t sortInfo = BigEndian(file, 0x38, 4);
  std::vector<std::uint32_t> offsets;
  if (appInfo != 0) offsets.push_back(appInfo);
  if (sortInfo != 0) offsets.push_back(sortInfo);
  for (std::uint32_t i = 0; i < count; ++i)
    offsets.push_back(BigEndian(file, 78 + i * entryLength + (resource ? 6 : 0), 4));
  // The file's length serves as the end of the last piece, so that blob can read a following
  // offset for it too.
  offsets.push_back(static_cast<std::uint32_t>(file.size()));
  std::size_t next = 0;
  // Hands out the pieces in file order and moves on with each present one, so the calls must come
  // in the order the offsets were collected. Offsets 96, 100 and 150 give the bytes 96-99, then
  // 100-149. An absent block uses up no offset; a piece that ends before it starts or runs past
  // the file becomes empty.
  auto blob = [&](bool present) -> FileBytes {
    if (!present) return {};
    const std::uint32_t from = offsets[next++];
    const std::uint32_t to = offsets[next];
    if (from > to || to > file.size()) return {};
    return {file.begin() + from, file.begin() + to};
  };
  FileBytes out(file.begin(), file.begin() + 0x34);
  auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  const FileBytes appInfoBytes = blob(appInfo != 0);
  const FileBytes sortInfoBytes = blob(sortInfo != 0);
  // Starts behind the entries and the gap: one resource gives 78 + 10 + 2 = 90.
  std::uint32_t offset = static_cast<std::uint32_t>(entriesEnd) + 2;
  put(appInfoBytes.empty() ? 0 : offset, 4);
  offset += static_cast<std::uint32_t>(appInfoBytes.size());
  put(sortInfoBytes.empty() ? 0 : offset, 4);
  offset += static_cast<std::uint32_t>(sortInfoBytes.size());
  // These 12 bytes, the type, the creator and the field at 0x44, are taken over unchanged.
  out.insert(out.end(), file.begin() + 0x3C, file.begin() + 0x48);
  put(0, 4);
  put(count, 2);
  std::vector<FileBytes> data;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 78 + std::size_t{i} * entryLength;
    // Fetched in entry order after the two blocks, as blob requires, and kept aside because the
    // data can only be appended once the last entry is written.
    data.push_back(blob(true));
    if (resource) {
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(e),
                 file.begin() + static_cast<std::ptrdiff_t>(e) + 6);
      put(offset, 4);
    } else {
      put(offset, 4);
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(e) + 4,
                 file.begin() + static_cast<std::ptrdiff_t>(e) + 8);
    }
    offset += static_cast<std::uint32_t>(data.back().size());
  }
  put(0, 2);
  out.insert(out.end(), appInfoBytes.begin(), appInfoBytes.end());
  out.insert(out.end(), sortInfoBytes.begin(), sortInfoBytes.end());
  for (const FileBytes& d : data) out.insert(out.end(), d.begin(), d.end());
  return out;
}

// Gives exactly four characters, the highest byte first, so 0x626F6F74 reads "boot". Bytes outside
// printable ASCII become '?', so different codes can give the same text, which suits it for
// reports but not for comparing.
std::string FourCharacters(std::uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text;
}

}  // namespace corvale::testing::independent
