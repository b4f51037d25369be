#include "lifecycle/save_rom.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/saving.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/byte_swap.h"
#include "support/database_file_builder.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

constexpr const char* replaceQuestion = "Do you want to replace Corvale.ROM?";
constexpr const char* writeError = "Error writing Corvale.ROM!";

class SaveTest : public LifecycleTest {
 protected:
  // Opens the store and makes an edit the model sees: one byte of a record below the
  // free chunk, which the growth at opening does not move.
  void OpenAndEdit(const RomPlan& plan = StoreWithSystemDatabases()) {
    built = BuildRom(plan);
    ASSERT_FALSE(built.file.empty()) << built.error;
    ASSERT_TRUE(Open(Place(ToLayout(built.file, *format)))) << opening.detail;
    ASSERT_EQ(&image.Format(), format);
    // The edit history as the window keeps it, which a save marks as saved.
    rom.history.Start(image, rom.modified);
    image.Write8(built.layout.databases[1].records[0] + 5,
                 image.Read8(built.layout.databases[1].records[0] + 5) ^ 0xFF);
    rom.modified = true;
    expected = DecodeFile(built.file);
    expected.databases[1].records[0].data[5] ^= 0xFF;
    expected.storeCreated = fixedPalmTime;
  }
  // Save as the window's File menu runs it: true when the file was written.
  bool Save() { return rules.Save(rom).has_value(); }
  // The image is still open for editing with every edit, as before the save; the edits
  // count as unsaved unless the save wrote them.
  void ExpectStillEditable(const HeapModel& before, bool saved = false) {
    EXPECT_EQ(rom.modified, !saved);
    EXPECT_OPEN_HEAP_OK(image);
    EXPECT_SAME_HEAP(before, DecodeOpenImage(image));
  }

  void SetUp() override {
    LifecycleTest::SetUp();
    formats = testFormats;
  }

  SaveRules rules;
  BuiltRom built;
  HeapModel expected;
  // The layout OpenAndEdit opens in: the Palm OS 3/4 one unless a test of each sets it.
  const RomFormat* format = &palmOs4Format;
};

TEST_F(SaveTest, OnlyOpenedRomIsNotWritten) {
  // The growth at opening changed the image, yet nothing is asked or written.
  ASSERT_TRUE(Open(Place(BuildRomFile(StoreWithSystemDatabases()))));
  ASSERT_TRUE(opening.grown);
  EXPECT_FALSE(rom.modified);
  EXPECT_TRUE(rules.MayLeave(rom, Leaving::Closing));
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"checksum"});
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"test.rom"});
}

// A save test in each layout of testFormats: the file is built in the Palm OS 3/4 layout,
// set up and opened in the row's, and what saving writes is read in that layout's byte
// order, or judged by the heap checker turned back.
template <typename Row>
class SaveInEachLayout : public SaveTest,
                         public ::testing::WithParamInterface<std::tuple<Row, const RomFormat*>> {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    format = std::get<1>(this->GetParam());
  }
  const Row& TheRow() const { return std::get<0>(this->GetParam()); }
};

template <typename Row>
auto EachInEachLayout(const std::vector<Row>& rows) {
  return ::testing::Combine(::testing::ValuesIn(rows), ::testing::ValuesIn(testFormats));
}
// Names a row of a SaveInEachLayout suite: its label, and the layout when swapped.
struct LabelAndLayout {
  template <typename Row>
  std::string operator()(
      const ::testing::TestParamInfo<std::tuple<Row, const RomFormat*>>& row) const {
    const bool swapped = std::get<1>(row.param)->byteOrder != ByteOrder::BigEndian;
    return std::string(std::get<0>(row.param).label) + (swapped ? "_ByteSwapped" : "");
  }
};

// A test of no rows beyond the layout.
struct NoRow {
  const char* label = "Layout";
};
class SaveInLayout : public SaveInEachLayout<NoRow> {};

TEST_P(SaveInLayout, EditedRomIsWrittenWithoutQuestionAndOpensAgain) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.storeCreated = 0xB600'0000;  // saving stamps the clock's time instead
  OpenAndEdit(plan);
  const HeapModel before = DecodeOpenImage(image);

  EXPECT_EQ(rules.Save(rom), Output());
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Corvale.ROM", "test.rom"}));
  const Bytes written = ReadFile(Output());
  ASSERT_EQ(written.size(), 1048576u);  // the growth given back, exactly ROM-size bytes
  const Bytes big = ToPalmOs4Layout(written, *format);
  EXPECT_FILE_HEAP_OK(big);
  EXPECT_SAME_HEAP(expected, DecodeFile(big));
  // Saving worked on a copy: the image in memory is still the open one.
  ExpectStillEditable(before, true);

  rom = Rom{};
  EXPECT_TRUE(Open(Output())) << opening.detail;
  EXPECT_EQ(&image.Format(), format);
  EXPECT_FALSE(rom.modified);
}

