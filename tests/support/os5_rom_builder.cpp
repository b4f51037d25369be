/*
 * Turns a plan of databases and gaps into a complete NOR image and a layout that tells where each
 * part went. The builder first lists the chunks in ascending order and settles their sizes, then
 * gives them offsets, and only then writes bytes, because headers, directory and free list hold
 * addresses of chunks that may lie further on. Positions are kept as data offsets, with 0 for a
 * part that has no chunk. The ready-made plans supply databases that meet the builder's demands on
 * boot code and header resources. A plan that cannot be built gives a test failure and a result
 * carrying an error text.
 */
#include "support/os5_rom_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/big_endian.h"
#include "support/little_endian.h"

namespace corvale::testing {
namespace {

using namespace os5;

constexpr std::uint32_t chunkHeader = 8;
constexpr std::uint32_t armBranchAlways = 0xEA00'0000;
// The boot stub's vectors each load the PC from the table 0x20 bytes on.
constexpr std::uint32_t loadPcFromTable = 0xE59F'F018;

// 301 becomes 304; 0 and multiples of 8 stay as they are.
std::uint32_t RoundUp8(std::uint32_t n) { return (n + 7) & ~7u; }

// ADD_FAILURE marks the running test as failed but does not leave it, so a caller that goes on
// must look at the error before using the result.
Os5BuiltRom Fail(const std::string& why) {
  ADD_FAILURE() << "BuildOs5Rom: " << why;
  Os5BuiltRom built;
  built.error = why;
  return built;
}

// Writes little-endian fields into the NOR image.
class Writer {
 public:
  // Holds a reference to the image, which must already have its full size: the writes put bytes in
  // place and do not extend it.
  explicit Writer(Bytes& nor) : nor_(nor) {}
  void Put8(std::uint32_t at, std::uint32_t v) { PutLittleEndian(nor_, at, 1, v); }
  void Put16(std::uint32_t at, std::uint32_t v) { PutLittleEndian(nor_, at, 2, v); }
  void Put32(std::uint32_t at, std::uint32_t v) { PutLittleEndian(nor_, at, 4, v); }
  void PutBytes(std::uint32_t at, const Bytes& bytes) {
    // The range is not checked here; the builder passes offsets whose chunks were sized from the
    // same data.
    std::copy(bytes.begin(), bytes.end(), nor_.begin() + at);
  }
  // Fills the whole field: a short text is padded with zeros and a long one is cut at the width. A
  // text of the full width has no closing zero, which the checker's reader allows for.
  void PutText(std::uint32_t at, std::string_view text, std::uint32_t width) {
    for (std::uint32_t i = 0; i < width; ++i)
      Put8(at + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  // The end is exclusive.
  void Fill(std::uint32_t at, std::uint32_t end, std::uint8_t byte) {
    std::fill(nor_.begin() + at, nor_.begin() + end, byte);
  }

 private:
  Bytes& nor_;
};

// The kind tells how the index of a planned chunk is to be read and what is written into it.
enum class Kind { Header, Record, AppInfo, SortInfo, Gap, Directory };

// A chunk in the making: listed first, given its size next and its offset last.
struct Planned {
  Kind kind;
  std::uint32_t index = 0;   // database or gap
  std::uint32_t record = 0;  // entry index within its database
  // The bytes asked for; what the rounded size adds to them becomes the size adjustment in the
  // chunk's header.
  std::uint32_t requested = 0;
  std::uint32_t size = 0;    // whole chunk
  std::uint32_t offset = 0;  // data offset, once placed
};

Planned DataChunk(Kind kind, std::uint32_t index, std::uint32_t record, std::size_t length) {
  const auto requested = static_cast<std::uint32_t>(length);
  // 301 bytes of data make a chunk of 8 + 304 = 312. Empty data still gets a chunk, of just the
  // 8-byte header.
  return {kind, index, record, requested, chunkHeader + RoundUp8(requested)};
}

DatabasePlan ResourceDatabase(std::string name, std::string type, std::string creator,
                              std::vector<RecordPlan> resources) {
  DatabasePlan db;
  db.name = std::move(name);
  db.resource = true;
  db.type = std::move(type);
  db.creator = std::move(creator);
  db.records = std::move(resources);
  return db;
}

// The resource type and ID of an entry as the plan holds it (big-endian, as in a file).
bool IsResource(const RecordPlan& r, std::string_view type, std::uint16_t id) {
  // Works on a copy, so that an entry shorter than 6 bytes can be padded with zeros without
  // altering the plan.
  Bytes entry = r.entry;
  entry.resize(6, 0);
  return Get32(entry, 0) == FourCharCode(type) && Get16(entry, 4) == id;
}

// Whether `a` sorts before `b` in the directory: by type, then creator, then name.
bool SortsBefore(const DatabasePlan& a, const DatabasePlan& b) {
  // Types and creators compare as big-endian numbers, so capitals come first: 'DATA' sorts before
  // 'appl'.
  if (FourCharCode(a.type) != FourCharCode(b.type))
    return FourCharCode(a.type) < FourCharCode(b.type);
  if (FourCharCode(a.creator) != FourCharCode(b.creator))
    return FourCharCode(a.creator) < FourCharCode(b.creator);
  const auto name = [](const DatabasePlan& db) {
    // Only 32 bytes of a name reach the header chunk, so only these may decide the order. They
    // compare as unsigned bytes, as in the checker's order.
    std::string n = db.name.substr(0, 32);
    return std::basic_string<unsigned char>(n.begin(), n.end());
  };
  return name(a) < name(b);
}

}  // namespace

DatabasePlan Os5Dal() {
  // 'boot' 19000 has to stay the last entry: entries are placed in reverse, so the last one
  // becomes the heap's first chunk, where the card header's branch leads. 'amdd' and 'amdi' are
  // needed for the two card header fields.
  DatabasePlan dal = ResourceDatabase(
      "DAL", "libr", "psys",
      {Resource("amdd", 19000, Pattern(60, 21)), Resource("amdi", 19000, Pattern(44, 22)),
       Resource("boot", 19000, Pattern(301, 23))});
  return dal;
}

DatabasePlan Os5BootDatabase() {
  // BuildOs5Rom refuses a plan without the three 'boot' resources, while a missing 'Tbmp' only
  // leaves its header field 0. The lengths vary the padding: 64 bytes need none, 513 need 7 and 3
  // need 5.
  return ResourceDatabase(
      "Boot", "rsrc", "psys",
      {Resource("boot", 10001, Pattern(120, 31)), Resource("boot", 10002, Pattern(77, 32)),
       Resource("boot", 10003, Pattern(513, 33)), Resource("Tbmp", 10000, Pattern(90, 34)),
       Resource("Tbmp", 10001, Pattern(64, 35)), Resource("Tbmp", 10002, Pattern(3, 36))});
}

// Mixes the cases a reader has to handle: resource and record databases, AppInfo and SortInfo
// blocks, an entry without a chunk and a database without entries. The databases are listed in
// heap order with the DAL first; the directory sorts them differently, as Empty, MemoDB, Clock,
// Net Library, DAL, Clock_enUS, Boot.
Os5RomPlan Os5TwinPlan() {
  Os5RomPlan plan;
  DatabasePlan clock = ResourceDatabase(
      "Clock", "appl", "clck",
      {Resource("code", 0, Pattern(24, 41)), Resource("code", 1, Pattern(1001, 42)),
       Resource("tAIN", 1000, TextBytes("Clock")), Resource("data", 0, Pattern(17, 43))});
  DatabasePlan overlay =
      ResourceDatabase("Clock_enUS", "ovly", "clck", {Resource("tAIN", 1000, TextBytes("Clock"))});
  DatabasePlan memo;
  memo.name = "MemoDB";
  memo.type = "DATA";
  memo.creator = "memo";
  memo.attributes = 0x0008;
  // The third entry has no chunk, so its address in the header chunk is 0 while its 4 entry bytes
  // are still written.
  memo.records = {Record(TextBytes("Shopping"), 0x40, 0x100001),
                  Record(Pattern(33, 9), 0, 0x100002), ChunklessEntry({0x10, 0, 0, 3}),
                  Record(Pattern(8, 10), 0x20, 0x0A0B0C)};
  memo.appInfo = Pattern(30, 7);
  memo.sortInfo = Pattern(5, 8);
  // Without entries or blocks this database consists of its header chunk alone.
  DatabasePlan empty;
  empty.name = "Empty";
  empty.type = "DATA";
  empty.creator = "eeee";
  DatabasePlan library =
      ResourceDatabase("Net Library", "libr", "netl", {Resource("libr", 0, Pattern(250, 51))});
  plan.databases = {Os5Dal(), Os5BootDatabase(), library, memo, clock, empty, overlay};
  return plan;
}

bool IsOs5Nor(std::span<const std::uint8_t> file) {
  // The length test keeps the fields read here inside the file. The small ROM carries the same
  // signature and version, so it is the place, the card header, that marks such an image.
  return file.size() > card + cardHeaderSize &&
         GetLittleEndianOrZero(file, card + cardSignature, 4) == 0xFEED'BEEF &&
         GetLittleEndianOrZero(file, card + cardVersion, 2) == 6;
}

Os5BuiltRom BuildOs5Rom(const Os5RomPlan& plan) {
  if (plan.databases.empty()) return Fail("no databases: the DAL comes first");
  const DatabasePlan& dal = plan.databases.front();
  // The chunk of this entry becomes the heap's first, so it must exist and be the right resource.
  if (!dal.resource || dal.records.empty() || !dal.records.back().hasChunk ||
      !IsResource(dal.records.back(), "boot", 19000))
    return Fail("the first database's last entry is not the DAL's 'boot' 19000");
  // The directory's count is a 16-bit field, as is the record count of each database checked
  // below.
  if (plan.databases.size() > 0xFFFF) return Fail("more than 65535 databases");

  // The heap's chunks in ascending order, each database one run.
  std::vector<Planned> chunks;
  // Adds the gaps planned for one place, in the plan's order. The place is a database's index, or
  // -1 for the spot right after the heap's first chunk.
  const auto gapsAfter = [&](int where) {
    for (std::uint32_t g = 0; g < plan.gaps.size(); ++g) {
      if (plan.gaps[g].afterDatabase != where) continue;
      // A gap without a size is entered with 0 and gets its size once the others are summed up.
      // The guard below keeps a size under 8 from wrapping before it is refused.
      const std::uint32_t size = plan.gaps[g].size.value_or(0);
      chunks.push_back({Kind::Gap, g, 0, size >= chunkHeader ? size - chunkHeader : 0, size});
    }
  };
  for (std::uint32_t i = 0; i < plan.databases.size(); ++i) {
    const DatabasePlan& db = plan.databases[i];
    if (db.records.size() > 0xFFFF) return Fail("more than 65535 records");
    // Placed from the last entry to the first, so that the last lies lowest. Together with
    // SortInfo, AppInfo and the header after it, this is the order that the checker's placement
    // rule asks for.
    for (auto r = static_cast<std::uint32_t>(db.records.size()); r-- > 0;) {
      if (!db.records[r].hasChunk) continue;
      chunks.push_back(DataChunk(Kind::Record, i, r, db.records[r].data.size()));
      // True just once, when the DAL's 'boot' 19000 has been placed: a gap here lies inside the
      // DAL's run and leaves the boot code in front.
      if (i == 0 && chunks.size() == 1) gapsAfter(-1);
    }
    if (db.sortInfo) chunks.push_back(DataChunk(Kind::SortInfo, i, 0, db.sortInfo->size()));
    if (db.appInfo) chunks.push_back(DataChunk(Kind::AppInfo, i, 0, db.appInfo->size()));
    const std::uint32_t entrySize = db.resource ? resourceEntrySize : recordEntrySize;
    chunks.push_back(DataChunk(Kind::Header, i, 0, dbEntries + entrySize * db.records.size()));
    gapsAfter(static_cast<int>(i));
  }
  const auto count = static_cast<std::uint32_t>(plan.databases.size());
  // Added after the gaps of the last database, because the directory must be the heap's last
  // chunk.
  chunks.push_back(DataChunk(Kind::Directory, 0, 0, directoryEntries + 4 * count));

  // The one gap without a size takes what is left.
  std::uint64_t used = 0;
  // Points into the vector of chunks, so nothing may be added to it from here on.
  Planned* open = nullptr;
  for (Planned& c : chunks) {
    if (c.kind == Kind::Gap && !plan.gaps[c.index].size) {
      if (open != nullptr) return Fail("more than one gap without a size");
      open = &c;
    } else if (c.kind == Kind::Gap && (c.size < chunkHeader || c.size % 8 != 0)) {
      return Fail("a gap of " + std::to_string(c.size) + " bytes: not a multiple of 8 from 8");
    }
    // The open gap adds 0 at this point, so the sum is what the other chunks need.
    used += c.size;
  }
  // With the heap's bounds from 0x20224 to 0x7FFFFC this is 8256984 bytes, a multiple of 8. The
  // other sizes are multiples of 8 too, so what is left for the open gap is one as well.
  const std::uint64_t room = terminator - firstChunk;
  if (used > room) return Fail("the databases need more than the heap holds");
  if (open != nullptr) {
    if (room - used < chunkHeader) return Fail("no room for the gap without a size");
    open->size = static_cast<std::uint32_t>(room - used);
    open->requested = open->size - chunkHeader;
  } else if (used != room) {
    // The chunks have to tile the heap exactly; a remainder without a header could not be walked
    // over.
    return Fail(std::to_string(room - used) +
                " bytes of the heap left over, and no gap to take them");
  }
  // The branch written below leads to chunks[0] without asking what it is, so this states the
  // condition it rests on.
  if (chunks.size() < 2 || chunks[0].kind != Kind::Record)
    return Fail("the DAL's boot code is not the heap's first chunk");

  Os5BuiltRom built;
  Os5Layout& layout = built.layout;
  layout.databases.resize(count);
  layout.gaps.resize(plan.gaps.size());
  // 0 stands for an entry without a chunk. It cannot be mistaken for a place, since the heap's
  // data begins far above offset 0.
  for (std::uint32_t i = 0; i < count; ++i)
    layout.databases[i].records.assign(plan.databases[i].records.size(), 0);
  // Runs along data offsets, not headers: adding a whole chunk size to one data offset gives the
  // next. A first chunk of 312 bytes at 0x2022C puts the second one's data at 0x20364.
  std::uint32_t at = firstChunk + chunkHeader;
  for (Planned& c : chunks) {
    c.offset = at;
    at += c.size;
    layout.heapOrder.push_back(c.offset);
    switch (c.kind) {
      case Kind::Header:
        layout.databases[c.index].header = c.offset;
        break;
      case Kind::Record:
        layout.databases[c.index].records[c.record] = c.offset;
        break;
      case Kind::AppInfo:
        layout.databases[c.index].appInfo = c.offset;
        break;
      case Kind::SortInfo:
        layout.databases[c.index].sortInfo = c.offset;
        break;
      case Kind::Gap:
        layout.gaps[c.index] = c.offset;
        break;
      case Kind::Directory:
        layout.directory = c.offset;
        break;
    }
  }
  layout.directoryOrder.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) layout.directoryOrder[i] = i;
  // The directory lists plan indexes in sorted order. Databases with equal keys keep the plan's
  // order, so the same plan gives the same image.
  std::stable_sort(layout.directoryOrder.begin(), layout.directoryOrder.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return SortsBefore(plan.databases[a], plan.databases[b]);
                   });

