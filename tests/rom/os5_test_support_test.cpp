// The Palm OS 5 NOR twins and their checker, against each other: every layout the
// builder offers is sound, each damage breaks the rule it names, and the model reads a
// database as the Palm OS 3/4 checker reads the same database.
#include <gtest/gtest.h>

#include <functional>

#include "support/heap_checker.h"
#include "support/little_endian.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/rom_builder.h"

namespace corvale::testing {
namespace {

using namespace os5;

// Offsets count from the start of the file, and values are stored low byte first.
std::uint32_t Get(const Bytes& nor, std::uint32_t at) { return GetLittleEndianOrZero(nor, at, 4); }
void Put(Bytes& nor, std::uint32_t at, std::uint32_t value) { PutLittleEndian(nor, at, 4, value); }

// A plan whose image must pass each rule of the checker, with a name for the test's trace.
struct Variant {
  const char* name;
  Os5RomPlan plan;
};

std::vector<Variant> SoundVariants() {
  std::vector<Variant> v;
  v.push_back({"the twin", Os5TwinPlan()});
  // The smallest store tried: the boot branch and the headers' boot resources still need these two
  // databases.
  Os5RomPlan bare;
  bare.databases = {Os5Dal(), Os5BootDatabase()};
  v.push_back({"only the DAL and Boot", bare});
  Os5RomPlan freed = Os5TwinPlan();
  // One gap has no size and takes what the others leave, so the chunks still fill the heap up to
  // its terminator.
  freed.gaps = {{Os5GapPlan::Kind::Slack, 4096, 0x00, -1},
                {Os5GapPlan::Kind::Free, 64, 0x00, 2},
                {Os5GapPlan::Kind::Free, {}, 0x00, 4},
                {Os5GapPlan::Kind::Slack, 16, 0xFF, 4},
                {Os5GapPlan::Kind::Free, 8, 0x00, 6}};
  v.push_back({"free chunks and slack between databases", freed});
  Os5RomPlan erased = Os5TwinPlan();
  erased.gaps = {{Os5GapPlan::Kind::Slack, {}, 0xFF, -1}};
  erased.databasePad = 0;
  v.push_back({"erased slack, pads of 0", erased});
  return v;
}

TEST(Os5RomBuilder, EveryVariantIsSound) {
  for (const Variant& variant : SoundVariants()) {
    SCOPED_TRACE(variant.name);
    const Os5BuiltRom built = BuildOs5Rom(variant.plan);
    // A build that fails is caught here by its length, and its error is printed before the checks
    // below decode the file.
    ASSERT_EQ(built.file.size(), norSize) << built.error;
    EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(built.file)));
    EXPECT_TRUE(IsOs5Nor(built.file));
    // The file-level checker of every test takes NOR images to these rules.
    EXPECT_FILE_HEAP_OK(built.file);
    const HeapModel model = DecodeFile(built.file);
    EXPECT_EQ(model.headerVersion, 6);
    ASSERT_EQ(model.databases.size(), variant.plan.databases.size());
    // The model lists databases in directory order, the plan in its own, and directoryOrder leads
    // from one to the other: in the twin, entry 4 is "DAL", which is database 0 of the plan.
    for (std::size_t k = 0; k < model.databases.size(); ++k)
      EXPECT_EQ(model.databases[k].name,
                variant.plan.databases[built.layout.directoryOrder[k]].name);
  }
}

