// The store of a Palm OS 5 NOR image: opening's rules, the edit form, the import (the
// program's own, on the free-list heap) and the free-list heap's removal, each judged by
// the heap checker against the store the builder lays out for the same databases.
#include "rom/os5_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "lifecycle/open_checks.h"
#include "rom/database_header.h"
#include "rom/directory.h"
#include "rom/free_list_heap.h"
#include "support/big_endian.h"
#include "support/heap_checker.h"
#include "support/little_endian.h"
#include "support/os5_exercise.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {
namespace {

namespace layout = testing::os5;

// Fields of a NOR image are little-endian, so an address of 0x20000000 lies in the file as 00 00
// 00 20. The offset passed here counts from the start of the file, while addresses held in fields
// have 0x20000000 added.
std::uint32_t Get(const Bytes& nor, std::uint32_t at) { return GetLittleEndianOrZero(nor, at, 4); }
void Put(Bytes& nor, std::uint32_t at, std::uint32_t value) { PutLittleEndian(nor, at, 4, value); }

// The store's functions on a NOR image's bytes: each runs on an image of them, as
// opening leaves it, and an edit gives back the bytes it made.
std::string NorRefusalDetail(const Bytes& nor) {
  // The length goes in on its own, so a file cut short by a test is judged by its own length.
  RomImage image = NorImageOf(nor);
  return NorRulesRefusal(image, nor.size());
}
// The bytes are written back whatever the edit returns, so an import that refused after touching
// the image would show in the caller's vector. The edit has to return a value, because the result
// is kept in a variable; edits with nothing to tell return 0.
template <typename Edit>
auto EditBytes(Bytes& nor, Edit edit) {
  RomImage image = NorImageOf(nor);
  const auto result = edit(image);
  // This is a view into the local image, so its bytes must be copied out before the function
  // returns.
  const std::span<const std::uint8_t> made = NorBytesOf(image);
  nor.assign(made.begin(), made.end());
  return result;
}
// Turns slack into free chunks, which the free-list heap can hand out. The import and removal
// tests run this before their first edit.
void NorToEditForm(Bytes& nor) {
  EditBytes(nor, [](RomImage& image) {
    CollectFreeSpace(image);
    return 0;
  });
}
// Gives the new database's position in the directory, counted from 1, or nothing when the import
// is refused.
std::optional<std::uint32_t> NorImport(Bytes& nor, const FileDatabase& db) {
  return EditBytes(nor, [&](RomImage& image) { return ImportFileDatabase(image, db); });
}
void NorRemove(Bytes& nor, std::uint32_t position) {
  EditBytes(nor, [&](RomImage& image) {
    RemoveFromFreeListHeap(image, position);
    return 0;
  });
}
std::uint32_t NorFreeBytes(const Bytes& nor) { return FreeListBytes(NorImageOf(nor)); }
std::uint32_t NorLargestFreeStretch(const Bytes& nor) {
  return LargestFreeStretch(NorImageOf(nor));
}
// The import really runs, but on an image that is thrown away, so the caller's bytes stay as they
// are and only the count passed out through the pointer is kept.
std::uint64_t NorBytesNeeded(const Bytes& nor, const FileDatabase& db) {
  RomImage image = NorImageOf(nor);
  std::uint64_t needed = 0;
  ImportFileDatabase(image, db, &needed);
  return needed;
}
bool NorHoldsBootData(const Bytes& nor, std::uint32_t position) {
  return HoldsHeaderData(NorImageOf(nor), position);
}
// The databases' headers, read as every format's are.
std::vector<DatabaseHeader> NorDatabaseHeaders(const Bytes& nor) {
  return DatabaseHeaders(NorImageOf(nor));
}
std::uint32_t NorDatabaseSize(const Bytes& nor, std::uint32_t position) {
  return DatabaseSize(NorImageOf(nor), position);
}
corvale::os5::CardInfo NorCardInfoOf(const Bytes& nor) {
  return corvale::os5::CardInfoOf(NorImageOf(nor));
}

// The twin's plan without the databases named.
Os5RomPlan Without(Os5RomPlan plan, const std::vector<std::string>& names) {
  // The plan is a copy, so the caller's twin stays whole for the next step. Only databases are
  // dropped; the planned gaps stay.
  std::erase_if(plan.databases, [&](const DatabasePlan& db) {
    return std::find(names.begin(), names.end(), db.name) != names.end();
  });
  return plan;
}
// The name must be in the plan, since the result of the search is used without a test for the end.
// The reference points into the plan and lasts no longer than it does.
const DatabasePlan& Named(const Os5RomPlan& plan, const std::string& name) {
  return *std::find_if(plan.databases.begin(), plan.databases.end(),
                       [&](const DatabasePlan& db) { return db.name == name; });
}
// Positions count from 1, which leaves 0 to mean that the name is not in the directory. Callers
// that index a header list subtract 1.
std::uint32_t PositionOf(const Bytes& nor, const std::string& name) {
  const auto list = NorDatabaseHeaders(nor);
  for (std::uint32_t k = 0; k < list.size(); ++k)
    if (list[k].name == name) return k + 1;
  return 0;
}

Bytes EditForm(const Os5RomPlan& plan) {
  Bytes nor = BuildOs5Rom(plan).file;
  NorToEditForm(nor);
  return nor;
}

// One way to spoil the sound twin. The damage finds its place through the layout of the undamaged
// build.
struct Refusal {
  const char* names;  // what the detail line must contain
  std::function<void(Bytes&, const Os5Layout&)> damage;
};

TEST(Os5Opening, TheTwinsOpenAndEveryOtherLayoutIsRefusedWithWhatDiffers) {
  const Os5BuiltRom built = BuildOs5Rom(Os5TwinPlan());
  ASSERT_TRUE(corvale::os5::IsNorImage(built.file));
  EXPECT_EQ(NorRefusalDetail(built.file), "");
  Os5RomPlan freed = Os5TwinPlan();
  // The gap without a size takes what the other gaps and the databases leave of the heap.
  freed.gaps = {{Os5GapPlan::Kind::Free, 64, 0, -1}, {Os5GapPlan::Kind::Free, {}, 0, 3}};
  EXPECT_EQ(NorRefusalDetail(BuildOs5Rom(freed).file), "");
  {
    // Names of one type and creator in the order of a comparison without regard to case,
    // and the heap list's address right after its count, open as well.
    Os5RomPlan cased = Os5TwinPlan();
    cased.databases[2].creator = "psys";  // "cal" beside "DAL", after it by bytes alone
    cased.databases[2].name = "cal";
    Os5BuiltRom twin = BuildOs5Rom(cased);
    // The directory holds one 4-byte address per database. With the new creator, "DAL" is entry 3,
    // after "Empty", "MemoDB" and "Clock", and "cal" is entry 4.
    const std::uint32_t e = twin.layout.directory + layout::directoryEntries + 4 * 3;
    // Makes sure entry 3 is "DAL" before the swap: its header starts with the name, and 'D' 'A'
    // 'L', read low byte first, is 0x4C4144.
    ASSERT_EQ(GetLittleEndianOrZero(twin.file, Get(twin.file, e) - layout::cardBase, 3), 0x4C4144u);
    const std::uint32_t dal = Get(twin.file, e);
    Put(twin.file, e, Get(twin.file, e + 4));
    Put(twin.file, e + 4, dal);
    EXPECT_EQ(NorRefusalDetail(twin.file), "");
    // The address now takes bytes 2 to 5 of the list, so it also overwrites the lower half of its
    // former place at 4.
    Put(twin.file, layout::heapList + 2, Get(twin.file, layout::heapList + 4));
    EXPECT_EQ(NorRefusalDetail(twin.file), "");
    // A header chunk with room beyond its entries: the library's one resource entry in 96
    // bytes rather than 92.
    const std::uint32_t library = twin.layout.databases[2].header - 8;
    ASSERT_EQ(Get(twin.file, library) >> 24, 4u);
    // The low 24 bits are the chunk's size, and the 4 above them count padding bytes. Clearing the
    // 4 makes the padding part of the data: 92 + 4 = 96.
    Put(twin.file, library, Get(twin.file, library) & 0xFF'FFFF);
    EXPECT_EQ(NorRefusalDetail(twin.file), "");
  }

  using layout::card;
  using layout::store;
  // Each text holds the numbers that the damage leads to: 8388608 - 8 = 8388600 bytes, and a
  // directory of 7 entries, 8 + 7 * 4 = 36 bytes, whose count is set to 6.
  const std::vector<Refusal> refusals = {
      {"of 8388600 bytes", [](Bytes& n, const Os5Layout&) { n.resize(n.size() - 8); }},
      {"big ROM address", [](Bytes& n, const Os5Layout&) { Put(n, card + 0x68, 0x20000000); }},
      {"ROM size", [](Bytes& n, const Os5Layout&) { Put(n, card + 0x6C, 0x800000); }},
      {"heap list", [](Bytes& n, const Os5Layout&) { Put(n, layout::heapList + 4, 0); }},
      {"heap's size", [](Bytes& n, const Os5Layout&) { Put(n, layout::heap + 4, 0x10000); }},
      {"not a multiple of 8",
       [](Bytes& n, const Os5Layout& l) { Put(n, l.gaps[0] - 8, Get(n, l.gaps[0] - 8) + 4); }},
      {"size adjustment",
       [](Bytes& n, const Os5Layout& l) {
         // The adjustment was 4 and becomes 4 + 8 = 12, more than the 7 bytes that rounding up to
         // a multiple of 8 can add.
         Put(n, l.databases[2].header - 8, Get(n, l.databases[2].header - 8) | 0x08000000);
       }},
      {"past the terminator",
       [](Bytes& n, const Os5Layout& l) { Put(n, l.directory - 8, Get(n, l.directory - 8) + 8); }},
      {"terminator", [](Bytes& n, const Os5Layout&) { Put(n, layout::terminator, 7); }},
      {"free list",
       [](Bytes& n, const Os5Layout& l) {
         // Bit 31 marks the slack as a free chunk, but no link leads to it: the twin's list of
         // free chunks is empty.
         Put(n, l.gaps[0] - 8, Get(n, l.gaps[0] - 8) | 1u << 31);
       }},
      {"no allocated chunk's data",
       [](Bytes& n, const Os5Layout& l) {
         const std::uint32_t e = l.databases[3].header + layout::dbEntries;
         // The address of MemoDB's first record now falls 8 bytes past the start of the chunk's
         // data, where no other chunk's data begins.
         Put(n, e, Get(n, e) + 8);
       }},
      {"designates the chunk of",
       [](Bytes& n, const Os5Layout& l) {
         // AppInfo and SortInfo now share one chunk, though each address is valid by itself.
         Put(n, l.databases[3].header + layout::dbAppInfo, 0x20000000 + l.databases[3].sortInfo);
       }},
      {"not the heap's last chunk",
       [](Bytes& n, const Os5Layout& l) {
         // The target is an allocated chunk, a database header, so only its place in the heap is
         // wrong.
         Put(n, store + 0x3C, 0x20000000 + l.databases[2].header);
       }},
      {"holds 36 bytes for 6 entries",
       [](Bytes& n, const Os5Layout& l) { Put(n, l.directory + 4, 6); }},
      {"not sorted",
       [](Bytes& n, const Os5Layout& l) {
         // Swaps the first two entries, "Empty" and "MemoDB", which leaves each address valid and
         // only the order broken.
         const std::uint32_t first = Get(n, l.directory + 8);
         Put(n, l.directory + 8, Get(n, l.directory + 12));
         Put(n, l.directory + 12, first);
       }},
      {"fewer than the 104 of its 2 entries",
       [](Bytes& n, const Os5Layout& l) { n[l.databases[2].header + layout::dbCount] = 2; }},
      {"further record list",
       [](Bytes& n, const Os5Layout& l) {
         Put(n, l.databases[5].header + layout::dbNextList, 0x20030000);
       }},
      {"no branch", [](Bytes& n, const Os5Layout&) { Put(n, card, Get(n, card) + 1); }},
      {"'boot' 10003",
       [](Bytes& n, const Os5Layout& l) { Put(n, store + 0xF8, 0x20000000 + l.gaps[0] + 8); }},
      {"splash screen", [](Bytes& n, const Os5Layout&) { Put(n, store + 0x58, 0x20000004); }},
  };
  for (const Refusal& r : refusals) {
    Bytes nor = built.file;
    r.damage(nor, built.layout);
    EXPECT_NE(NorRefusalDetail(nor).find(r.names), std::string::npos)
        << r.names << ": " << NorRefusalDetail(nor);
  }
}

TEST(Os5Opening, TheCardAndTheListingReadAsTheHeadersHoldThem) {
  const Os5RomPlan plan = Os5TwinPlan();
  const Os5BuiltRom built = BuildOs5Rom(plan);
  const corvale::os5::CardInfo info = NorCardInfoOf(built.file);
  EXPECT_EQ(info.cardName, "PalmCard");
  EXPECT_EQ(info.manufacturer, plan.manufacturer);
  EXPECT_EQ(info.cardCreated, 0xF0000000u);
  EXPECT_EQ(info.companyId, "Palm");
  EXPECT_EQ(info.halId, plan.halId);
  EXPECT_EQ(info.romVersion, 0x05020800u);
  EXPECT_EQ(info.romVersionText, plan.romVersionText);
  EXPECT_EQ(info.storeName, "ROM Store");
  EXPECT_EQ(info.storeCreated, plan.storeCreated);
  const auto list = NorDatabaseHeaders(built.file);
  ASSERT_EQ(list.size(), plan.databases.size());
  const DatabaseHeader& memo = list[PositionOf(built.file, "MemoDB") - 1];
  EXPECT_EQ(memo.type, "DATA");
  EXPECT_EQ(memo.creator, "memo");
  EXPECT_FALSE(memo.resource);
  EXPECT_EQ(memo.attributes, 0x0008);
  // Four entries, though only three record chunks are counted in the size below: an entry can be
  // without a chunk.
  EXPECT_EQ(memo.records, 4u);
  // Sizes are those of the data without padding. The chunks are longer: 8 + 30 = 38 is rounded up
  // to 40, and 8 + 5 = 13 to 16.
  EXPECT_EQ(memo.appInfoSize, 30u);
  EXPECT_EQ(memo.sortInfoSize, 5u);
  EXPECT_EQ(memo.headerOffset, built.layout.databases[3].header);
  // Its chunks: header 120, AppInfo 40, SortInfo 16, records 16, 48 and 16; a NOR
  // directory gives back no entry of its own with it.
  EXPECT_EQ(NorDatabaseSize(built.file, PositionOf(built.file, "MemoDB")),
            120u + 40 + 16 + 16 + 48 + 16);
  EXPECT_TRUE(list[PositionOf(built.file, "Clock") - 1].resource);
}

TEST(Os5EditForm, SlackBecomesFreeChunksAndTheStoreStaysAsItWas) {
  Os5RomPlan plan = Os5TwinPlan();
  plan.gaps = {{Os5GapPlan::Kind::Slack, {}, 0x00, -1},
               {Os5GapPlan::Kind::Slack, 64, 0xFF, 2},
               {Os5GapPlan::Kind::Free, 32, 0x00, 2},
               {Os5GapPlan::Kind::Slack, 16, 0x00, 4}};
  const Bytes file = BuildOs5Rom(plan).file;
  Bytes nor = file;
  NorToEditForm(nor);
  EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(nor)));
  EXPECT_SAME_HEAP(DecodeFile(file), DecodeFile(nor));
  EXPECT_TRUE(Os5FixedBytesChanged(file, nor).empty());
  // Blank slack counts as free before it is collected, so the total must not move.
  EXPECT_EQ(NorFreeBytes(nor), NorFreeBytes(file));
  EXPECT_EQ(NorFreeBytes(file), DecodeFile(file).freeBytes);
  // The slack of 64 bytes and the free chunk of 32 beside it are one chunk now.
  EXPECT_EQ(NorLargestFreeStretch(file), NorLargestFreeStretch(nor));
  EXPECT_NE(Get(nor, layout::heap + layout::heapFirstFree), 0u);
}

