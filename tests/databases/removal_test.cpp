#include "databases/removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "lifecycle/open_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/chunk_by_chunk.h"
#include "support/little_endian.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

using RemovalPlacement = PlacementAndFormat;

// Removing each database in turn (on either side of the free chunk, with and without
// records) leaves a sound heap without exactly that database, and the free space grows
// by the database's size (on a NOR, also by what the directory gives back).
TEST_P(RemovalPlacement, TakesOutExactlyTheDatabase) {
  const RomPlan plan = StorePlan(Which());
  // Gamma (4) has an overlay, answered No below; Boot (6) is a system database.
  for (std::uint32_t p : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("position " + std::to_string(p));
    rom = Rom{};
    Load(plan);
    dialogs.answers = {Answer::No};
    HeapModel expected = DecodeOpenImage(image);
    const std::uint32_t freeBefore = FreeBytes(image);
    const std::uint32_t size = DatabaseSize(image, p);
    const std::string name = ReadName(image, DatabaseHeaderOffset(image, p));
    const std::uint32_t directory = Nor() ? DirectoryGrowth(DatabaseCount(image) - 1) : 0;

    const RemovalResult result = RemovalRule(rom, static_cast<std::uint16_t>(p));

    EXPECT_EQ(result.outcome, RemovalOutcome::Removed);
    EXPECT_EQ(result.removed, (std::vector<RemovedDatabase>{{p, name, size + directory}}));
    EXPECT_EQ(result.overlay, p == 4 ? OverlayOutcome::Declined : OverlayOutcome::NotAsked);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(rom.modified);
    ASSERT_OPEN_HEAP_OK(image);
    ExpectNorFixedBytesKept();
    EXPECT_EQ(FreeBytes(image), freeBefore + size + directory);
    expected.databases.erase(expected.databases.begin() + (p - 1));
    expected.directoryChunkSize -= DirectoryGrowth(DatabaseCount(image));
    expected.freeBytes += size + directory;
    expected.storeCreated = fixedPalmTime;
    EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
    dialogs.answers.clear();
  }
}

// Removing all but the system database, in an order that crosses the free chunk.
TEST_P(RemovalPlacement, EmptiesTheStoreButTheSystem) {
  Load(StorePlan(Which()));
  const std::uint32_t freeBefore = FreeBytes(image);
  std::uint32_t sizes = 0;
  for (std::uint32_t p : {3u, 1u, 2u, 2u, 1u}) {
    sizes += DatabaseSize(image, p);
    // A NOR's directory gives back 8 bytes for every other database it no longer lists.
    if (Nor()) sizes += DirectoryGrowth(DatabaseCount(image) - 1);
    dialogs.answers = {Answer::No};
    RemovalRule(rom, static_cast<std::uint16_t>(p));
    ASSERT_OPEN_HEAP_OK(image);
  }
  ASSERT_EQ(DatabaseCount(image), 1u);
  EXPECT_EQ(ReadName(image, DatabaseHeaderOffset(image, 1)), "Boot");
  EXPECT_EQ(FreeBytes(image), freeBefore + sizes);
  ExpectNorFixedBytesKept();
}

INSTANTIATE_TEST_SUITE_P(Removal, RemovalPlacement, EveryPlacementFormatAndNor(),
                         PlacementAndFormatName);

using RemovalTest = EditTest;