TEST(Os5RomBuilder, LaysOutTheImageAsTheHandheldHasIt) {
  const Os5RomPlan plan = Os5TwinPlan();
  const Os5BuiltRom built = BuildOs5Rom(plan);
  const Bytes& nor = built.file;
  ASSERT_EQ(nor.size(), norSize);
  // Four-character codes and fields are little-endian.
  EXPECT_EQ((Bytes{nor.begin() + card + cardCompany, nor.begin() + card + cardCompany + 4}),
            (Bytes{0x6d, 0x6c, 0x61, 0x50}));
  EXPECT_EQ(Get(nor, card + cardSignature), 0xFEEDBEEFu);
  EXPECT_EQ(Get(nor, card + cardBigRom), 0x20020000u);
  // The big ROM reaches the end of the image: 0x20000 + 0x7E0000 = 0x800000 bytes.
  EXPECT_EQ(Get(nor, card + cardRomSize), 0x7E0000u);
  // The DAL's boot code is the heap's first chunk, and the branch reaches it.
  const Os5Layout::Database& dal = built.layout.databases[0];
  // A database's last record lies lowest in the heap. Layout offsets are those of a chunk's data,
  // 8 bytes past the chunk's own header.
  EXPECT_EQ(dal.records.back(), firstChunk + 8);
  // An ARM branch holds its distance in words, counted from 8 bytes past the branch itself, hence
  // the second subtraction and the division by 4.
  EXPECT_EQ(Get(nor, card), 0xEA000000u | (firstChunk + 8 - card - 8) / 4);
  // The slack follows it, zeros, owner 2 and lock 0, and nothing else is free.
  const std::uint32_t slack = built.layout.gaps[0];
  EXPECT_EQ(slack, built.layout.heapOrder[1]);
  // The top byte of a chunk header's second word holds the lock count in its upper half and the
  // owner in its lower half.
  EXPECT_EQ(Get(nor, slack - 4), 0x02000000u);
  EXPECT_EQ(Get(nor, heap + heapFirstFree), 0u);
  // Free bytes include the 8 of the chunk's header, since the size field covers the whole chunk.
  EXPECT_EQ(DecodeFile(nor).freeBytes, Get(nor, slack - 8));
  // The directory is the last chunk, ends at the terminator and lists by type, creator,
  // name: "DATA" sorts before "appl", "netl" before "psys".
  const std::uint32_t directory = built.layout.directory;
  EXPECT_EQ(directory, built.layout.heapOrder.back());
  // The remainder drops the size adjustment above the low 24 bits. The directory's 8 + 36 = 44
  // bytes are rounded up to 48, so that adjustment is 4 here.
  EXPECT_EQ(directory - 8 + Get(nor, directory - 8) % 0x1000000, terminator);
  std::vector<std::string> names;
  for (std::uint32_t i : built.layout.directoryOrder) names.push_back(plan.databases[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"Empty", "MemoDB", "Clock", "Net Library", "DAL",
                                             "Clock_enUS", "Boot"}));
  // A record entry: address, attributes, unique ID high byte first; a header's size
  // adjustment: the rounding of its request.
  const Os5Layout::Database& memo = built.layout.databases[3];
  const std::uint32_t entry = memo.header + dbEntries;
  EXPECT_EQ(Get(nor, entry), cardBase + memo.records[0]);
  // The attributes are 0x40 and the unique ID is 0x100001; unlike the other fields, the ID is not
  // stored low byte first.
  EXPECT_EQ((Bytes{nor.begin() + entry + 4, nor.begin() + entry + 8}),
            (Bytes{0x40, 0x10, 0x00, 0x01}));
  // 8 + 80 + 32 = 120 is already a multiple of 8, so the adjustment in the top byte is 0.
  EXPECT_EQ(Get(nor, memo.header - 8), 8u + 0x50 + 4 * 8);
  EXPECT_EQ(Get(nor, firstChunk), (8u + 304) | 3u << 24);  // 301 bytes of boot code
  // Lock count 15 and owner 2, where the slack above has lock 0 and the same owner.
  EXPECT_EQ(Get(nor, firstChunk + 4), 0xF2000000u);
}

TEST(Os5RomBuilder, ADatabaseReadsAsInAPalmOs4Rom) {
  // The same databases in a Palm OS 3/4 ROM without record-list gaps: the models of the
  // two checkers agree on every header byte, entry, block and record.
  const Os5RomPlan plan = Os5TwinPlan();
  const Os5BuiltRom nor = BuildOs5Rom(plan);
  RomPlan old;
  // This kind of ROM has no gap after the record list; the other kind has two bytes there, which
  // the NOR headers lack.
  old.trg = true;
  old.romSize = 65536;
  // The databases go in by directory order, so that entry k is the same database in both models.
  for (std::uint32_t i : nor.layout.directoryOrder) old.databases.push_back(plan.databases[i]);
  const HeapModel a = DecodeFile(nor.file);
  const HeapModel b = DecodeFile(BuildRomFile(old));
  ASSERT_EQ(a.databases.size(), b.databases.size());
  for (std::size_t k = 0; k < a.databases.size(); ++k) {
    SCOPED_TRACE(a.databases[k].name);
    EXPECT_EQ(a.databases[k], b.databases[k]);
  }
}

