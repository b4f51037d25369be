// The session the web page drives, on builder ROMs: each call returns what the window
// would show and leaves the heap as the window's operations do, and the person's answers
// arrive with the calls. The browser test drives the same session through the page.
#include "web/web_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/database_file_builder.h"
#include "support/demo_rom.h"
#include "support/fixed_clock.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"

namespace corvale::testing {
namespace {

class WebSessionTest : public ::testing::Test {
 protected:
  // What the page does before a call: the file goes where the session reads it.
  void Hand(const std::string& name, const Bytes& bytes) {
    WriteFile(session.ScratchPath(name), bytes);
  }
  web::OpenResult OpenDemo() {
    Hand("Demo.rom", BuildRomFile(DemoRomPlan()));
    return session.Open("Demo.rom");
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const ListedDatabase& db : session.Databases()) names.push_back(db.name);
    return names;
  }
  static bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  std::uint32_t PositionOf(const std::string& name) const {
    for (const ListedDatabase& db : session.Databases()) {
      if (db.name == name) return db.position;
    }
    return 0;
  }

  ScratchFolder folder;
  web::WebSession session{folder.Path().string(), [] { return fixedClock; }};
};

TEST_F(WebSessionTest, RefusedRomSaysWhyAndLeavesNothingOpen) {
  Bytes file = BuildRomFile(DemoRomPlan());
  file[12] = 0;
  file[13] = 9;  // header version 9
  Hand("Odd.rom", file);
  const web::OpenResult result = session.Open("Odd.rom");
  EXPECT_FALSE(result.opened);
  ASSERT_EQ(result.said.messages.size(), 1U);
  // Named as the person chose the file, never by the session's folder.
  EXPECT_EQ(result.said.messages[0].text, "Error reading Odd.rom!");
  EXPECT_NE(result.said.detail.find('9'), std::string::npos) << result.said.detail;
  EXPECT_FALSE(session.IsOpen());
  EXPECT_TRUE(session.Databases().empty());
  // The file the page handed in is gone: the session keeps no copy of the person's files.
  EXPECT_FALSE(std::filesystem::exists(session.ScratchPath("Odd.rom")));
}

TEST_F(WebSessionTest, AddsRemovesWithTheOverlayAnsweredUndoesAndSaves) {
  ASSERT_TRUE(OpenDemo().opened);
  const HeapModel opened = DecodeOpenImage(session.OpenedRom().image);

  // One sound file and one cut short: the refusal names the file as the person chose
  // it, never the session's folder.
  DatabaseFile notes;
  notes.name = "Notes";
  notes.creator = "note";
  notes.gap = true;
  notes.records = {TextBytes("first"), {}, Pattern(300, 5)};
  Hand("Notes.pdb", notes.Build());
  const web::AddResult added = session.Add("Notes.pdb");
  ASSERT_EQ(added.outcome, ImportOutcome::Imported);
  Bytes cut = FileWithRecords(5, {10, 10, 10, 10, 10}, false, true).Build();
  cut.resize(100);
  Hand("Cut.pdb", cut);
  const web::AddResult refused = session.Add("Cut.pdb");
  EXPECT_EQ(refused.outcome, ImportOutcome::Unreadable);
  ASSERT_EQ(refused.said.messages.size(), 1U);
  EXPECT_EQ(refused.said.messages[0].text, "Error reading Cut.pdb!");
  EXPECT_EQ(refused.said.detail.rfind("Cut.pdb: the file (100 bytes) is shorter", 0), 0U)
      << refused.said.detail;
  session.CommandDone();
  EXPECT_TRUE(session.Modified());
  EXPECT_OPEN_HEAP_OK(session.OpenedRom().image);

  // Without an answer the question comes back and nothing changes; with Yes both go.
  const HeapModel withNotes = DecodeOpenImage(session.OpenedRom().image);
  const std::uint32_t book = PositionOf("Address Book");
  const web::RemoveResult asked = session.Remove(book, std::nullopt);
  EXPECT_EQ(asked.outcome, RemovalOutcome::Cancelled);
  EXPECT_EQ(asked.question, "Remove also Address Book_enUS?");
  EXPECT_EQ(DecodeOpenImage(session.OpenedRom().image), withNotes);
  const web::RemoveResult removed = session.Remove(book, Answer::Yes);
  EXPECT_EQ(removed.outcome, RemovalOutcome::Removed);
  EXPECT_FALSE(removed.question.has_value());
  ASSERT_EQ(removed.removed.size(), 2U);
  session.CommandDone();
  EXPECT_FALSE(Has(Names(), "Address Book"));
  EXPECT_FALSE(Has(Names(), "Address Book_enUS"));
  EXPECT_OPEN_HEAP_OK(session.OpenedRom().image);
  const HeapModel edited = DecodeOpenImage(session.OpenedRom().image);

  // A refused removal has the window's message and the command line's reason.
  const web::RemoveResult kept = session.Remove(PositionOf("Boot"), std::nullopt);
  EXPECT_EQ(kept.outcome, RemovalOutcome::Refused);
  ASSERT_EQ(kept.said.messages.size(), 1U);
  EXPECT_EQ(kept.said.messages[0].text, "You can't delete this system resource!");
  EXPECT_FALSE(kept.said.detail.empty());

  // Each command is one step back and forth.
  ASSERT_TRUE(session.Undo());
  EXPECT_EQ(DecodeOpenImage(session.OpenedRom().image), withNotes);
  ASSERT_TRUE(session.Undo());
  EXPECT_EQ(DecodeOpenImage(session.OpenedRom().image), opened);
  EXPECT_FALSE(session.Modified());
  ASSERT_TRUE(session.Redo());
  ASSERT_TRUE(session.Redo());
  EXPECT_EQ(DecodeOpenImage(session.OpenedRom().image), edited);

  // The file imported comes back as it was; the image saved is sound and opens again
  // with the same store.
  const web::ExtractResult extracted = session.Extract(PositionOf("Notes"));
  EXPECT_EQ(extracted.fileName, "Notes.pdb");
  EXPECT_EQ(extracted.bytes, notes.Build());
  const web::SaveResult saved = session.Save(false);
  ASSERT_TRUE(saved.saved);
  EXPECT_TRUE(saved.said.messages.empty());
  ASSERT_FILE_HEAP_OK(saved.bytes);
  EXPECT_FALSE(session.Modified());
  Hand("Saved.rom", saved.bytes);
  ASSERT_TRUE(session.Open("Saved.rom").opened);
  EXPECT_EQ(DecodeOpenImage(session.OpenedRom().image).databases, edited.databases);
}

// Replace on "Database already exists!": the file's database in place of the one of the
// same name, type and creator, as one step; an application's overlays are asked about as
// a removal asks, and a database the removal rule keeps stays, with the rule's message.
TEST_F(WebSessionTest, ReplaceTakesTheDatabaseOfTheSameNameAsOneStep) {
  ASSERT_TRUE(OpenDemo().opened);
  const RomImage& image = session.OpenedRom().image;
  const HeapModel opened = DecodeOpenImage(image);
  const std::size_t count = Names().size();
  DatabaseFile memo;
  memo.name = "MemoDB";
  memo.creator = "memo";
  memo.gap = true;  // as extraction writes it
  memo.records = {TextBytes("the one record of the file")};
  Hand("MemoDB.pdb", memo.Build());
  const web::AddResult duplicate = session.Add("MemoDB.pdb");
  EXPECT_EQ(duplicate.outcome, ImportOutcome::Duplicate);
  ASSERT_EQ(duplicate.said.messages.size(), 1U);
  EXPECT_EQ(duplicate.said.messages[0].text, "Database already exists!");
  EXPECT_EQ(DecodeOpenImage(image), opened);

  Hand("MemoDB.pdb", memo.Build());
  const web::AddResult replaced = session.Replace("MemoDB.pdb", std::nullopt);
  ASSERT_EQ(replaced.outcome, ImportOutcome::Imported);
  EXPECT_TRUE(replaced.said.messages.empty());
  EXPECT_FALSE(replaced.question.has_value());
  EXPECT_EQ(replaced.position, PositionOf("MemoDB"));
  EXPECT_EQ(Names().size(), count);
  EXPECT_OPEN_HEAP_OK(image);
  session.CommandDone();
  EXPECT_EQ(session.Extract(PositionOf("MemoDB")).bytes, memo.Build());
  ASSERT_TRUE(session.Undo());
  EXPECT_EQ(DecodeOpenImage(image), opened);
  EXPECT_FALSE(session.Modified());

  // The application's overlay: unanswered, the question comes back and nothing changes;
  // No replaces the application and keeps its overlay.
  const Bytes book = session.Extract(PositionOf("Address Book")).bytes;
  Hand("Address Book.prc", book);
  const web::AddResult asked = session.Replace("Address Book.prc", std::nullopt);
  EXPECT_FALSE(asked.outcome.has_value());
  EXPECT_EQ(asked.question, "Remove also Address Book_enUS?");
  EXPECT_TRUE(asked.said.messages.empty());
  EXPECT_EQ(DecodeOpenImage(image), opened);
  Hand("Address Book.prc", book);
  EXPECT_EQ(session.Replace("Address Book.prc", Answer::No).outcome, ImportOutcome::Imported);
  EXPECT_TRUE(Has(Names(), "Address Book_enUS"));
  EXPECT_EQ(Names().size(), count);
  EXPECT_OPEN_HEAP_OK(image);
  session.CommandDone();
  ASSERT_TRUE(session.Undo());
  EXPECT_EQ(DecodeOpenImage(image), opened);

  Hand("Boot.prc", session.Extract(PositionOf("Boot")).bytes);
  const web::AddResult kept = session.Replace("Boot.prc", std::nullopt);
  EXPECT_FALSE(kept.outcome.has_value());
  ASSERT_EQ(kept.said.messages.size(), 1U);
  EXPECT_EQ(kept.said.messages[0].text, "You can't delete this system resource!");
  EXPECT_FALSE(kept.said.detail.empty());
  EXPECT_EQ(DecodeOpenImage(image), opened);
}

TEST_F(WebSessionTest, SavesWithTheSmallRomKeptInItsPlace) {
  RomPlan plan = DemoRomPlan();
  plan.leadingBlock = true;
  const Bytes file = BuildRomFile(plan);
  Hand("Palm V.rom", file);
  const web::OpenResult result = session.Open("Palm V.rom");
  ASSERT_TRUE(result.opened);
  EXPECT_EQ(result.leadingBlockLength, 32768U);
  const web::SaveResult plain = session.Save(false);
  const web::SaveResult kept = session.Save(true);
  ASSERT_TRUE(plain.saved);
  ASSERT_TRUE(kept.saved);
  ASSERT_EQ(kept.bytes.size(), file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 32768, kept.bytes.begin()));
  EXPECT_TRUE(std::equal(plain.bytes.begin(), plain.bytes.end(), kept.bytes.begin() + 32768));
  ASSERT_FILE_HEAP_OK(kept.bytes);
}

}  // namespace
}  // namespace corvale::testing
