// Save, Save As and the question before edits are left behind, with a scripted person:
// where each writes, what each asks, and that no answer loses the edits.
#include "lifecycle/saving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/directory.h"
#include "rom/image.h"

namespace corvale::testing {
namespace {

class SavingTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    opened = Place(BuildRomFile(StoreWithSystemDatabases()), "palmv.rom");
    ASSERT_TRUE(Open(opened));
    history.Start(image, rom.modified);
  }
  // An edit as a command makes one, recorded as the window records it.
  void Edit() {
    image.Write8(600, image.Read8(600) ^ 0xFF);
    rom.modified = true;
    ASSERT_TRUE(history.Record(image));
  }
  // The saved file holds a sound ROM of the store's databases.
  void ExpectSavedRom(const std::string& path) {
    const Bytes file = ReadFile(path);
    EXPECT_TRUE(VerifyFile(file).empty()) << path;
    EXPECT_EQ(DecodeFile(file).databases.size(), DatabaseCount(image));
  }

  std::string opened;
  EditHistory& history = rom.history;
  SaveRules rules;
};

TEST_F(SavingTest, SaveWritesCorvaleRomBesideTheOpenedRomAndClearsTheChange) {
  Edit();
  EXPECT_EQ(rules.Target(rom), Output());
  EXPECT_EQ(rules.Save(rom), Output());
  EXPECT_TRUE(dialogs.questions.empty());
  ExpectSavedRom(Output());
  EXPECT_FALSE(rom.modified);
  // The saved state is the clean one: undo changes it, redo comes back to it.
  ASSERT_TRUE(history.Undo(image, rom.modified));
  EXPECT_TRUE(rom.modified);
  ASSERT_TRUE(history.Redo(image, rom.modified));
  EXPECT_FALSE(rom.modified);
  // The file this run wrote is replaced without a question.
  Edit();
  EXPECT_EQ(rules.Save(rom), Output());
  EXPECT_TRUE(dialogs.questions.empty());
}

// A Corvale.ROM that was there: the question keeps its words; No goes on to Save As,
// never to leaving without the edits; Cancel writes nothing.
struct ReplaceRow {
  const char* label;
  Answer answer;
  bool saveAsChosen;  // a name typed into Save As after No
  bool outputWritten;
  bool otherWritten;
};
const ReplaceRow replaceRows[] = {
    {"Yes", Answer::Yes, false, true, false},
    {"NoThenSaveAs", Answer::No, true, false, true},
    {"NoThenSaveAsCancelled", Answer::No, false, false, false},
    {"Cancel", Answer::Cancel, false, false, false},
};
class SaveOverAnExistingFile : public SavingTest,
                               public ::testing::WithParamInterface<ReplaceRow> {};

TEST_P(SaveOverAnExistingFile, AsksFirst) {
  const ReplaceRow& row = GetParam();
  const Bytes old = {'o', 'l', 'd'};
  WriteFile(Output(), old);
  const std::string other = folder.File("other.rom").string();
  Edit();
  dialogs.answers = {row.answer};
  if (row.answer == Answer::No)
    dialogs.chosenFiles = {row.saveAsChosen ? other : std::optional<std::string>{}};
  const std::optional<std::string> written = rules.Save(rom);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], "Do you want to replace Corvale.ROM?");
  EXPECT_EQ(dialogs.questionButtons[0], QuestionButtons::YesNoCancel);
  EXPECT_NE(dialogs.details[0].find(Output()), std::string::npos) << dialogs.details[0];
  if (row.outputWritten) {
    EXPECT_EQ(written, Output());
    ExpectSavedRom(Output());
  } else {
    EXPECT_EQ(ReadFile(Output()), old);
  }
  EXPECT_EQ(std::filesystem::exists(other), row.otherWritten);
  if (row.otherWritten) {
    EXPECT_EQ(written, other);
    ExpectSavedRom(other);
    // Save now writes where Save As did, without asking.
    EXPECT_EQ(rules.Target(rom), other);
  }
  EXPECT_EQ(rom.modified, !written.has_value());
}
INSTANTIATE_TEST_SUITE_P(Saving, SaveOverAnExistingFile, ::testing::ValuesIn(replaceRows),
                         RowLabel());