TEST(Os5HeapChecker, FreeSpaceIsTheSameAsSlackOrAsFreeChunks) {
  // Saving turns slack into free chunks: the model must not see a difference.
  Os5RomPlan slack = Os5TwinPlan();
  Os5RomPlan freed = slack;
  freed.gaps[0].kind = Os5GapPlan::Kind::Free;
  Os5RomPlan split = slack;
  // Two free chunks side by side must count the same as one gap of their joint size.
  split.gaps = {{Os5GapPlan::Kind::Free, 800, 0, -1}, {Os5GapPlan::Kind::Free, {}, 0, -1}};
  const HeapModel model = DecodeFile(BuildOs5Rom(slack).file);
  EXPECT_SAME_HEAP(model, DecodeFile(BuildOs5Rom(freed).file));
  EXPECT_SAME_HEAP(model, DecodeFile(BuildOs5Rom(split).file));
  // Guards against models that agree only because neither counts any free space.
  EXPECT_GT(model.freeBytes, 8000000u);
}

struct Damage {
  const char* rule;  // the rule its problem line begins with
  std::function<void(Bytes&, const Os5Layout&)> apply;
};

std::vector<Damage> Damages() {
  // The layout gives the offset of a chunk's data; size, adjustment, owner and lock are in the 8
  // bytes before it.
  const auto header = [](std::uint32_t data) { return data - 8; };
  return {
      {"length", [](Bytes& n, const Os5Layout&) { n.resize(norSize - 0x10000); }},
      {"card header", [](Bytes& n, const Os5Layout&) { Put(n, card + cardRomSize, 0x7F0000); }},
      {"card header", [](Bytes& n, const Os5Layout&) { n[card + 0xC4] = 1; }},
      {"store header", [](Bytes& n, const Os5Layout&) { Put(n, store, 0xFEEDBEEF); }},
      {"heap list", [](Bytes& n, const Os5Layout&) { Put(n, heapList + 4, cardBase + 0x20218); }},
      {"heap header", [](Bytes& n, const Os5Layout&) { Put(n, heap + 4, norSize - heap - 8); }},
      {"tiling",
       [&](Bytes& n, const Os5Layout& l) {
         // The last chunk now ends 8 bytes past the terminator.
         Put(n, header(l.directory), Get(n, header(l.directory)) + 8);
       }},
      {"chunk size",
       [&](Bytes& n, const Os5Layout& l) {
         // Four bytes less is no longer a multiple of 8.
         Put(n, header(l.gaps[0]), Get(n, header(l.gaps[0])) - 4);
       }},
      {"size adjustment",
       [&](Bytes& n, const Os5Layout& l) {
         const std::uint32_t h = header(l.databases[3].records[1]);
         // Setting these bits makes the adjustment at least 9, while rounding up to 8 never adds
         // more than 7.
         Put(n, h, Get(n, h) | 9u << 24);
       }},
      {"owner",
       [&](Bytes& n, const Os5Layout& l) {
         // Only the owner is replaced, by 1; the mask keeps the lock count in the upper half of
         // the byte.
         const std::uint32_t h = header(l.databases[4].records[0]) + 4;
         Put(n, h, (Get(n, h) & 0xF0FFFFFF) | 1u << 24);
       }},
      {"owner", [&](Bytes& n,
                    const Os5Layout& l) { Put(n, header(l.databases[2].header) + 4, 0x01000000); }},
      {"free list",
       [&](Bytes& n, const Os5Layout& l) {
         const std::uint32_t h = header(l.gaps[0]);
         Put(n, h, Get(n, h) | 0x80000000);
         // Links count in units of two bytes from the chunk itself. This one leads properly to the
         // terminator, but the list's head is still 0, so the flagged chunk is never reached.
         Put(n, h + 4, (terminator - h) / 2);
       }},
      {"free list",
       [](Bytes& n, const Os5Layout& l) {
         // The head also counts in units of two bytes, from the heap's start. Here it leads to an
         // allocated chunk, a database header.
         Put(n, heap + heapFirstFree, (l.databases[1].header - 8 - heap) / 2);
       }},
      {"terminator", [](Bytes& n, const Os5Layout&) { Put(n, terminator, 1); }},
      {"reference",
       [](Bytes& n, const Os5Layout& l) {
         const std::uint32_t e = l.databases[3].header + dbEntries + 8;
         Put(n, e, Get(n, e) + 8);
       }},
      {"reference",
       [](Bytes& n, const Os5Layout& l) {
         // AppInfo now refers to a chunk that is already a record of another database.
         Put(n, l.databases[3].header + dbAppInfo, cardBase + l.databases[4].records[1]);
       }},
      {"reference",
       [](Bytes& n, const Os5Layout& l) { Put(n, store + storeSplash, cardBase + l.gaps[0]); }},
      {"directory", [](Bytes& n, const Os5Layout& l) { Put(n, l.directory, cardBase + 0x30000); }},
      {"directory",
       [](Bytes& n, const Os5Layout& l) {
         Put(n, l.directory + 4, Get(n, l.directory + 4) - 1);  // one entry fewer
       }},
      {"directory order",
       [](Bytes& n, const Os5Layout& l) {
         const std::uint32_t a = l.directory + directoryEntries;
         const std::uint32_t first = Get(n, a);
         Put(n, a, Get(n, a + 4));
         Put(n, a + 4, first);
       }},
      {"database header",
       [](Bytes& n, const Os5Layout& l) { Put(n, l.databases[1].header + dbNextList, 1); }},
      {"database header",
       [](Bytes& n, const Os5Layout& l) { n[l.databases[4].header + dbEntries + 12 + 6] = 1; }},
      {"placement",
       [](Bytes& n, const Os5Layout& l) {
         // Swaps the addresses of two records. Both still refer to real chunks, so only the order
         // in which the records lie in the heap is wrong.
         const std::uint32_t e = l.databases[3].header + dbEntries;
         const std::uint32_t first = Get(n, e);
         Put(n, e, Get(n, e + 8));
         Put(n, e + 8, first);
       }},
      {"slack", [](Bytes& n, const Os5Layout& l) { n[l.gaps[0] + 1000] = 0x4E; }},
      {"branch", [](Bytes& n, const Os5Layout&) { Put(n, card, Get(n, card) + 2); }},
      {"boot resource",
       [](Bytes& n, const Os5Layout& l) {
         Put(n, store + storeBoot10001, cardBase + l.databases[1].records[1]);
       }},
      {"boot resource",
       [](Bytes& n, const Os5Layout& l) {
         // This card field holds an offset from the card header, not an address, so cardBase is
         // not added.
         Put(n, card + cardAmdiOffset, l.databases[0].records[0] - card);
       }},
  };
}

