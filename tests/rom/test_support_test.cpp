// The image builder and the heap checker that every heap test stands on: each layout
// the builder offers comes out sound, in file form and in open form, and the checker
// does see the faults it is there to see.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "support/big_endian.h"
#include "support/demo_rom.h"
#include "support/heap_checker.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale::testing {
namespace {

// The common starting plan: a record database whose three entries include one without a chunk,
// with an AppInfo and a SortInfo block, and a resource database above the free chunk. Tests below
// name its contents and entry numbers outright, so a change to the order, names or bytes here has
// to be carried into their expectations.
RomPlan TwoDatabases() {
  RomPlan plan;
  DatabasePlan memo;
  memo.name = "MemoDB";
  memo.type = "DATA";
  memo.creator = "memo";
  // The second and third arguments end up as the four bytes of the record entry: 0x40 and 0x100001
  // become 40 10 00 01, one byte followed by a 24-bit number. An entry without a chunk gives its
  // four bytes directly.
  memo.records = {Record(TextBytes("Shopping"), 0x40, 0x100001),
                  Record(Pattern(33, 9), 0, 0x100002), ChunklessEntry({0x10, 0, 0, 3})};
  DatabasePlan app;
  app.name = "Clock";
  app.resource = true;
  app.type = "appl";
  app.creator = "clck";
  app.records = {Resource("code", 1, Pattern(101, 3)), Resource("tAIN", 1000, TextBytes("Clock"))};
  app.side = Side::Above;
  memo.appInfo = Pattern(30, 7);
  memo.sortInfo = Pattern(5, 8);
  memo.sortInfoSide = Side::Above;
  // The braces copy both plans, so everything about memo and app has to be set before this line; a
  // later change to the locals would not reach the plan.
  plan.databases = {memo, app};
  return plan;
}

// One layout to build, with the name that a failure is reported under.
struct Variant {
  const char* name;
  RomPlan plan;
};

// Collects the layouts that the soundness test runs through; a layout added here is covered
// without further code. Each plan is a copy of its own, mostly of TwoDatabases(), so a setting
// made for one variant cannot leak into the next.
std::vector<Variant> Variants() {
  std::vector<Variant> v;
  v.push_back({"plain v3", TwoDatabases()});
  RomPlan v4 = TwoDatabases();
  v4.headerVersion = 4;
  v.push_back({"version 4", v4});
  RomPlan trg = TwoDatabases();
  trg.trg = true;
  v.push_back({"TRG", trg});
  RomPlan lead = TwoDatabases();
  lead.leadingBlock = true;
  lead.headerVersion = 4;
  v.push_back({"leading block", lead});
  RomPlan above = TwoDatabases();
  above.directoryAbove = true;
  // Two further free chunks; with the main free chunk they make the chain of three.
  above.chain = {{24, 0}, {30, 1}};
  v.push_back({"directory above, chain of three", above});
  RomPlan chainZero = TwoDatabases();
  chainZero.chain = {{16, 2}};
  chainZero.chainEndsAtEndMarker = false;
  v.push_back({"chain ending in 0", chainZero});
  RomPlan exact = TwoDatabases();
  exact.freeBytes = 40;
  v.push_back({"exact free space", exact});
  RomPlan filler = TwoDatabases();
  // Free space and image size are both fixed here, so the builder cannot simply turn the rest of
  // the 65536 bytes into free space as it could if only one of them were given.
  filler.freeBytes = 40;
  filler.romSize = 65536;
  v.push_back({"exact free space and size", filler});
  RomPlan full = TwoDatabases();
  // 2097152 is 2 MiB, and the 2064384 used further down is 32768 bytes less.
  full.romSize = 2097152;
  full.trg = true;
  full.chain = {{20, 0}};
  v.push_back({"TRG at capacity with chain", full});
  RomPlan grown = TwoDatabases();
  grown.romSize = 2064384;
  // Entries count from 1, so this zeroes the directory entry of MemoDB, the first database.
  grown.zeroEntries = {1};
  v.push_back({"2064384 with an entry of 0", grown});
  RomPlan v5 = TwoDatabases();
  v5.headerVersion = 5;
  v.push_back({"version 5", v5});
  // Copied from v5 rather than from TwoDatabases(), as m515 is too, so both keep header version 5.
  RomPlan trg5 = v5;
  trg5.trg = true;
  v.push_back({"TRG, version 5", trg5});
  RomPlan m515 = v5;
  // The base lies 0x10000 above 0x10C00000, which is just the 65536 bytes of the leading block set
  // below.
  m515.romBase = 0x10C1'0000;
  m515.leadingBlock = true;
  m515.leadingBlockLength = 65536;
  m515.romSize = 3801088;
  v.push_back({"the m515's 4 MB layout with its 64 KB small ROM", m515});
  RomPlan empty;
  v.push_back({"no databases", empty});
  v.push_back({"demo", DemoRomPlan()});
  return v;
}

// Takes each variant through both forms: the built file is checked first, then loaded and checked
// again as an open image. The one RomImage is reused, so every round depends on LoadOpenForm
// replacing what the previous variant left in it.
TEST(RomBuilder, EveryVariantIsSoundInFileAndOpenForm) {
  RomImage image;
  for (const Variant& variant : Variants()) {
    SCOPED_TRACE(variant.name);
    const BuiltRom built = BuildRom(variant.plan);
    // An ASSERT leaves the whole test, not just this round, so the variants after a failed build
    // are not tried. An empty file is how the builder reports failure, with the reason in
    // built.error.
    ASSERT_FALSE(built.file.empty()) << built.error;
    EXPECT_FILE_HEAP_OK(built.file);
    ASSERT_TRUE(LoadOpenForm(image, built.file));
    EXPECT_OPEN_HEAP_OK(image);
    // The same logical content whichever form the chain is in.
    EXPECT_SAME_HEAP(DecodeFile(built.file), DecodeOpenImage(image));
    // The core reads what the builder laid out.
    EXPECT_EQ(image.RomSize(), built.layout.romSize);
    EXPECT_EQ(FreeChunkOffset(image), built.layout.freeChunk);
    EXPECT_EQ(DirectoryOffset(image), built.layout.directory);
    // An entry of 0 still counts: the variant with zeroEntries = {1} must report two databases
    // like the others.
    EXPECT_EQ(DatabaseCount(image), variant.plan.databases.size());
    // For the m515 variant this is 65536 + 3801088 = 3866624 bytes. Without a leading block the
    // first term has to be 0.
    EXPECT_EQ(built.file.size(), built.layout.leadingBlock + built.layout.romSize);
  }
}

TEST(RomBuilder, LaysOutWhatTheDescriptionSays) {
  RomImage image;
  RomPlan plan = TwoDatabases();
  plan.headerVersion = 4;
  plan.cardName = "Card";
  plan.storeName = "Store";
  plan.freeBytes = 1000;
  plan.chain = {{24, 0}};
  const BuiltRom built = BuildRom(plan);
  const HeapModel m = DecodeFile(built.file);
  EXPECT_EQ(m.headerVersion, 4);
  EXPECT_EQ(m.cardName, "Card");
  EXPECT_EQ(m.storeName, "Store");
  EXPECT_EQ(m.manufacturer, "Test Maker");
  EXPECT_EQ(m.freeBytes, 1000u);
  // The planned 24 comes back as 32, because the decoded size is 8 larger than the one in the
  // plan.
  EXPECT_EQ(m.chainChunkSizes, std::vector<std::uint32_t>{32});
  EXPECT_TRUE(m.chainEndsAtEndMarker);
  ASSERT_EQ(m.databases.size(), 2u);
  const DatabaseModel& memo = m.databases[0];
  EXPECT_EQ(memo.name, "MemoDB");
  EXPECT_EQ(memo.typeCreator, "DATAmemo");
  EXPECT_FALSE(memo.resource);
  ASSERT_EQ(memo.records.size(), 3u);
  EXPECT_EQ(memo.records[0].data, TextBytes("Shopping"));
  EXPECT_EQ(memo.records[0].entry, (Bytes{0x40, 0x10, 0x00, 0x01}));
  EXPECT_EQ(memo.records[1].data, Pattern(33, 9));
  EXPECT_FALSE(memo.records[2].hasChunk);
  // Two zero bytes are the ordinary gap after the entries; with plan.trg set the gap is expected
  // to be 0 bytes long.
  EXPECT_EQ(memo.gap, (Bytes{0, 0}));
  const DatabaseModel& app = m.databases[1];
  EXPECT_TRUE(app.resource);
  // A resource entry is decoded as its type followed by a 16-bit id: 1000 is 0x03E8.
  EXPECT_EQ(app.records[1].entry, (Bytes{'t', 'A', 'I', 'N', 0x03, 0xE8}));
  // Header addresses land in system chunks on both sides of the free chunk.
  ASSERT_EQ(m.headerAddresses.size(), 8u);
  for (const AddressModel& a : m.headerAddresses) {
    EXPECT_FALSE(a.zero) << a.field;
    EXPECT_TRUE(a.inChunk) << a.field;
  }
  ASSERT_TRUE(LoadOpenForm(image, built.file));
  const RomLayout& l = built.layout;
  // The two startup code fields hold addresses and go through AddressToOffset before the
  // comparison. The two entry fields after them hold plain offsets and are compared as read.
  EXPECT_LT(image.AddressToOffset(layout4.startupCodeAddress), l.freeChunk);
  EXPECT_GT(image.AddressToOffset(layout4.secondStartupCodeAddress), l.freeChunk);
  EXPECT_LT(image.Read32(layout4.bootEntryOffset), l.freeChunk);
  EXPECT_GT(image.Read32(layout4.halEntryOffset), l.freeChunk);
  EXPECT_EQ(
      image.Read32(image.AddressToOffset(layout4.resetCodeAddress) + layout4.version4FieldDistance),
      image.Read32(layout4.bootEntryOffset) - layout4.entryFieldAdjustment);
}

// Version 5, as on the Palm IIIc: the reset code jumps to the entry 244 bytes in, the
// longword before the entry holds its offset, the card names company, hardware and build,
// and the fields at 170 and 504 designate chunks on either side of the free chunk.
TEST(RomBuilder, LaysOutVersion5AsThePalmIIIcHasIt) {
  RomImage image;
  RomPlan plan = TwoDatabases();
  plan.headerVersion = 5;
  plan.hardwareId = "astn";
  const BuiltRom built = BuildRom(plan);
  const HeapModel m = DecodeFile(built.file);
  EXPECT_EQ(m.companyId, TextBytes("palm"));
  EXPECT_EQ(m.hardwareId, TextBytes("astn"));
  EXPECT_EQ(m.buildText, "2001-02-23 19:13:30 58630");
  // Two more than the 8 expected of version 4.
  ASSERT_EQ(m.headerAddresses.size(), 10u);
  for (const AddressModel& a : m.headerAddresses) {
    EXPECT_FALSE(a.zero) << a.field;
    EXPECT_TRUE(a.inChunk) << a.field;
  }
  EXPECT_FILE_HEAP_OK(built.file);
  ASSERT_TRUE(LoadOpenForm(image, built.file));
  const std::uint32_t reset = image.AddressToOffset(layout4.resetCodeAddress);
  const std::uint32_t entry = image.Read32(layout4.bootEntryOffset);
  EXPECT_EQ(entry, reset + 244);
  // 0x4EFA is the 68000's JMP with a 16-bit displacement from the program counter. The
  // displacement counts from its own word at reset + 2, so 242 reaches reset + 244, the entry.
  EXPECT_EQ(image.Read16(reset), 0x4EFAu);
  EXPECT_EQ(image.Read16(reset + 2), 242u);
  EXPECT_EQ(image.Read32(entry - 4), entry - 4);
  EXPECT_LT(image.AddressToOffset(layout4.thirdStartupCodeAddress), built.layout.freeChunk);
  EXPECT_GT(image.Read32(layout4.secondHalEntryOffset), built.layout.freeChunk);

  // The checker knows the jump: one that misses the entry is a fault.
  Bytes broken = built.file;
  // An image offset can index the file directly because this plan has no leading block. A
  // displacement of 244 lands at reset + 246, two bytes past the entry.
  Put16(broken, reset + 2, 244);
  // Without a corrected checksum the file would be rejected for that alone, and the test would
  // prove nothing about the jump.
  FixChecksum(broken);
  EXPECT_FALSE(VerifyFile(broken).empty());
  // And the longword: one that does not hold the entry's offset less 4.
  Bytes stale = built.file;
  Put32(stale, entry - 4, 0);
  FixChecksum(stale);
  EXPECT_FALSE(VerifyFile(stale).empty());
}

TEST(RomBuilder, TrgLayoutLeadsTheRepairBackToTheRealValues) {
  RomImage image;
  RomPlan plan = TwoDatabases();
  plan.trg = true;
  const BuiltRom built = BuildRom(plan);
  ASSERT_TRUE(LoadOpenForm(image, built.file));
  EXPECT_TRUE(IsTrgRom(image));
  EXPECT_EQ(image.AddressToOffset(layout4.resetCodeAddress),
            NextChunk(image, layout4.firstChunkData));
  EXPECT_EQ(image.Read32(layout4.heapListAddress), image.Read32(layout4.bigRomAddress) + 520);
  EXPECT_EQ(RecordListGap(image), 0u);
  // The last byte of content other than 0x00/0xFF lies in the directory, and the
  // highest four 0xFF bytes below it end 9 bytes before the directory's data.
  std::uint32_t last = image.RomSize() - 1;
  while (last > 512 && (image.Read8(last) == 0x00 || image.Read8(last) == 0xFF)) --last;
  std::uint32_t q = last - 1;
  // Going down from just below the last content byte, this stops at the first q with 0xFF at q -
  // 12 to q - 9, which leaves 8 bytes between the run and q. If there is no such run, q stops at
  // 512 and the comparison below fails.
  while (q > 512 && !(image.Read8(q - 12) == 0xFF && image.Read8(q - 11) == 0xFF &&
                      image.Read8(q - 10) == 0xFF && image.Read8(q - 9) == 0xFF))
    --q;
  EXPECT_EQ(q, built.layout.directory);
  // Free space holds the fill byte.
  for (std::uint32_t p = FreeChunkOffset(image);
       p < layout4.ChunkHeaderStart(NextChunk(image, FreeChunkOffset(image))); ++p)
    ASSERT_EQ(image.Read8(p), 0xFF);
}

TEST(RomBuilder, LeadingBlockIsDroppedByItsOwnTest) {
  RomImage image;
  RomPlan plan = TwoDatabases();
  plan.leadingBlock = true;
  plan.leadingBlockManufacturer = "TRG Products";
  const BuiltRom built = BuildRom(plan);
  ASSERT_EQ(built.file.size(), leadingBlockUnit + built.layout.romSize);
  // These fields are read from the start of the file, so they belong to the leading block, not to
  // the ROM behind it.
  EXPECT_EQ(Get32(built.file, layout4.bigRomAddress) -
                (Get32(built.file, layout4.blockListAddress) - leadingBlockMark),
            leadingBlockUnit);
  EXPECT_EQ(std::string(built.file.begin() + 48, built.file.begin() + 60), "TRG Products");
  EXPECT_EQ(RomBytesOfFile(built.file).size(), built.layout.romSize);
  ASSERT_TRUE(LoadOpenForm(image, built.file));
  // The maker's name in the leading block must not count: plan.trg is unset, and the ROM left
  // after the block is dropped is an ordinary one.
  EXPECT_FALSE(IsTrgRom(image));
}

TEST(RomBuilder, RefusesWhatCannotFit) {
  RomPlan plan = TwoDatabases();
  plan.romSize = 600;
  // The builder is expected to raise a test failure itself. The macro demands exactly one
  // non-fatal failure containing the text, so the inner EXPECT_TRUE has to hold; if it failed too,
  // there would be two.
  EXPECT_NONFATAL_FAILURE(
      {
        const BuiltRom built = BuildRom(plan);
        EXPECT_TRUE(built.file.empty());
      },
      "too small");
}

TEST(DemoRom, IsARealisticSortedStoreWithFreeSpace) {
  const Bytes file = BuildRomFile(DemoRomPlan());
  ASSERT_FILE_HEAP_OK(file);
  const HeapModel m = DecodeFile(file);
  EXPECT_GE(m.databases.size(), 12u);
  EXPECT_GT(m.freeBytes, 500000u);
  bool systemLibrary = false;
  bool overlay = false;
  bool recordDb = false;
  bool resourceDb = false;
  for (std::size_t k = 0; k < m.databases.size(); ++k) {
    const DatabaseModel& db = m.databases[k];
    if (k > 0) {
      // Strictly less, so two databases with the same type and creator fail as well.
      EXPECT_LT(m.databases[k - 1].typeCreator, db.typeCreator) << "kept sorted by type+creator";
    }
    systemLibrary |= db.typeCreator == "librpsys";
    recordDb |= !db.resource;
    resourceDb |= db.resource;
    if (db.typeCreator.substr(0, 4) == "ovly") {
      // An overlay belongs to an application of the same creator.
      for (const DatabaseModel& other : m.databases)
        overlay |= other.typeCreator == "appl" + db.typeCreator.substr(4);
    }
  }
  // One overlay with a matching application is enough; an overlay without one does not fail the
  // test.
  EXPECT_TRUE(systemLibrary && overlay && recordDb && resourceDb);

  ScratchFolder scratch;
  // The written file is compared with the bytes built above, so two builds of the demo plan have
  // to agree byte for byte.
  ASSERT_TRUE(WriteDemoRom(scratch.File("demo.rom")));
  EXPECT_EQ(ReadFile(scratch.File("demo.rom")), file);
}

// The checker is only worth something if it sees the faults an edit can make.
TEST(HeapChecker, SeesTheFaultsOfABrokenEdit) {
  RomImage image;
  const BuiltRom built = BuildRom(TwoDatabases());
  const RomLayout& l = built.layout;
  // The damage to do to a sound open image, and a piece of the message the checker must answer
  // with.
  struct Fault {
    const char* name;
    std::function<void()> damage;
    const char* expected;
  };
  // The layout's arrays count from 0, but EntryChunkField, the directory entries and the messages
  // count from 1: databases[0] is "database 1". The lambdas hold references to image and l, so
  // they act on whatever image is loaded when they run.
  const std::vector<Fault> faults = {
      {"record address off by 2",
       [&] { image.Add32(EntryChunkField(image, l.databases[0].header, 1), 2); },
       "record 1 of database 1 designates"},
      {"directory entry off by 8", [&] { image.Add32(DirectoryEntryOffset(image, 2), 8); },
       "directory entry 2 designates"},
      {"chunk size changed", [&] { ChangeChunkSize(image, l.databases[0].records[1], 2); },
       "the chunks end at"},
      {"directory too small", [&] { image.Write16(DirectoryOffset(image) + 4, 3); },
       "the directory chunk is"},
      {"free chunk moved", [&] { image.Add32(layout4.freeChunkWords, 1); },
       "freeChunkWords designates"},
      {"chain link wrong", [&] { image.Add32(layout4.ChainLinkField(FreeChunkOffset(image)), 2); },
       "the chain link at"},
      {"owner byte of header", [&] { image.Write8(ChunkOwnerField(l.databases[1].header), 0); },
       "owner byte"},
      {"two entries on one chunk",
       [&] {
         image.Write32(EntryChunkField(image, l.databases[0].header, 2),
                       image.Read32(EntryChunkField(image, l.databases[0].header, 1)));
       },
       "already record 1 of database 1"},
      {"AppInfo address off by 2",
       [&] { image.Add32(l.databases[0].header + layout4.dbAppInfo, 2); },
       "the AppInfo block of database 1 designates"},
      {"SortInfo on a record chunk",
       [&] {
         // The expected message calls the chunk the SortInfo block, not record 1, so it relies on
         // the checker visiting the info blocks before the records.
         image.Write32(l.databases[0].header + layout4.dbSortInfo,
                       image.Read32(EntryChunkField(image, l.databases[0].header, 1)));
       },
       "which is already the SortInfo block of database 1"},
      {"owner byte of a block", [&] { image.Write8(l.databases[0].appInfo - 4, 0); }, "owner byte"},
      {"header address beyond the ROM",
       [&] {
         // Base plus size is the first address past the ROM, the smallest one that is too high.
         image.Write32(layout4.splashScreenAddress,
                       image.Read32(layout4.bigRomAddress) + image.RomSize());
       },
       "beyond the ROM"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Loaded afresh for each fault, so that damage does not add up.
    ASSERT_TRUE(LoadOpenForm(image, built.file));
    fault.damage();
    const std::vector<std::string> problems = VerifyOpenImage(image);
    ASSERT_FALSE(problems.empty());
    // Only the first problem is compared, since one fault may bring others after it. The order in
    // which the checker looks at things is therefore part of what this test fixes.
    EXPECT_NE(problems.front().find(fault.expected), std::string::npos) << problems.front();
  }
}

TEST(HeapChecker, FileChecksFormChecksumAndVersion4Field) {
  RomImage image;
  const Bytes good = BuildRomFile([] {
    RomPlan s = TwoDatabases();
    s.headerVersion = 4;
    return s;
  }());
  Bytes bad = good;
  // Only the checksum may notice this bit, as the file must be sound again once that is corrected.
  // Byte 600 therefore has to stay outside the structures the checker examines if the plan
  // changes.
  bad[600] ^= 1;
  EXPECT_FALSE(HeapIsSound(VerifyFile(bad)));
  FixChecksum(bad);
  EXPECT_TRUE(HeapIsSound(VerifyFile(bad)));
  Bytes field = good;
  field[3] ^= 2;  // bootEntryOffset no longer matches the field at resetCodeAddress + 62
  FixChecksum(field);
  EXPECT_FALSE(HeapIsSound(VerifyFile(field)));
  // An open-form image is not a file.
  ASSERT_TRUE(LoadOpenForm(image, good));
  const Bytes open(WholeImage(image).begin(), WholeImage(image).begin() + image.RomSize());
  EXPECT_FALSE(HeapIsSound(VerifyHeap(open, LinkForm::File)));
}

TEST(HeapChecker, ModelShowsAWrongRelocationAsADifference) {
  RomImage image;
  const BuiltRom built = BuildRom(TwoDatabases());
  ASSERT_TRUE(LoadOpenForm(image, built.file));
  const HeapModel before = DecodeOpenImage(image);
  // The address moves by 2 while the chunks stay as they are, so the model has to record where
  // header addresses point for the two to differ.
  image.Add32(layout4.secondStartupCodeAddress, 2);
  const HeapModel after = DecodeOpenImage(image);
  EXPECT_NE(before, after);
  const std::string difference = DescribeDifference(before, after);
  EXPECT_NE(difference.find("- address at 312"), std::string::npos) << difference;
  EXPECT_NE(difference.find("+ address at 312"), std::string::npos) << difference;
  // A field that did not change must not be listed, or the real difference would be lost among the
  // others.
  EXPECT_EQ(difference.find("address at 308"), std::string::npos) << difference;
}

}  // namespace
}  // namespace corvale::testing