TEST_F(SavingTest, SaveAsOffersTheTargetAndBecomesIt) {
  Edit();
  const std::string copy = folder.File("copy.rom").string();
  dialogs.chosenFiles = {copy};
  EXPECT_EQ(rules.SaveAs(rom), copy);
  ASSERT_EQ(dialogs.fileChoices.size(), 1u);
  EXPECT_EQ(dialogs.fileChoices[0].initialName, "Corvale.ROM");
  EXPECT_EQ(dialogs.fileChoices[0].folder, folder.Path().string() + "/");
  EXPECT_EQ(dialogs.fileChoices[0].defaultExtension, ".rom");
  ExpectSavedRom(copy);
  EXPECT_FALSE(std::filesystem::exists(Output()));
  EXPECT_EQ(rules.Target(rom), copy);
  Edit();
  EXPECT_EQ(rules.Save(rom), copy);
  EXPECT_TRUE(dialogs.questions.empty());
  // A new ROM: Save goes back to Corvale.ROM beside it.
  rules.Reset();
  EXPECT_EQ(rules.Target(rom), Output());
}

// The opened ROM is written over only when the person says so, by any name of it.
TEST_F(SavingTest, SaveAsOverTheOpenedRomAsksFirst) {
  const Bytes original = ReadFile(opened);
  const std::string link = folder.File("link.rom").string();
  std::filesystem::create_symlink(opened, link);
  Edit();
  dialogs.chosenFiles = {link};
  dialogs.answers = {Answer::No};
  EXPECT_EQ(rules.SaveAs(rom), std::nullopt);
  ASSERT_EQ(dialogs.questionTopics.size(), 1u);
  EXPECT_EQ(dialogs.questionTopics[0], QuestionTopic::WriteOverOpenedRom);
  EXPECT_EQ(dialogs.questions[0], "Do you want to write over link.rom, the ROM you opened?");
  EXPECT_EQ(ReadFile(opened), original);
  EXPECT_TRUE(rom.modified);

  dialogs.chosenFiles = {opened};
  dialogs.answers = {Answer::Yes};
  EXPECT_EQ(rules.SaveAs(rom), opened);
  ExpectSavedRom(opened);
  EXPECT_FALSE(rom.modified);
}

// Leaving edits behind (closing, opening another ROM) asks Save / Discard / Cancel; only
// Discard, or a save that was written, lets them go.
struct LeaveRow {
  const char* label;
  Leaving leaving;
  std::vector<Answer> answers;  // to the question, then to the replace question
  bool outputThere;
  bool mayLeave;
  bool written;
};
const LeaveRow leaveRows[] = {
    {"SaveWrites", Leaving::Closing, {Answer::Yes}, false, true, true},
    {"Discard", Leaving::Closing, {Answer::No}, false, true, false},
    {"Cancel", Leaving::OpeningAnother, {Answer::Cancel}, false, false, false},
    {"SaveButReplaceCancelled",
     Leaving::Closing,
     {Answer::Yes, Answer::Cancel},
     true,
     false,
     false},
    {"SaveReplacing", Leaving::OpeningAnother, {Answer::Yes, Answer::Yes}, true, true, true},
};
class LeavingEdits : public SavingTest, public ::testing::WithParamInterface<LeaveRow> {};

TEST_P(LeavingEdits, AsksSaveDiscardCancel) {
  const LeaveRow& row = GetParam();
  if (row.outputThere) WriteFile(Output(), Bytes{1});
  EXPECT_TRUE(rules.MayLeave(rom, row.leaving));  // nothing changed: nothing asked
  EXPECT_TRUE(dialogs.questions.empty());
  Edit();
  dialogs.answers.assign(row.answers.begin(), row.answers.end());
  EXPECT_EQ(rules.MayLeave(rom, row.leaving), row.mayLeave);
  ASSERT_FALSE(dialogs.questions.empty());
  EXPECT_EQ(dialogs.questions[0],
            row.leaving == Leaving::Closing
                ? "Save the changes to palmv.rom before closing?"
                : "Save the changes to palmv.rom before opening another ROM?");
  EXPECT_EQ(dialogs.questionButtons[0], QuestionButtons::SaveDiscardCancel);
  EXPECT_EQ(dialogs.details[0],
            "Save writes them to " + Output() + "; Discard leaves them behind.");
  EXPECT_EQ(dialogs.questions.size(), row.answers.size());
  if (row.written) {
    ExpectSavedRom(Output());
  } else if (!row.outputThere) {
    EXPECT_FALSE(std::filesystem::exists(Output()));
  }
}
INSTANTIATE_TEST_SUITE_P(Saving, LeavingEdits, ::testing::ValuesIn(leaveRows), RowLabel());