TEST(Os5HeapChecker, EachDamageBreaksTheRuleItNames) {
  const Os5BuiltRom built = BuildOs5Rom(Os5TwinPlan());
  // The undamaged image has no problems, so those found below come from the damage.
  ASSERT_TRUE(VerifyOs5Nor(built.file).empty());
  for (const Damage& damage : Damages()) {
    Bytes nor = built.file;
    damage.apply(nor, built.layout);
    const std::vector<std::string> problems = VerifyOs5Nor(nor);
    // One damage can break several rules, so it is enough that the named one is among them. The
    // colon keeps "directory" from being met by a "directory order" problem.
    const bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.starts_with(std::string(damage.rule) + ":");
    });
    EXPECT_TRUE(named) << damage.rule << ": " << ::testing::PrintToString(problems);
  }
}

TEST(Os5HeapChecker, FixedBytesAreTheBytesOutsideTheHeapButTheFieldsAnEditMoves) {
  const Bytes nor = BuildOs5Rom(Os5TwinPlan()).file;
  EXPECT_TRUE(Os5FixedBytesChanged(nor, nor).empty());
  Bytes moved = nor;
  // The fields changed here are ones an edit may move, so none of them is reported.
  Put(moved, store + storeDirectory, Get(moved, store + storeDirectory) - 8);
  Put(moved, card + cardAmddOffset, 0);
  Put(moved, store + storeCreated, 1);
  moved[firstChunk + 100] ^= 1;  // inside a chunk
  EXPECT_TRUE(Os5FixedBytesChanged(nor, moved).empty());
  // Bytes from several areas outside the heap's chunks, among them the card's checksum and the
  // field for the backup date, which edits leave alone though the creation date may change.
  for (std::uint32_t at : {0x10u, smallRom + 0x200, parameters + 2, card + cardChecksum,
                           store + storeBackedUp, heapList + 4}) {
    Bytes changed = nor;
    // Flipping bits changes the byte whatever its value was, so exactly one difference must be
    // reported.
    changed[at] ^= 0x5A;
    EXPECT_EQ(Os5FixedBytesChanged(nor, changed).size(), 1u) << std::hex << at;
  }
}

}  // namespace
}  // namespace corvale::testing