// Each step's store is sound and is the one the builder lays out for its databases.
void ExpectStore(const Bytes& nor, const Os5RomPlan& plan) {
  EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(nor)));
  EXPECT_EQ(NorRefusalDetail(nor), "");
  // The decoded contents are compared, not the bytes: the builder leaves slack where an edited
  // store has free chunks.
  EXPECT_SAME_HEAP(DecodeFile(BuildOs5Rom(plan).file), DecodeFile(nor));
}

TEST(Os5Import, EachImportGivesTheStoreThatHoldsItFromTheStart) {
  const Os5RomPlan twin = Os5TwinPlan();
  // Not the directory's order, so imports land at the front, in the middle and near the end:
  // MemoDB at 1, Clock at 2, Empty at 1, Clock_enUS at 5 and Net Library at 4.
  const std::vector<std::string> order = {"MemoDB", "Clock", "Empty", "Clock_enUS", "Net Library"};
  const Bytes original = BuildOs5Rom(Without(twin, order)).file;
  Bytes nor = original;
  NorToEditForm(nor);
  std::vector<std::string> missing = order;
  for (const std::string& name : order) {
    SCOPED_TRACE(name);
    const FileDatabase db = FromPlan(Named(twin, name));
    const std::uint32_t free = NorFreeBytes(nor);
    // Both counts have to be taken before the import changes the store; the free space must then
    // shrink by exactly this much.
    const std::uint32_t needed = NorBytesNeeded(nor, db);
    const std::optional<std::uint32_t> position = NorImport(nor, db);
    missing.erase(std::find(missing.begin(), missing.end(), name));
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(*position, PositionOf(nor, name));
    EXPECT_EQ(NorFreeBytes(nor), free - needed);
    // The list now names the databases still to come, so the expected store is the twin without
    // them.
    ExpectStore(nor, Without(twin, missing));
    EXPECT_TRUE(Os5FixedBytesChanged(original, nor).empty());
  }
}