// What the rule refuses, and what it lets through, by type and creator.
TEST_F(RemovalTest, SystemDatabasesAndTheLastOneAreRefused) {
  struct Row {
    const char* label;
    std::vector<DatabasePlan> databases;
    std::uint16_t position;
    bool refused;
    const char* detail = "";  // the line that names the refused database
  };
  const DatabasePlan other = Db("Other", "DATA", "oooo", Side::Below, false, {4});
  const std::vector<Row> rows = {
      {"creator psys",
       {other, Db("Sys", "DATA", "psys", Side::Above, false, {2})},
       2,
       true,
       "\"Sys\" is a system database (creator psys)"},
      {"creator psys, type ovly",
       {other, Db("Sys", "ovly", "psys", Side::Below, true, {})},
       2,
       true,
       "\"Sys\" is a system database (creator psys)"},
      {"the last database",
       {Db("Only", "DATA", "oooo", Side::Below, false, {2})},
       1,
       true,
       "\"Only\" is the last database of the store, which keeps one"},
      {"type psys", {other, Db("T", "psys", "tttt", Side::Above, false, {2})}, 2, false},
      {"creator Psys", {other, Db("P", "DATA", "Psys", Side::Above, false, {2})}, 2, false},
      {"creator psy", {other, Db("P", "DATA", "psy", Side::Below, false, {2})}, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    rom = Rom{};
    dialogs.messages.clear();
    RomPlan plan;
    plan.databases = row.databases;
    Load(plan);
    const Bytes before = ImageBytes();
    const std::uint32_t count = DatabaseCount(image);
    int steps = 0;
    const RemovalResult result = RemovalRule(rom, row.position, [&] { ++steps; });
    if (row.refused) {
      EXPECT_EQ(result.outcome, RemovalOutcome::Refused);
      EXPECT_EQ(result.detail, row.detail);
      EXPECT_TRUE(result.removed.empty());
      EXPECT_EQ(dialogs.messages,
                std::vector<std::string>{"You can't delete this system resource!"});
      EXPECT_EQ(ImageBytes(), before);
      EXPECT_FALSE(rom.modified);
      EXPECT_EQ(steps, 0);
    } else {
      EXPECT_EQ(result.outcome, RemovalOutcome::Removed);
      EXPECT_EQ(result.detail, "");
      EXPECT_EQ(steps, 1);
      EXPECT_TRUE(dialogs.messages.empty());
      EXPECT_EQ(DatabaseCount(image), count - 1);
      EXPECT_OPEN_HEAP_OK(image);
    }
  }
}

// A database that holds what a card or store header field designates (boot code, as
// System's resources do on a device) stays, whatever its creator: taking it out would
// leave the field designating other bytes. An overlay that holds it is not offered.
TEST_F(RemovalTest, ADatabaseAHeaderFieldDesignatesStays) {
  struct Row {
    const char* label;
    std::uint32_t field;
    int chunk;           // -1 the header chunk, else the record's index
    std::uint32_t into;  // bytes past the chunk's data offset
  };
  const Row rows[] = {
      {"a record's data", layout4.splashScreenAddress, 1, 6},
      {"a record's chunk header", layout4.hardResetScreenAddress, 0,
       static_cast<std::uint32_t>(-8)},
      {"the header chunk", layout4.secondStartupCodeAddress, -1, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    rom = Rom{};
    dialogs.messages.clear();
    RomPlan plan;
    plan.databases = {Db("Other", "DATA", "oooo", Side::Below, false, {4}),
                      Db("Code", "appl", "cccc", Side::Above, true, {16, 24}),
                      Db("Code_enUS", "ovly", "cccc", Side::Below, true, {8})};
    Load(plan);
    const std::uint32_t header = DatabaseHeaderOffset(image, 2);
    const std::uint32_t chunk =
        row.chunk < 0 ? header
                      : image.AddressToOffset(EntryChunkField(image, header, row.chunk + 1));
    image.Write32(row.field, image.Read32(layout4.bigRomAddress) + chunk + row.into);
    const Bytes before = ImageBytes();
    const RemovalResult result = RemovalRule(rom, 2);
    EXPECT_EQ(result.outcome, RemovalOutcome::Refused);
    EXPECT_EQ(result.detail, "\"Code\" holds what the ROM header's field at offset " +
                                 std::to_string(row.field) + " designates");
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"You can't delete this system resource!"});
    EXPECT_EQ(ImageBytes(), before);

    // The overlay holds it instead: the database goes, the overlay is not offered.
    rom = Rom{};
    Load(plan);
    const std::uint32_t overlay = DatabaseHeaderOffset(image, 3);
    image.Write32(row.field, image.Read32(layout4.bigRomAddress) + overlay + 20);
    const RemovalResult withoutOverlay = RemovalRule(rom, 2);
    EXPECT_EQ(withoutOverlay.outcome, RemovalOutcome::Removed);
    EXPECT_EQ(withoutOverlay.overlay, OverlayOutcome::NotAsked);
    EXPECT_EQ(DatabaseCount(image), 2u);
    EXPECT_OPEN_HEAP_OK(image);
  }
}