  Bytes& nor = built.file;
  // Below the card header, what is not written stays 0xFF. From the card header on the image is
  // cleared to 0 before its fields are written, which also supplies the terminator, the unused
  // header bytes and the padding of chunks.
  nor.assign(norSize, 0xFF);
  Writer w(nor);
  // A missing part must become a zero address, not the base of the card.
  const auto address = [](std::uint32_t offset) { return offset == 0 ? 0 : cardBase + offset; };

  // The boot stub, the small ROM and the parameters: opaque bytes that no edit touches.
  for (std::uint32_t v = 0; v < 8; ++v) {
    // The instruction loads from the program counter plus 0x18, and on ARM that counter reads 8
    // ahead, so vector v takes the word at 0x20 + 4v. Only the first vector's word is set, to the
    // small ROM.
    w.Put32(4 * v, loadPcFromTable);
    w.Put32(0x20 + 4 * v, v == 0 ? smallRom : 0);
  }
  w.PutBytes(0x40, Pattern(0x20, 61));
  w.Put32(smallRom + cardSignature, 0xFEED'BEEF);
  w.Put16(smallRom + cardVersion, 6);
  w.PutText(smallRom + cardName, "Small ROM twin", 32);
  w.PutBytes(smallRom + 0x100, Pattern(0x7000, 62));
  w.Put32(parameters, FourCharCode("snum"));
  w.Put16(parameters + 4, 12);
  w.PutText(parameters + 6, "TWIN00000005", 12);

  // The headers, the block list, the heap list and the heap.
  w.Fill(card, norSize, 0);
  // The inverse of the checker's branch reading: for data at 0x2022C the count is (0x2022C -
  // 0x20000 - 8) / 4 = 0x89, which gives 0xEA000089. The mask keeps the count out of the opcode
  // byte.
  w.Put32(card + cardBranch, armBranchAlways | ((chunks[0].offset - card - 8) / 4 & 0xFF'FFFF));
  w.Put32(card + cardResetVector, 0);
  w.Put32(card + cardSignature, 0xFEED'BEEF);
  w.Put16(card + cardVersion, 6);
  w.Put16(card + cardFlags, 0x2080);
  w.PutText(card + cardName, plan.cardName, 32);
  w.PutText(card + cardManufacturer, plan.manufacturer, 32);
  w.Put16(card + cardRomVersionWord, 1);
  w.Put16(card + cardRomVersionWord + 2, 1);
  w.Put32(card + cardCreated, plan.cardCreated);
  w.Put32(card + cardBlockList, cardBase + blockList);
  w.Put32(card + cardParameters, cardBase + parameters);
  w.Put32(card + cardBigRom, cardBase + card);
  w.Put32(card + cardRomSize, norSize - card);
  w.Put32(card + cardChecksum, plan.checksum);
  w.Put32(card + cardCompany, FourCharCode(plan.companyId));
  w.Put32(card + cardHal, FourCharCode(plan.halId));
  w.Put32(card + cardRomVersion, plan.romVersion);
  w.PutText(card + cardRomVersionText, plan.romVersionText, 32);

  w.Put32(store + storeSignature, 0xFEED'FACE);
  w.Put16(store + storeVersion, 2);
  w.PutText(store + storeName, plan.storeName, 32);
  w.Put32(store + storeCreated, plan.storeCreated);
  w.Put32(store + storeBackedUp, plan.storeBackedUp);
  w.Put32(store + storeHeapList, cardBase + heapList);
  w.Put32(store + storeDirectory, address(layout.directory));
  w.Put16(store + storeLanguage, plan.language);
  w.Put16(store + storeCountry, plan.country);
  w.Put32(store + storeCrc, 0);

  w.Put32(blockList, 0);
  w.Put32(blockList + 4, 0xFFFF'FFFF);
  w.Put16(heapList, 1);
  w.Put32(heapList + 4, cardBase + heap);

  w.Put16(heap + heapFlags, 0x2001);
  w.Put16(heap + heapFlags + 2, 0xFFFF);
  w.Put32(heap + heapSizeField, norSize - heap);

  // The free list runs through the free gaps in address order to the terminator.
  std::vector<std::uint32_t> free;
  // Collects header offsets, since the links run from header to header. The chunks ascend, so this
  // list is sorted, as the binary search below requires.
  for (const Planned& c : chunks)
    if (c.kind == Kind::Gap && plan.gaps[c.index].kind == Os5GapPlan::Kind::Free)
      free.push_back(c.offset - chunkHeader);
  // Counted from the heap's start in units of 2 bytes; 0 says that there is no free chunk.
  w.Put32(heap + heapFirstFree, free.empty() ? 0 : (free.front() - heap) / 2);

  for (const Planned& c : chunks) {
    const std::uint32_t p = c.offset;
    const bool isFree = c.kind == Kind::Gap && plan.gaps[c.index].kind == Os5GapPlan::Kind::Free;
    // From 0 to 7 for data, directory and header chunks, and 0 for gaps, whose request is the
    // whole room behind the header.
    const std::uint32_t adjustment = c.size - chunkHeader - c.requested;
    // 301 bytes in a chunk of 312 give 0x138 with an adjustment of 3, so the word is 0x03000138.
    w.Put32(p - 8, c.size | adjustment << 24 | (isFree ? 0x8000'0000u : 0));
    std::uint32_t word1 = std::uint32_t{romLock} << 28;
    switch (c.kind) {
      case Kind::Header:
      case Kind::Directory:
        word1 |= std::uint32_t{headerOwner} << 24;
        break;
      case Kind::Gap:
        // Replaces the word prepared above, lock included. An allocated gap has the data owner and
        // lock 0; a free one gets its link next.
        word1 = isFree ? 0 : std::uint32_t{dataOwner} << 24;
        if (isFree) {
          // The first free header above this one, or the terminator for the last. The distance is
          // halved: a last free chunk whose header is at 0x20364 stores (0x7FFFFC - 0x20364) / 2 =
          // 0x3EFE4C.
          const auto next = std::upper_bound(free.begin(), free.end(), p - chunkHeader);
          word1 = ((next == free.end() ? terminator : *next) - (p - chunkHeader)) / 2;
        }
        break;
      default:
        word1 |= std::uint32_t{dataOwner} << 24;
        break;
    }
    w.Put32(p - 4, word1);
    // The index of a gap counts gaps, so it must not be used to look up a database.
    const DatabasePlan* db =
        c.kind == Kind::Gap || c.kind == Kind::Directory ? nullptr : &plan.databases[c.index];
    switch (c.kind) {
      case Kind::Record:
        w.PutBytes(p, db->records[c.record].data);
        break;
      case Kind::AppInfo:
        w.PutBytes(p, *db->appInfo);
        break;
      case Kind::SortInfo:
        w.PutBytes(p, *db->sortInfo);
        break;
      case Kind::Gap:
        // With a fill other than 0x00 or 0xFF, an allocated gap breaks the checker's slack rule.
        w.Fill(p, p + c.requested, plan.gaps[c.index].fill);
        break;
      case Kind::Directory:
        w.Put32(p, 0);
        w.Put16(p + directoryCount, count);
        w.Put16(p + directoryCount + 2, 0);
        // Follows the sorted order, while the header chunks themselves stay where the plan's order
        // put them.
        for (std::uint32_t k = 0; k < count; ++k)
          w.Put32(p + directoryEntries + 4 * k,
                  address(layout.databases[layout.directoryOrder[k]].header));
        break;
      case Kind::Header: {
        const Os5Layout::Database& placed = layout.databases[c.index];
        w.PutText(p, db->name, 32);
        // Bit 0 comes from the kind of database alone, whatever the plan's attributes say there,
        // because readers choose the entry layout by it. Attributes of 0 give 1 for a resource
        // database.
        w.Put16(p + 0x20, (db->attributes & ~1u) | (db->resource ? 1u : 0u));
        w.Put16(p + 0x22, db->version);
        w.Put32(p + 0x24, db->creationDate);
        w.Put32(p + 0x28, db->modificationDate);
        w.Put32(p + dbAppInfo, address(placed.appInfo));
        w.Put32(p + dbSortInfo, address(placed.sortInfo));
        w.Put32(p + dbType, FourCharCode(db->type));
        w.Put32(p + dbCreator, FourCharCode(db->creator));
        w.Put16(p + dbCount, static_cast<std::uint32_t>(db->records.size()));
        w.Put16(p + dbPad, plan.databasePad);
        for (std::uint32_t r = 0; r < db->records.size(); ++r) {
          Bytes carried = db->records[r].entry;
          // A resource needs 6 bytes and a record 4, so an entry given with fewer is padded with
          // zeros.
          carried.resize(6, 0);
          const std::uint32_t chunk = address(placed.records[r]);
          // Type and ID are big-endian in the plan and are turned round as numbers. A record's 4
          // bytes are copied as they stand, and its address comes first, not last.
          if (db->resource) {
            const std::uint32_t e = p + dbEntries + resourceEntrySize * r;
            w.Put32(e, Get32(carried, 0));
            w.Put16(e + 4, Get16(carried, 4));
            w.Put16(e + 6, 0);
            w.Put32(e + 8, chunk);
          } else {
            const std::uint32_t e = p + dbEntries + recordEntrySize * r;
            w.Put32(e, chunk);
            w.PutBytes(e + 4, Bytes(carried.begin(), carried.begin() + 4));
          }
        }
        break;
      }
    }
  }

  // The header fields that designate resources, wherever they lie.
  const auto find = [&](std::string_view type, std::uint16_t id) -> std::uint32_t {
    // Takes the first match in the plan's order and looks only at resource databases, since a
    // record's entry bytes could resemble a type. A resource without a chunk gives 0, just like a
    // missing one.
    for (std::uint32_t i = 0; i < count; ++i) {
      const DatabasePlan& db = plan.databases[i];
      for (std::uint32_t r = 0; db.resource && r < db.records.size(); ++r)
        if (IsResource(db.records[r], type, id)) return layout.databases[i].records[r];
    }
    return 0;
  };
  struct Designation {
    std::uint32_t field;
    const char* type;
    std::uint16_t id;
    bool offsetFromCard;
    bool required;
  };
  // The last column tells the fields that must designate something from those that may stay 0.
  constexpr Designation designations[] = {
      {card + cardAmddOffset, "amdd", 19000, true, true},
      {card + cardAmdiOffset, "amdi", 19000, true, true},
      {store + storeBoot10001, "boot", 10001, false, true},
      {store + storeBoot10002, "boot", 10002, false, true},
      {store + storeBoot10003, "boot", 10003, false, true},
      {store + storeSplash, "Tbmp", 10000, false, false},
      {store + storeHardReset, "Tbmp", 10001, false, false},
      {store + storeThirdBitmap, "Tbmp", 10002, false, false},
  };
  for (const Designation& d : designations) {
    const std::uint32_t target = find(d.type, d.id);
    // The image is nearly complete by now, but a failure here discards it: the caller gets a fresh
    // result with only the error.
    if (target == 0 && d.required)
      return Fail(std::string("no resource '") + d.type + "' " + std::to_string(d.id));
    // The first two fields hold an offset from the card header, the others a card address; 0 marks
    // an optional bitmap that the plan does not have.
    w.Put32(d.field, target == 0 ? 0 : d.offsetFromCard ? target - card : cardBase + target);
  }
  return built;
}

}  // namespace corvale::testing