TEST(Os5Import, TakesItsPlaceAmongNamesOfItsTypeAndCreatorInTheOrderTheyKeep) {
  // "DAL" and "cal" of one type and creator, in the order of their bytes and in that of a
  // comparison without regard to case; "Cat" goes between them in the second.
  Os5RomPlan plan = Os5TwinPlan();
  plan.databases[2].creator = "psys";
  plan.databases[2].name = "cal";
  DatabasePlan cat = plan.databases[2];
  cat.name = "Cat";
  const auto names = [](const Bytes& nor) {
    std::vector<std::string> group;
    for (const auto& db : NorDatabaseHeaders(nor))
      if (db.type == "libr" && db.creator == "psys") group.push_back(db.name);
    return group;
  };
  for (const bool caseless : {false, true}) {
    SCOPED_TRACE(caseless ? "without regard to case" : "by bytes");
    Os5BuiltRom built = BuildOs5Rom(plan);
    Bytes& nor = built.file;
    if (caseless) {
      // Swaps "DAL" and "cal", entries 3 and 4, to get a directory sorted without regard to case;
      // the builder sorts by bytes.
      const std::uint32_t e = built.layout.directory + layout::directoryEntries + 4 * 3;
      const std::uint32_t dal = Get(nor, e);
      Put(nor, e, Get(nor, e + 4));
      Put(nor, e + 4, dal);
    }
    using Names = std::vector<std::string>;
    ASSERT_EQ(names(nor), caseless ? Names({"cal", "DAL"}) : Names({"DAL", "cal"}));
    NorToEditForm(nor);
    const FileDatabase db = FromPlan(cat);
    const std::optional<std::uint32_t> position = NorImport(nor, db);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(*position, PositionOf(nor, "Cat"));
    // By bytes 'C' is 0x43, 'D' 0x44 and 'c' 0x63, so "Cat" comes first. Without regard to case
    // "cal" is before "Cat" at the third letter. The import has to follow the order it finds.
    EXPECT_EQ(names(nor), caseless ? Names({"cal", "Cat", "DAL"}) : Names({"Cat", "DAL", "cal"}));
    EXPECT_EQ(NorRefusalDetail(nor), "");
  }
}