// On a NOR, a database that holds what the card header's branch or a boot field of the card
// or store header designates stays, whatever its creator: the branch's target (the DAL's
// boot code, the heap's first chunk), the offset to 'amdd' 19000, the boot code 'boot'
// 10003 and the splash screen. An overlay that holds it is not offered: the database goes
// alone.
TEST_F(RemovalTest, NorDatabaseHoldingBootDataStays) {
  format = &palmOs5Format;
  struct Row {
    const char* label;
    const char* type;
    std::uint16_t id;
    std::uint32_t field;  // NOR offset of the field that designates it
  };
  const Row rows[] = {
      {"the branch's target", "boot", 19000, os5::card + os5::cardBranch},
      {"amdd 19000", "amdd", 19000, os5::card + os5::cardAmddOffset},
      {"the boot code", "boot", 10003, os5::store + os5::storeBoot10003},
      {"the splash screen", "Tbmp", 10000, os5::store + os5::storeSplash},
  };
  const RomPlan store = StorePlan(Placement::DirectoryAbove);
  for (const Row& row : rows) {
    for (const char* holder : {"Gamma", "Gamma_enUS"}) {
      SCOPED_TRACE(std::string(row.label) + " in " + holder);
      rom = Rom{};
      dialogs.messages.clear();
      dialogs.questions.clear();
      // The resource moves from the system database into the holder; the branch's target
      // must be the heap's first chunk, so that the holder then lies first.
      Os5RomPlan plan = NorTwinOf(store);
      auto& system = plan.databases.front().records;
      const auto moved = std::find_if(system.begin(), system.end(), [&](const RecordPlan& r) {
        return Get32(r.entry, 0) == FourCharCode(row.type) && Get16(r.entry, 4) == row.id;
      });
      ASSERT_NE(moved, system.end());
      const auto held = std::find_if(plan.databases.begin(), plan.databases.end(),
                                     [&](const DatabasePlan& db) { return db.name == holder; });
      ASSERT_NE(held, plan.databases.end());
      held->records.push_back(*moved);
      system.erase(moved);
      if (row.field == os5::card + os5::cardBranch)
        std::rotate(plan.databases.begin(), held, held + 1);
      LoadNor(plan, std::string(row.label) + " in " + holder);
      const Bytes before = ImageBytes();
      dialogs.answers = {Answer::Yes};
      const RemovalResult result = RemovalRule(rom, 4);
      if (std::string(holder) == "Gamma") {
        EXPECT_EQ(result.outcome, RemovalOutcome::Refused);
        EXPECT_EQ(result.detail, "\"Gamma\" holds what the ROM header's field at offset " +
                                     std::to_string(row.field) + " designates");
        EXPECT_EQ(dialogs.messages,
                  std::vector<std::string>{"You can't delete this system resource!"});
        EXPECT_EQ(ImageBytes(), before);
        EXPECT_FALSE(rom.modified);
      } else {
        EXPECT_EQ(result.outcome, RemovalOutcome::Removed) << result.detail;
        EXPECT_EQ(result.overlay, OverlayOutcome::NotAsked);
        EXPECT_TRUE(dialogs.questions.empty());
        EXPECT_EQ(DatabaseCount(image), 5u);
        EXPECT_OPEN_HEAP_OK(image);
        ExpectNorFixedBytesKept();
      }
    }
  }
}