// A failed write keeps the edits and the window: Save's message, then no leaving.
TEST_F(SavingTest, AFailedSaveKeepsTheEdits) {
  std::filesystem::create_directory(Output());  // a folder where the file would go
  Edit();
  dialogs.answers = {Answer::Yes};
  EXPECT_FALSE(rules.MayLeave(rom, Leaving::Closing));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Error writing Corvale.ROM!"});
  EXPECT_TRUE(rom.modified);
}

// Save As of a file that held the small ROM in front: Yes writes it back byte for byte
// and the file keeps its length; the file opens again; Save keeps the choice. No writes
// the ROM alone; Cancel writes nothing. A file without one is not asked about.
TEST_F(SavingTest, SaveAsOffersToKeepTheSmallRom) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.leadingBlock = true;
  const Bytes original = BuildRomFile(plan);
  const std::string palmV = Place(original, "palmv-small.rom");
  ASSERT_TRUE(Open(palmV));
  history.Start(image, rom.modified);
  rules.Reset();
  Edit();
  const std::string kept = folder.File("kept.rom").string();
  const std::string alone = folder.File("alone.rom").string();
  dialogs.chosenFiles = {kept, alone};
  dialogs.answers = {Answer::Yes, Answer::No};
  ASSERT_EQ(rules.SaveAs(rom), kept);
  ASSERT_EQ(dialogs.questionTopics, std::vector<QuestionTopic>{QuestionTopic::KeepSmallRom});
  EXPECT_EQ(dialogs.questions[0], "Keep the small ROM in front of the ROM?");
  const Bytes withBlock = ReadFile(kept);
  ASSERT_EQ(withBlock.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 32768, withBlock.begin()));
  EXPECT_TRUE(VerifyFile(withBlock).empty());
  ASSERT_EQ(rules.SaveAs(rom), alone);
  const Bytes romAlone = ReadFile(alone);
  EXPECT_EQ(romAlone.size() + 32768, withBlock.size());
  EXPECT_TRUE(std::equal(romAlone.begin(), romAlone.end(), withBlock.begin() + 32768));
  Edit();
  const std::string cancelled = folder.File("cancelled.rom").string();
  dialogs.chosenFiles = {cancelled};
  dialogs.answers = {Answer::Cancel};
  EXPECT_EQ(rules.SaveAs(rom), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(cancelled));
  EXPECT_TRUE(rom.modified);
  // Opens again, with its small ROM dropped as at any opening.
  ASSERT_TRUE(Open(kept)) << opening.detail;
  EXPECT_OPEN_HEAP_OK(image);
}

TEST_F(SavingTest, AWriteThatFailsSaysWhy) {
  Edit();
  dialogs.chosenFiles = {folder.File("no/such/folder/x.rom").string()};
  EXPECT_EQ(rules.SaveAs(rom), std::nullopt);
  ASSERT_EQ(dialogs.messages, std::vector<std::string>{"Error writing x.rom!"});
  EXPECT_EQ(dialogs.details.back(),
            folder.File("no/such/folder/x.rom").string() + ": No such file or directory");
  EXPECT_TRUE(rom.modified);
}

// A command that changed the image and then failed puts it back as it was.
TEST_F(SavingTest, RevertPutsBackTheCurrentSnapshot) {
  Edit();
  const Bytes before(image.Bytes().begin(), image.Bytes().end());
  image.Write8(700, image.Read8(700) ^ 0x55);
  history.Revert(image, rom.modified);
  EXPECT_TRUE(Bytes(image.Bytes().begin(), image.Bytes().end()) == before);
  EXPECT_FALSE(history.CanRedo());
  EXPECT_TRUE(rom.modified);
}

}  // namespace
}  // namespace corvale::testing