TEST(Os5Import, FillsAFreeChunkExactlyOrRefusesWithoutAChange) {
  Os5RomPlan plan = Os5TwinPlan();
  DatabasePlan small;
  small.name = "Small";
  small.records = {Record(Pattern(8, 3), 0, 5)};
  // 16 bytes of record and 104 of header: the free chunk of 120 takes it whole, the slack
  // of 8 below it does not.
  plan.gaps = {{Os5GapPlan::Kind::Slack, 8, 0, -1},
               {Os5GapPlan::Kind::Free, 120, 0, 2},
               {Os5GapPlan::Kind::Free, {}, 0, 6}};
  Bytes nor = EditForm(plan);
  const FileDatabase db = FromPlan(small);
  ASSERT_TRUE(NorImport(nor, db));
  Os5RomPlan with = plan;
  with.databases.push_back(small);
  // The expected plan still has a free chunk of 120 where the import put the database, so the two
  // stores match in what they hold, not in where it lies.
  ExpectStore(nor, with);
  // The eighth directory entry fits in the padding: 8 + 36 = 44 bytes were rounded up to 48, and 8
  // + 40 is 48.
  EXPECT_EQ(DecodeFile(nor).headerAddresses, DecodeFile(BuildOs5Rom(plan).file).headerAddresses);

  Os5RomPlan full = Os5TwinPlan();
  // Slack filled with 0x4E is not blank and so does not become free space. That leaves the chunk
  // of 200 bytes, too small for Clock.
  full.gaps = {{Os5GapPlan::Kind::Free, 200, 0, -1}, {Os5GapPlan::Kind::Slack, {}, 0x4E, 3}};
  Bytes tight = EditForm(full);
  const Bytes before = tight;
  EXPECT_FALSE(NorImport(tight, FromPlan(Named(Os5TwinPlan(), "Clock"))));
  EXPECT_EQ(tight, before);
}