// A header field that designates the data offset of a database's chunk of a header alone
// designates that chunk (the offset lies just past its bytes): the database stays. One
// that designates the directory's count or entries designates no database's bytes: the
// removal goes ahead, and comes out as deleting chunk by chunk does, where the order of
// the steps decides where such an address goes. Opening accepts each of these images.
TEST_F(RemovalTest, HeaderFieldIntoAnEmptyChunkOrTheDirectory) {
  struct Row {
    const char* label;
    Side side;  // of the database removed
    int into;   // -1: its empty chunk's data offset; else bytes past the directory's
    bool stays;
  };
  const Row rows[] = {
      {"the empty chunk, below the free chunk", Side::Below, -1, true},
      {"the empty chunk, above the free chunk", Side::Above, -1, true},
      {"the directory's count", Side::Above, layout4.directoryCount, false},
      {"the directory's first entry", Side::Above, layout4.directoryList, false},
      {"the entry removed", Side::Below, layout4.directoryList + layout4.directoryEntrySize, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    rom = Rom{};
    dialogs.messages.clear();
    RomPlan plan;
    plan.databases = {Db("Other", "DATA", "oooo", Side::Below, false, {4}),
                      Db("Code", "appl", "cccc", row.side, true, {16, 24}),
                      Db("Last", "DATA", "llll", Side::Below, false, {8})};
    plan.databases[1].records.push_back(Resource("empt", 1, Bytes{}));
    const RomLayout layout = BuildRom(plan).layout;
    const std::uint32_t target = row.into < 0
                                     ? layout.databases[1].records.back()
                                     : layout.directory + static_cast<std::uint32_t>(row.into);
    plan.overrides[layout4.splashScreenAddress] = plan.romBase + target;
    const auto path = folder.File("field.rom");
    WriteFile(path, BuildRomFile(plan));
    const OpenReport opening = OpenRom(rom, path.string());
    ASSERT_EQ(opening.refusedBy, OpenCheck::Accepted) << opening.detail;
    const Bytes before = ImageBytes();
    EXPECT_EQ(OnePassDiffersFromChunkByChunk(image, 2), "");

    const RemovalResult result = RemovalRule(rom, 2);
    if (row.stays) {
      EXPECT_EQ(result.outcome, RemovalOutcome::Refused);
      EXPECT_EQ(result.detail,
                "\"Code\" holds what the ROM header's field at offset 342 designates");
      EXPECT_EQ(ImageBytes(), before);
    } else {
      EXPECT_EQ(result.outcome, RemovalOutcome::Removed) << result.detail;
      EXPECT_OPEN_HEAP_OK(image);
    }
  }
}

// A position the directory does not have is no database: nothing happens.
TEST_F(RemovalTest, PositionOutsideTheDirectoryDoesNothing) {
  Load(StorePlan(Placement::DirectoryBelow));
  const Bytes before = ImageBytes();
  for (std::uint16_t p : {std::uint16_t{0}, std::uint16_t{7}, std::uint16_t{65535}}) {
    EXPECT_EQ(RemovalRule(rom, p).outcome, RemovalOutcome::NotListed);
  }
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_FALSE(rom.modified);
}

// Entries without a chunk (address 0) delete nothing of their own.
TEST_F(RemovalTest, EntriesWithoutChunks) {
  RomPlan plan = StorePlan(Placement::DirectoryAbove);
  plan.databases[2].records.push_back(ChunklessEntry());
  plan.databases[2].records.insert(plan.databases[2].records.begin(), ChunklessEntry());
  Load(plan);
  const std::uint32_t freeBefore = FreeBytes(image);
  const std::uint32_t size = DatabaseSize(image, 3);
  RemovalRule(rom, 3);
  ASSERT_OPEN_HEAP_OK(image);
  EXPECT_EQ(FreeBytes(image), freeBefore + size);
  EXPECT_EQ(DatabaseCount(image), 5u);
}

// The overlay question: asked with the overlay's name before anything changes; Yes
// removes the database and the overlay, No only the database, Cancel nothing. The
// caller hears of each database as it leaves (the window refreshes its list then). The
// same on a NOR twin.
TEST_F(RemovalTest, OverlayQuestion) {
  struct Row {
    Answer answer;
    std::uint32_t countAfter;
    OverlayOutcome overlay;
  };
  for (const RomFormat* layout : {&palmOs4Format, &palmOs5Format}) {
    format = layout;
    for (const Row row : {Row{Answer::Yes, 4, OverlayOutcome::Included},
                          Row{Answer::No, 5, OverlayOutcome::Declined},
                          Row{Answer::Cancel, 6, OverlayOutcome::Cancelled}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(row.answer)) + ", " + layout->name);
      rom = Rom{};
      dialogs.questions.clear();
      dialogs.questionTopics.clear();
      dialogs.shown.clear();
      Load(StorePlan(Placement::DirectoryBelow));
      HeapModel expected = DecodeOpenImage(image);
      const std::uint32_t freeBefore = FreeBytes(image);
      const bool cancel = row.answer == Answer::Cancel;
      // What each removal gives back: on a NOR also what the directory's chunk no longer
      // needs once it lists one database fewer.
      const std::uint32_t gamma = DatabaseSize(image, 4) + (Nor() ? DirectoryGrowth(5) : 0);
      const std::uint32_t overlay = DatabaseSize(image, 5) + (Nor() ? DirectoryGrowth(4) : 0);
      const std::uint32_t sizes = cancel ? 0 : gamma + (row.answer == Answer::Yes ? overlay : 0);
      std::vector<RemovedDatabase> removed;
      if (!cancel) removed.push_back({4, "Gamma", gamma});
      if (row.answer == Answer::Yes) removed.push_back({5, "Gamma_enUS", overlay});
      const Bytes imageBefore = ImageBytes();
      dialogs.answers = {row.answer};

      const RemovalResult result =
          RemovalRule(rom, 4, [&] { dialogs.shown.emplace_back("removed"); });

      EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Remove also Gamma_enUS?"});
      EXPECT_EQ(
          dialogs.questionButtons,
          std::vector<QuestionButtons>(dialogs.questions.size(), QuestionButtons::YesNoCancel));
      EXPECT_EQ(dialogs.questionTopics,
                std::vector<QuestionTopic>{QuestionTopic::RemoveOverlayToo});
      dialogs.questionButtons.clear();
      std::vector<std::string> shown = {"question: Remove also Gamma_enUS?"};
      if (!cancel) shown.emplace_back("removed");
      if (row.answer == Answer::Yes) shown.emplace_back("removed");
      EXPECT_EQ(dialogs.shown, shown);
      EXPECT_EQ(result.outcome, cancel ? RemovalOutcome::Cancelled : RemovalOutcome::Removed);
      EXPECT_EQ(result.overlay, row.overlay);
      EXPECT_EQ(result.removed, removed);
      ASSERT_OPEN_HEAP_OK(image);
      if (cancel) {
        EXPECT_TRUE(ImageBytes() == imageBefore) << "a cancelled removal changed the image";
        EXPECT_FALSE(rom.modified);
        continue;
      }
      EXPECT_EQ(DatabaseCount(image), row.countAfter);
      EXPECT_EQ(FreeBytes(image), freeBefore + sizes);
      expected.databases.erase(expected.databases.begin() + 3,
                               expected.databases.begin() + (row.answer == Answer::Yes ? 5 : 4));
      expected.directoryChunkSize -= DirectoryGrowth(row.countAfter, 6);
      expected.freeBytes += sizes;
      expected.storeCreated = fixedPalmTime;
      EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
    }
  }
}