// In a version 5 header the longword just before the entry, at bootEntryOffset - 4, holds
// bootEntryOffset - 4. The version-4 place, 62 bytes past the reset code, lies inside the
// boot code there and keeps its bytes.
TEST_P(SaveInLayout, Version5WritesTheLongwordBeforeTheEntryAndNotTheVersion4Field) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = 5;
  const BuiltRom planned = BuildRom(plan);
  ASSERT_FALSE(planned.file.empty()) << planned.error;
  Bytes file = ToLayout(planned.file, *format);
  const FieldsIn in{*format};
  const std::uint32_t entry = in.Get32(file, layout4.bootEntryOffset);
  const std::uint32_t reset = planned.layout.systemChunks[1];
  ASSERT_EQ(entry, reset + 244);
  in.Put32(file, entry - 4, 0xDEAD'BEEF);
  in.Put32(file, reset + layout4.version4FieldDistance, 0xFEED'FACE);
  FixChecksumIn(file, *format);
  ASSERT_TRUE(Open(Place(file))) << opening.detail;
  rom.modified = true;
  ASSERT_TRUE(Save());
  const Bytes written = ReadFile(Output());
  EXPECT_EQ(in.Get32(written, entry - 4), entry - 4);
  EXPECT_EQ(in.Get32(written, reset + layout4.version4FieldDistance), 0xFEED'FACEu);
  EXPECT_FILE_HEAP_OK(ToPalmOs4Layout(written, *format));
}

INSTANTIATE_TEST_SUITE_P(Save, SaveInLayout, EachInEachLayout(std::vector<NoRow>{NoRow{}}),
                         LabelAndLayout());

// Compaction gives back free space in whole 32768-byte steps, never so much that the
// file would be shorter than opening accepts.
struct Compaction {
  const char* label;
  std::uint32_t romSize;
  std::optional<std::uint32_t> freeBytes;  // unset: whatever the store leaves
  std::uint32_t savedRomSize;
};

const std::vector<Compaction> compactions = {
    // Chunk sizes are even, so the free space of a heap is too: 32766 is the most that
    // stays, 65534 the most that loses one step.
    {"Free32766Stays", 2064384, 32766, 2064384},
    {"Free32768GoesToZero", 2064384, 32768, 2031616},
    {"Free65534KeepsTheRest", 2064384, 65534, 2031616},
    {"Free65536LosesTwoSteps", 2064384, 65536, 1998848},
    // Grown at opening to 2064384 with nearly all of it free: 62 steps would leave a
    // 32768-byte file, which opening refuses.
    {"NearlyEmptyStoreKeepsAnOpenableSize", 65536, std::nullopt, 65536},
};

class CompactionTest : public SaveInEachLayout<Compaction> {};

TEST_P(CompactionTest, ShrinksInWholeSteps) {
  const Compaction& row = TheRow();
  RomPlan plan = StoreWithSystemDatabases();
  plan.romSize = row.romSize;
  plan.freeBytes = row.freeBytes;
  OpenAndEdit(plan);
  const std::uint64_t openFree = DecodeOpenImage(image).freeBytes;
  ASSERT_TRUE(SaveRom(image, Output()));
  const Bytes written = ToPalmOs4Layout(ReadFile(Output()), *format);
  ASSERT_EQ(written.size(), row.savedRomSize);
  EXPECT_FILE_HEAP_OK(written);
  EXPECT_EQ(DecodeFile(written).freeBytes, openFree - (openRomSize - row.savedRomSize));
  rom = Rom{};
  EXPECT_TRUE(Open(Output())) << opening.detail;
}

INSTANTIATE_TEST_SUITE_P(Save, CompactionTest, EachInEachLayout(compactions), LabelAndLayout());

// In a version 4 header the field 62 bytes past resetCodeAddress's target is rewritten from
// bootEntryOffset; a version 3 header leaves it alone.
struct HeaderVersion {
  const char* label;
  std::uint16_t version;
};
class Version4Rule : public SaveInEachLayout<HeaderVersion> {};

TEST_P(Version4Rule, WritesCardOffset0LessFourOnlyInVersion4) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = TheRow().version;
  Bytes file = ToLayout(BuildRomFile(plan), *format);
  const FieldsIn in{*format};
  const std::uint32_t field = (in.Get32(file, layout4.resetCodeAddress) & 0xFFFFFF) -
                              (in.Get32(file, layout4.bigRomAddress) & 0xFFFFFF) +
                              layout4.version4FieldDistance;
  in.Put32(file, field, 0xDEAD'BEEF);
  FixChecksumIn(file, *format);
  ASSERT_TRUE(Open(Place(file))) << opening.detail;
  rom.modified = true;
  ASSERT_TRUE(Save());
  const Bytes written = ReadFile(Output());
  EXPECT_EQ(in.Get32(written, field),
            TheRow().version == 4 ? in.Get32(file, layout4.bootEntryOffset) - 4 : 0xDEAD'BEEF);
  EXPECT_TRUE(HeapIsSound(VerifyHeap(ToPalmOs4Layout(written, *format), LinkForm::File)));
}

INSTANTIATE_TEST_SUITE_P(Save, Version4Rule,
                         EachInEachLayout(std::vector<HeaderVersion>{{"V3", 3}, {"V4", 4}}),
                         LabelAndLayout());

// The field lands wherever resetCodeAddress leads, which in a damaged image, or after a
// removal took its block away, can be the store's own structure. There it is left out,
// and the store comes back whole; inside a record's data it is written, as on a device,
// where it lies in the boot code.
struct Version4Place {
  const char* label;
  std::function<std::uint32_t(const RomLayout&)> at;
  bool written;
};
void PrintTo(const Version4Place& row, std::ostream* out) { *out << row.label; }

class Version4FieldPlace : public SaveInEachLayout<Version4Place> {};

TEST_P(Version4FieldPlace, IsWrittenOnlyClearOfTheStore) {
  const Version4Place& row = TheRow();
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = 4;
  BuiltRom planned = BuildRom(plan);
  ASSERT_FALSE(planned.file.empty()) << planned.error;
  Bytes file = ToLayout(planned.file, *format);
  const FieldsIn in{*format};
  const std::uint32_t at = row.at(planned.layout);
  in.Put32(file, layout4.resetCodeAddress,
           in.Get32(file, layout4.bigRomAddress) + at - layout4.version4FieldDistance);
  FixChecksumIn(file, *format);
  ASSERT_TRUE(Open(Place(file))) << opening.detail;
  rom.modified = true;
  ASSERT_TRUE(Save());
  const Bytes written = ReadFile(Output());
  EXPECT_EQ(in.Get32(written, at),
            row.written ? in.Get32(file, layout4.bootEntryOffset) - 4 : in.Get32(file, at));
  EXPECT_TRUE(HeapIsSound(VerifyHeap(ToPalmOs4Layout(written, *format), LinkForm::File)));
  EXPECT_TRUE(Open(Output())) << opening.detail;
}

const std::vector<Version4Place> version4Places = {
    {"FreeChunkLink", [](const RomLayout& l) { return layout4.ChainLinkField(l.freeChunk); },
     false},
    {"RecordChunkHeader", [](const RomLayout& l) { return l.databases[1].records[0] - 6; }, false},
    {"DirectoryEntry",
     [](const RomLayout& l) { return layout4.DirectoryEntryField(l.directory, 1); }, false},
    {"RecordCount", [](const RomLayout& l) { return l.databases[0].header + layout4.recordCount; },
     false},
    {"FreeChunkWords", [](const RomLayout&) { return layout4.freeChunkWords; }, false},
    {"RecordData", [](const RomLayout& l) { return l.databases[1].records[0]; }, true},
};

INSTANTIATE_TEST_SUITE_P(Save, Version4FieldPlace, EachInEachLayout(version4Places),
                         LabelAndLayout());

// The same care as the version-4 rule: a bootEntryOffset whose longword before it lies on
// the store's structure leaves it alone. The reset code, in a record's data near the
// free chunk, jumps to each place + 4.
class Version5FieldPlace : public SaveInEachLayout<Version4Place> {};

TEST_P(Version5FieldPlace, IsWrittenOnlyClearOfTheStore) {
  const Version4Place& row = TheRow();
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = 5;
  plan.directoryAbove = true;
  BuiltRom planned = BuildRom(plan);
  ASSERT_FALSE(planned.file.empty()) << planned.error;
  Bytes file = ToLayout(planned.file, *format);
  const FieldsIn in{*format};
  const std::uint32_t at = row.at(planned.layout);
  const std::uint32_t reset = planned.layout.databases[0].records[0];
  in.Put32(file, layout4.resetCodeAddress, in.Get32(file, layout4.bigRomAddress) + reset);
  in.Put32(file, layout4.bootEntryOffset, at + 4);
  in.Put16(file, reset, 0x4EFA);
  in.Put16(file, reset + 2, at + 4 - (reset + 2));
  FixChecksumIn(file, *format);
  ASSERT_TRUE(Open(Place(file))) << opening.detail;
  rom.modified = true;
  ASSERT_TRUE(Save());
  const Bytes written = ReadFile(Output());
  EXPECT_EQ(in.Get32(written, at), row.written ? at : in.Get32(file, at));
  EXPECT_TRUE(HeapIsSound(VerifyHeap(ToPalmOs4Layout(written, *format), LinkForm::File)));
  EXPECT_TRUE(Open(Output())) << opening.detail;
}

const std::vector<Version4Place> version5Places = {
    {"FreeChunkLink", [](const RomLayout& l) { return layout4.ChainLinkField(l.freeChunk); },
     false},
    {"RecordChunkHeader", [](const RomLayout& l) { return l.databases[0].records[1] - 6; }, false},
    {"DirectoryEntry",
     [](const RomLayout& l) { return layout4.DirectoryEntryField(l.directory, 1); }, false},
    {"RecordCount", [](const RomLayout& l) { return l.databases[0].header + layout4.recordCount; },
     false},
    {"RecordData", [](const RomLayout& l) { return l.databases[0].records[1] + 2; }, true},
};

INSTANTIATE_TEST_SUITE_P(Save, Version5FieldPlace, EachInEachLayout(version5Places),
                         LabelAndLayout());

// The replace question when "Corvale.ROM" is there: Yes replaces it, No goes on to Save
// As (here cancelled), Cancel writes nothing; the image stays open with its edits.
struct Replace {
  const char* label;
  Answer answer;
  bool written;
};

const Replace replaces[] = {
    {"YesReplaces", Answer::Yes, true},
    {"NoThenSaveAsCancelledWritesNothing", Answer::No, false},
    {"CancelWritesNothing", Answer::Cancel, false},
};

class ReplaceQuestion : public SaveTest, public ::testing::WithParamInterface<Replace> {};

TEST_P(ReplaceQuestion, DecidesWhatIsWritten) {
  const Replace& row = GetParam();
  const Bytes old = Pattern(4096, 7);
  WriteFile(Output(), old);
  OpenAndEdit();
  const HeapModel before = DecodeOpenImage(image);

  dialogs.answers = {row.answer};
  dialogs.chosenFiles = {std::optional<std::string>{}};
  EXPECT_EQ(Save(), row.written);
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{replaceQuestion});
  EXPECT_EQ(dialogs.questionButtons, std::vector<QuestionButtons>{QuestionButtons::YesNoCancel});
  EXPECT_EQ(dialogs.questionTopics, std::vector<QuestionTopic>{QuestionTopic::ReplaceOutput});
  if (row.written) {
    EXPECT_SAME_HEAP(expected, DecodeFile(ReadFile(Output())));
  } else {
    EXPECT_EQ(ReadFile(Output()), old);
  }
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Corvale.ROM", "test.rom"}));
  EXPECT_EQ(dialogs.fileChoices.size(), row.answer == Answer::No ? 1u : 0u);
  ExpectStillEditable(before, row.written);
}

INSTANTIATE_TEST_SUITE_P(Save, ReplaceQuestion, ::testing::ValuesIn(replaces), RowLabel());

TEST_F(SaveTest, CancelledSaveAsksAgainNextTime) {
  WriteFile(Output(), Pattern(4096, 7));
  OpenAndEdit();
  dialogs.answers = {Answer::Cancel, Answer::Yes};
  EXPECT_FALSE(Save());
  EXPECT_TRUE(Save());
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_SAME_HEAP(expected, DecodeFile(ReadFile(Output())));
}

TEST_F(SaveTest, OpenedCorvaleRomIsReplacedAfterYes) {
  built = BuildRom(StoreWithSystemDatabases());
  ASSERT_TRUE(Open(Place(built.file, "Corvale.ROM")));
  rom.modified = true;
  dialogs.answers = {Answer::Yes};
  EXPECT_TRUE(Save());
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{replaceQuestion});
  EXPECT_EQ(ReadFile(Output()), RomBytesOfFile(built.file));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Corvale.ROM"});
}

// ---------------------------------------------------------------------------------------
// Failed writes, through the real file system: the old "Corvale.ROM" stays byte for byte,
// no temporary file is left, and the edits stay in the open image.

TEST_F(SaveTest, FolderNamedCorvaleRomIsNoFileAndFailsTheWrite) {
  std::filesystem::create_directory(Output());
  OpenAndEdit();
  const HeapModel before = DecodeOpenImage(image);

  EXPECT_FALSE(Save());
  // No question, as for a file that is not there; the output cannot be created, so
  // nothing else happens: no checksum run after the one of opening.
  EXPECT_EQ(dialogs.shown,
            (std::vector<std::string>{"checksum", std::string("message: ") + writeError}));
  EXPECT_TRUE(std::filesystem::is_directory(Output()));
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Corvale.ROM", "test.rom"}));
  ExpectStillEditable(before);

  // The next save tries again; with the folder gone it writes.
  std::filesystem::remove(Output());
  EXPECT_TRUE(Save());
  EXPECT_SAME_HEAP(expected, DecodeFile(ReadFile(Output())));
}

TEST_F(SaveTest, ReadOnlyCorvaleRomIsNotReplaced) {
  const Bytes old = Pattern(4096, 7);
  WriteFile(Output(), old);
  ASSERT_EQ(::chmod(Output().c_str(), 0444), 0);
  OpenAndEdit();
  const HeapModel before = DecodeOpenImage(image);

  dialogs.answers = {Answer::Yes};
  EXPECT_FALSE(Save());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{writeError});
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{replaceQuestion});
  EXPECT_EQ(ReadFile(Output()), old);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Corvale.ROM", "test.rom"}));
  ExpectStillEditable(before);
}