TEST(Os5Remove, EachRemovalGivesTheStoreWithoutIt) {
  const Os5RomPlan twin = Os5TwinPlan();
  const Bytes original = BuildOs5Rom(twin).file;
  Bytes nor = original;
  NorToEditForm(nor);
  std::vector<std::string> removed;
  for (const std::string name : {"Clock", "Clock_enUS", "MemoDB", "Empty", "Net Library"}) {
    SCOPED_TRACE(name);
    const std::uint32_t free = NorFreeBytes(nor);
    const std::uint32_t position = PositionOf(nor, name);
    // The size has to be read first, as the position means another database, or none, once this
    // one is removed.
    const std::uint32_t size = NorDatabaseSize(nor, position);
    EXPECT_FALSE(NorHoldsBootData(nor, position));
    NorRemove(nor, position);
    removed.push_back(name);
    // More than the database's own chunks can come free, because the directory shrinks too: with 7
    // entries its chunk takes 48 bytes, with 6 it takes 40, and with 5 still 40.
    EXPECT_GE(NorFreeBytes(nor), free + size);
    ExpectStore(nor, Without(twin, removed));
    EXPECT_TRUE(Os5FixedBytesChanged(original, nor).empty());
  }
  // Only these two are left, and the card and store headers refer to data in them, unlike in the
  // five that were removed.
  EXPECT_TRUE(NorHoldsBootData(nor, PositionOf(nor, "DAL")));
  EXPECT_TRUE(NorHoldsBootData(nor, PositionOf(nor, "Boot")));
  // Importing them all again gives the twin's store back.
  for (const std::string& name : removed) ASSERT_TRUE(NorImport(nor, FromPlan(Named(twin, name))));
  ExpectStore(nor, twin);
}

}  // namespace
}  // namespace corvale::testing