// The store keeps a database: with the database and its overlay the last two, only the
// database goes, and the overlay is not offered.
TEST_F(RemovalTest, OverlayOfTheLastDatabaseStays) {
  RomPlan plan;
  plan.databases = {Db("Gamma", "appl", "gggg", Side::Above, true, {5, 6}),
                    Db("Gamma_enUS", "ovly", "gggg", Side::Below, true, {33})};
  Load(plan);
  HeapModel expected = DecodeOpenImage(image);
  const std::uint32_t freeBefore = FreeBytes(image);
  const std::uint32_t size = DatabaseSize(image, 1);
  dialogs.answers = {Answer::Yes};

  RemovalRule(rom, 1);

  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_OPEN_HEAP_OK(image);
  expected.databases.erase(expected.databases.begin());
  expected.directoryChunkSize -= 4;
  expected.freeBytes = freeBefore + size;
  expected.storeCreated = fixedPalmTime;
  EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
  // The overlay is now the last database, and the rule keeps it.
  RemovalRule(rom, 1);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"You can't delete this system resource!"});
  EXPECT_EQ(DatabaseCount(image), 1u);
}

TEST_F(RemovalTest, OverlayItselfAsksNothing) {
  Load(StorePlan(Placement::DirectoryAbove));
  RemovalRule(rom, 5);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(DatabaseCount(image), 5u);
  EXPECT_OPEN_HEAP_OK(image);
}

