#include "databases/edit_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "databases/import.h"
#include "databases/removal.h"
#include "edit_fixture.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"

namespace corvale::testing {
namespace {

using EditBatchTest = EditTest;

DatabaseFile NewDatabase(const std::string& name, const std::string& creator) {
  DatabaseFile file;
  file.name = name;
  file.creator = creator;
  file.gap = true;
  file.records = {PatternRecord(40, 1), PatternRecord(9, 2)};
  return file;
}

// A batch gives what its steps give one by one through the removal rule and the import:
// removals first, named by the positions before the batch, then the imports in order.
TEST_F(EditBatchTest, RemovalsThenImportsAsOneByOne) {
  for (const Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    SCOPED_TRACE(PlacementName(placement));
    const std::string one = WriteIn(folder, "one.pdb", NewDatabase("One", "one1").Build());
    const std::string two = WriteIn(folder, "two.pdb", NewDatabase("Two", "two2").Build());
    // The store's Beta, replaced by a file of its name, type and creator.
    DatabaseFile beta = NewDatabase("Beta", "bbbb");
    beta.type = "appl";
    beta.resource = true;
    const std::string betaPath = WriteIn(folder, "beta.prc", beta.Build());

    rom = Rom{};
    Load(StorePlan(placement));
    dialogs.answers = {Answer::No};  // Gamma's overlay stays
    RemovalRule(rom, 4);
    RemovalRule(rom, 1);
    ImportDatabase(rom, two);
    RemovalRule(rom, static_cast<std::uint16_t>(DuplicateOf(image, betaPath)));
    ImportDatabase(rom, betaPath);
    ImportDatabase(rom, one);
    ASSERT_OPEN_HEAP_OK(image);
    const Bytes oneByOne = ImageBytes();

    rom = Rom{};
    Load(StorePlan(placement));
    dialogs.answers = {Answer::No};
    const EditBatchResult result = RunEditBatch(rom, {{EditStepKind::Add, two},
                                                      {EditStepKind::Remove, "Gamma"},
                                                      {EditStepKind::Replace, betaPath},
                                                      {EditStepKind::Remove, "#1"},
                                                      {EditStepKind::Add, one}});
    ASSERT_TRUE(result.done) << result.problem;
    EXPECT_EQ(ImageBytes(), oneByOne);
    ASSERT_OPEN_HEAP_OK(image);
    ASSERT_EQ(result.lines.size(), 7u);
    EXPECT_EQ(result.lines[0].kind, EditLine::Kind::Removed);
    EXPECT_EQ(result.lines[0].name, "Gamma");
    EXPECT_EQ(result.lines[0].position, 4u);
    EXPECT_EQ(result.lines[1].kind, EditLine::Kind::KeptOverlays);
    EXPECT_EQ(result.lines[1].overlays, std::vector<std::string>{"Gamma_enUS"});
    EXPECT_EQ(result.lines[2].name, "Alpha");
    EXPECT_EQ(result.lines[2].position, 1u);  // as before the batch
    EXPECT_EQ(result.lines[3].kind, EditLine::Kind::Imported);
    EXPECT_EQ(result.lines[3].name, "Two");
    EXPECT_EQ(result.lines[4].kind, EditLine::Kind::Removed);  // Beta, as it stood then
    EXPECT_EQ(result.lines[4].name, "Beta");
    EXPECT_EQ(result.lines[5].name, "Beta");
    EXPECT_EQ(result.lines[6].name, "One");
  }

  // A pattern that selects a database and its overlay removes both, whatever the answer,
  // and no overlay is said to have stayed.
  rom = Rom{};
  Load(StorePlan(Placement::DirectoryBelow));
  dialogs.answers = {Answer::No};
  const EditBatchResult both = RunEditBatch(rom, {{EditStepKind::Remove, "Gamma*"}});
  ASSERT_TRUE(both.done) << both.problem;
  ASSERT_EQ(both.lines.size(), 2u);
  EXPECT_EQ(both.lines[0].name, "Gamma");
  EXPECT_EQ(both.lines[1].name, "Gamma_enUS");
  EXPECT_EQ(both.lines[1].kind, EditLine::Kind::Removed);
  EXPECT_OPEN_HEAP_OK(image);
}

// The first refused step puts everything back: the image and the modified flag as they
// were before the batch, whatever the steps before it did.
TEST_F(EditBatchTest, ARefusedStepLeavesNothing) {
  const std::string fine = WriteIn(folder, "fine.pdb", NewDatabase("Fine", "fine").Build());
  Bytes cut = NewDatabase("Cut", "cut1").Build();
  cut.resize(84);
  const std::string damaged = WriteIn(folder, "cut.pdb", cut);
  struct Row {
    const char* label;
    std::vector<EditStep> steps;
    std::size_t refusedStep;
    std::string problem;
    EditRefusal refusal;
    Answer overlays = Answer::Yes;
  };
  const Row rows[] = {
      {"a damaged file last",
       {{EditStepKind::Remove, "Alpha"}, {EditStepKind::Add, fine}, {EditStepKind::Add, damaged}},
       2,
       "cut.pdb: the file (84 bytes) is shorter than its list of 2 records",
       EditRefusal::Said},
      {"a system database",
       {{EditStepKind::Add, fine}, {EditStepKind::Remove, "#2"}, {EditStepKind::Remove, "Boot"}},
       2,
       "\"Boot\" is a system database (creator psys)",
       EditRefusal::Said},
      {"a name that names none",
       {{EditStepKind::Remove, "Alpha"}, {EditStepKind::Remove, "Omega"}},
       1,
       "no database named \"Omega\"",
       EditRefusal::NotFound},
      {"a duplicate",
       {{EditStepKind::Add, fine}, {EditStepKind::Add, fine}},
       1,
       "",
       EditRefusal::Said},
      // Neither of these has a message of its own, and each front end says them apart:
      // nothing for the question the person cancelled, the system's reason for the read.
      {"a cancelled overlay question",
       {{EditStepKind::Add, fine}, {EditStepKind::Remove, "Gamma"}},
       1,
       "the removal of \"Gamma\" was cancelled",
       EditRefusal::Cancelled,
       Answer::Cancel},
      {"a file the system fails to read",
       {{EditStepKind::Remove, "Alpha"}, {EditStepKind::Replace, "/proc/self/mem"}},
       1,
       // In the system's words, which differ between C libraries ("I/O error" in
       // WebAssembly's).
       "cannot read /proc/self/mem: " + std::make_error_code(std::errc::io_error).message(),
       EditRefusal::Unreadable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    rom = Rom{};
    Load(StorePlan(Placement::DirectoryAbove));
    const Bytes before = ImageBytes();
    dialogs.answers = {row.overlays};
    const EditBatchResult result = RunEditBatch(rom, row.steps);
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.refusedStep, row.refusedStep);
    EXPECT_NE(result.problem.find(row.problem), std::string::npos) << result.problem;
    EXPECT_EQ(result.refusal, row.refusal);
    EXPECT_EQ(result.readError == std::errc::io_error, row.refusal == EditRefusal::Unreadable);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(ImageBytes() == before) << "the refused batch left changes";
    EXPECT_FALSE(rom.modified);
  }
}

TEST(EditPlanTest, OneStepALine) {
  const EditPlan plan = ParseEditPlan(
      "# a comment\n"
      "remove *_deDE\n"
      "\n"
      "  add   apps/My App.prc  \r\n"
      "replace\tBlueBlocks.prc\n"
      "remove #3-7");
  EXPECT_EQ(plan.problem, "");
  EXPECT_EQ(plan.steps, (std::vector<EditStep>{{EditStepKind::Remove, "*_deDE"},
                                               {EditStepKind::Add, "apps/My App.prc"},
                                               {EditStepKind::Replace, "BlueBlocks.prc"},
                                               {EditStepKind::Remove, "#3-7"}}));
  EXPECT_EQ(ParseEditPlan("add a.prc\nfrob x\n").problem,
            "line 2: \"frob x\" is not a step: write remove DB, add FILE or replace FILE");
  EXPECT_EQ(ParseEditPlan("remove\n").problem, "line 1: remove needs a database");
  EXPECT_TRUE(ParseEditPlan("add a.prc\nfrob x\n").steps.empty());
}

// Saving with the small ROM kept gives the file back its layout: the leading block's
// bytes in front, unchanged, and the file as long as it was; it opens again with the
// same store, its ROM the ROM that a save without it writes.
TEST_F(EditBatchTest, KeepingTheSmallRom) {
  const std::string one = WriteIn(folder, "one.pdb", NewDatabase("One", "one1").Build());
  RomPlan palmV = StorePlan(Placement::DirectoryBelow);
  palmV.leadingBlock = true;
  palmV.romSize = 2097152 - 32768;
  RomPlan m515 = palmV;
  m515.headerVersion = 5;
  m515.systemChunks.reset();
  m515.romBase = 0x10C1'0000;
  m515.leadingBlockLength = 65536;
  m515.romSize = 4194304 - 65536;
  m515.freeBytes = 6000;
  for (const auto& [label, plan] : {std::pair{"Palm V", palmV}, std::pair{"m515", m515}}) {
    SCOPED_TRACE(label);
    const Bytes file = BuildRomFile(plan);
    ASSERT_FALSE(file.empty());
    const std::uint32_t lead = plan.leadingBlockLength;
    // Bytes of its own in the block, which must come back as they were.
    Bytes original = file;
    for (std::uint32_t i = 200; i < lead; i += 97) original[i] = static_cast<std::uint8_t>(i);
    const std::string path = WriteIn(folder, "in.rom", original);
    rom = Rom{};
    ASSERT_EQ(OpenRom(rom, path).refusedBy, OpenCheck::Accepted);
    ASSERT_EQ(ImportDatabase(rom, one).outcome, ImportOutcome::Imported);
    const HeapModel edited = DecodeOpenImage(image);

    const std::string kept = (folder.Path() / "kept.rom").string();
    const SaveOutcome saved = SaveRomAs(rom, kept, SaveLayout{true});
    ASSERT_TRUE(saved.written) << saved.reason;
    const std::string plain = (folder.Path() / "plain.rom").string();
    ASSERT_TRUE(SaveRom(image, plain));
    const Bytes written = ReadFile(kept);
    EXPECT_EQ(written.size(), original.size());
    EXPECT_EQ(saved.fileLength, original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + lead, written.begin()))
        << "the small ROM changed";
    const Bytes plainFile = ReadFile(plain);
    EXPECT_TRUE(std::equal(plainFile.begin(), plainFile.end(), written.begin() + lead))
        << "the ROM differs from the one saved without the small ROM";
    EXPECT_FILE_HEAP_OK(written);

    rom = Rom{};
    const OpenReport opening = OpenRom(rom, kept);
    ASSERT_EQ(opening.refusedBy, OpenCheck::Accepted) << opening.detail;
    EXPECT_EQ(opening.leadingBlockLength, lead);
    HeapModel reopened = DecodeOpenImage(image);
    reopened.storeCreated = edited.storeCreated;
    reopened.freeBytes = edited.freeBytes;
    reopened.romSize = edited.romSize;
    reopened.heapSize = edited.heapSize;
    EXPECT_EQ(reopened.databases, edited.databases);
  }
}

}  // namespace
}  // namespace corvale::testing
