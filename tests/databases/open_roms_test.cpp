// Two ROMs open in one process at once: every operation works on the ROM it is handed,
// and nothing of one reaches the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/rom.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/saving.h"
#include "rom/chunks.h"
#include "support/database_file_builder.h"
#include "support/fixed_clock.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"
#include "support/store_variants.h"

namespace corvale::testing {
namespace {

std::vector<std::uint8_t> UsedBytes(const RomImage& image) {
  const auto used = image.Bytes().first(image.UsedEnd());
  return {used.begin(), used.end()};
}

TEST(OpenRoms, EditingOneLeavesTheOtherAsOpened) {
  const FixedClock clock;
  ScriptedDialogs dialogs;
  const ScratchFolder folder;
  // A TRG store and a plain one, so that each edit has its own fill byte and layout.
  const std::string firstPath = folder.File("first.rom").string();
  const std::string secondPath = folder.File("second.rom").string();
  WriteFile(firstPath, BuildRomFile(StorePlan(Placement::Trg)));
  WriteFile(secondPath, BuildRomFile(StorePlan(Placement::DirectoryAbove)));

  Rom first;
  Rom second;
  ASSERT_EQ(OpenRom(first, firstPath).refusedBy, OpenCheck::Accepted);
  ASSERT_EQ(OpenRom(second, secondPath).refusedBy, OpenCheck::Accepted);
  first.history.Start(first.image, first.modified);
  second.history.Start(second.image, second.modified);
  const std::vector<std::uint8_t> secondAsOpened = UsedBytes(second.image);
  const HeapModel secondModel = DecodeOpenImage(second.image);
  const std::vector<ListedDatabase> firstListed = ListedDatabases(first.image);

  // Edits of the first: an import, a removal, and an undo of the removal.
  DatabaseFile file = FileWithRecords(3, {20, 0, 7}, false, true);
  file.name = "Added";
  file.creator = "addd";
  const std::string databasePath = WriteIn(folder, "added.pdb", file.Build());
  const ImportResult imported = ImportDatabase(first, databasePath);
  ASSERT_EQ(imported.outcome, ImportOutcome::Imported)
      << ::testing::PrintToString(dialogs.messages);
  ASSERT_TRUE(first.history.Record(first.image));
  ASSERT_EQ(RemovalRule(first, static_cast<std::uint16_t>(imported.position)).outcome,
            RemovalOutcome::Removed);
  ASSERT_TRUE(first.history.Record(first.image));
  ASSERT_TRUE(first.history.Undo(first.image, first.modified));
  EXPECT_TRUE(first.modified);
  EXPECT_OPEN_HEAP_OK(first.image);
  EXPECT_EQ(ListedDatabases(first.image).size(), firstListed.size() + 1);

  // The second is byte for byte as opened, unmodified, with nothing to undo.
  EXPECT_EQ(UsedBytes(second.image), secondAsOpened);
  EXPECT_SAME_HEAP(secondModel, DecodeOpenImage(second.image));
  EXPECT_FALSE(second.modified);
  EXPECT_FALSE(second.history.CanUndo());
  EXPECT_TRUE(SaveRules{}.MayLeave(second, Leaving::Closing));
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_FALSE(std::filesystem::exists(OutputPath(second))) << "closing it wrote a file";

  // Saving the first writes its own edits beside its own file, and leaves the second alone.
  ASSERT_TRUE(SaveRom(first.image, folder.File("first-saved.rom").string()));
  EXPECT_FILE_HEAP_OK(ReadFile(folder.File("first-saved.rom")));
  EXPECT_EQ(UsedBytes(second.image), secondAsOpened);
  EXPECT_EQ(OutputPath(first), folder.File("Corvale.ROM").string());
}

}  // namespace
}  // namespace corvale::testing