// The overlays offered are those the handheld would open for the database: type ovly,
// the same creator, the database's name with "_" and a locale. All of them go in one
// question, in directory order, and the result names every removed database by its
// position before the removal; the overlay of another database of the creator, and
// names that only begin like the database's, stay.
TEST_F(RemovalTest, OffersEveryOverlayOfTheDatabaseAndOnlyThose) {
  RomPlan plan;
  plan.directoryAbove = true;
  plan.databases = {
      Db("Mail_deDE", "ovly", "mmmm", Side::Above, true, {3}),
      Db("Connection_enUS", "ovly", "mmmm", Side::Below, true, {4}),
      Db("Mail_enUS", "ovly", "mmmm", Side::Below, true, {5}),
      Db("Mail Overlay", "ovly", "mmmm", Side::Above, true, {6}),
      Db("Mail_en", "ovly", "mmmm", Side::Above, true, {6}),
      Db("Mail_frFR", "ovly", "nnnn", Side::Below, true, {7}),
      Db("Mail_jaJP", "ovly", "mmmm", Side::Above, true, {8}),
      Db("Other", "ovlz", "mmmm", Side::Below, false, {5}),
      Db("Mail", "zzzz", "mmmm", Side::Above, true, {6, 7}),
  };
  plan.databases[2].appInfo = Pattern(10, 1);
  Load(plan);
  const std::uint32_t sizes[4] = {DatabaseSize(image, 9), DatabaseSize(image, 1),
                                  DatabaseSize(image, 3), DatabaseSize(image, 7)};
  HeapModel expected = DecodeOpenImage(image);
  dialogs.answers = {Answer::Yes};
  const RemovalResult result = RemovalRule(rom, 9);
  EXPECT_EQ(dialogs.questions,
            std::vector<std::string>{"Remove also Mail_deDE, Mail_enUS and Mail_jaJP?"});
  EXPECT_EQ(result.overlay, OverlayOutcome::Included);
  EXPECT_EQ(result.removed, (std::vector<RemovedDatabase>{{9, "Mail", sizes[0]},
                                                          {1, "Mail_deDE", sizes[1]},
                                                          {3, "Mail_enUS", sizes[2]},
                                                          {7, "Mail_jaJP", sizes[3]}}));
  ASSERT_OPEN_HEAP_OK(image);
  for (const std::size_t index : {8, 6, 2, 0}) {
    expected.databases.erase(expected.databases.begin() + static_cast<std::ptrdiff_t>(index));
  }
  expected.directoryChunkSize -= 16;
  expected.freeBytes += sizes[0] + sizes[1] + sizes[2] + sizes[3];
  expected.storeCreated = fixedPalmTime;
  EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));

  // Connection's own overlay is offered alone, and None has none to offer.
  rom = Rom{};
  dialogs.questions.clear();
  plan.databases = {Db("Connection_enUS", "ovly", "mmmm", Side::Below, true, {4}),
                    Db("Connection", "appl", "mmmm", Side::Below, true, {4}),
                    Db("DefConnectionDB", "sysj", "mmmm", Side::Above, false, {4}),
                    Db("Zulu", "zulu", "zulu", Side::Above, false, {4})};
  Load(plan);
  dialogs.answers = {Answer::No};
  EXPECT_EQ(RemovalRule(rom, 3).overlay, OverlayOutcome::NotAsked);
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(RemovalRule(rom, 2).overlay, OverlayOutcome::Declined);
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Remove also Connection_enUS?"});
  EXPECT_EQ(DatabaseCount(image), 2u);
  EXPECT_OPEN_HEAP_OK(image);
}

}  // namespace
}  // namespace corvale::testing