TEST_F(SaveTest, LinkedCorvaleRomIsWrittenThroughToItsTarget) {
  const auto target = folder.File("elsewhere.rom");
  WriteFile(target, Pattern(4096, 7));
  std::filesystem::create_symlink("elsewhere.rom", Output());
  OpenAndEdit();

  dialogs.answers = {Answer::Yes};
  EXPECT_TRUE(Save());
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{replaceQuestion});
  EXPECT_TRUE(std::filesystem::is_symlink(Output()));
  EXPECT_SAME_HEAP(expected, DecodeFile(ReadFile(target)));
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Corvale.ROM", "elsewhere.rom", "test.rom"}));
}

TEST_F(SaveTest, ReplacedFileKeepsItsPermissions) {
  WriteFile(Output(), Pattern(4096, 7));
  ASSERT_EQ(::chmod(Output().c_str(), 0640), 0);
  OpenAndEdit();
  dialogs.answers = {Answer::Yes};
  ASSERT_TRUE(Save());
  struct stat status {};
  ASSERT_EQ(::stat(Output().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(SaveTest, FolderThatIsGoneFailsTheWrite) {
  const auto sub = folder.File("sub");
  std::filesystem::create_directory(sub);
  built = BuildRom(StoreWithSystemDatabases());
  WriteFile(sub / "test.rom", built.file);
  ASSERT_TRUE(Open((sub / "test.rom").string()));
  rom.modified = true;
  std::filesystem::remove_all(sub);
  EXPECT_FALSE(Save());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{writeError});
  EXPECT_FALSE(std::filesystem::exists(sub));
  EXPECT_OPEN_HEAP_OK(image);
}

TEST_F(SaveTest, WriteThatFailsPartWayLeavesTheOldFile) {
  const Bytes old = Pattern(4096, 7);
  WriteFile(Output(), old);
  OpenAndEdit();
  const HeapModel before = DecodeOpenImage(image);
  dialogs.answers = {Answer::Yes};
  // In a child process whose files may not grow beyond 256 KB: the write of the 1 MB
  // ROM stops part-way with an error. The child reports by its exit code.
  const auto child = [&] {
    const rlimit limit{256 * 1024, 256 * 1024};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = Save();
    const bool reported = dialogs.messages == std::vector<std::string>{writeError};
    const bool editable =
        rom.modified && VerifyOpenImage(image).empty() && DecodeOpenImage(image) == before;
    std::exit(!saved && reported && editable ? 0 : 2);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Output()), old);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Corvale.ROM", "test.rom"}));
}

}  // namespace
}  // namespace corvale::testing
