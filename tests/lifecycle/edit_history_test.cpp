#include "lifecycle/edit_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "rom/image.h"

namespace corvale::testing {
namespace {

class EditHistoryTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    ASSERT_TRUE(LoadOpenForm(image, BuildRomFile(StoreWithSystemDatabases())));
  }
  std::vector<std::uint8_t> Image() const {
    const auto bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
  }
  // An edit as the commands make one: bytes change and the flag is set.
  void Edit(std::uint32_t offset, std::uint8_t value) {
    image.Write8(offset, value);
    rom.modified = true;
  }
};

// Undo and redo put back each state byte for byte, the modified flag clear only at the
// image as opened; a command that changed nothing is no step; an edit after an undo
// drops what could have been redone.
TEST_F(EditHistoryTest, WalksTheEditsBothWays) {
  EditHistory& history = rom.history;
  history.Start(image, rom.modified);
  const auto opened = Image();
  EXPECT_FALSE(history.Record(image));  // nothing changed
  EXPECT_FALSE(history.CanUndo());

  Edit(600, image.Read8(600) ^ 0xFF);
  ASSERT_TRUE(history.Record(image));
  const auto first = Image();
  // Beyond the ROM (and beyond everything written, when the image has not been used
  // whole): undo must give back the zeros there.
  const std::uint32_t far = image.RomSize() + 1000;
  Edit(far, 0x5A);
  ASSERT_TRUE(history.Record(image));
  const auto second = Image();

  ASSERT_TRUE(history.Undo(image, rom.modified));
  EXPECT_EQ(Image(), first);
  EXPECT_TRUE(rom.modified);
  ASSERT_TRUE(history.Undo(image, rom.modified));
  EXPECT_EQ(Image(), opened);
  EXPECT_FALSE(rom.modified);
  EXPECT_FALSE(history.Undo(image, rom.modified));
  ASSERT_TRUE(history.Redo(image, rom.modified));
  ASSERT_TRUE(history.Redo(image, rom.modified));
  EXPECT_EQ(Image(), second);
  EXPECT_TRUE(rom.modified);
  EXPECT_FALSE(history.Redo(image, rom.modified));

  ASSERT_TRUE(history.Undo(image, rom.modified));
  ASSERT_TRUE(history.Undo(image, rom.modified));
  Edit(700, image.Read8(700) ^ 0x0F);
  ASSERT_TRUE(history.Record(image));
  EXPECT_FALSE(history.CanRedo());
  ASSERT_TRUE(history.Undo(image, rom.modified));
  EXPECT_EQ(Image(), opened);
}

// A repair at opening set the flag: the image as opened still has to be written, also
// after every edit is undone.
TEST_F(EditHistoryTest, UndoKeepsTheFlagOfOpening) {
  rom.modified = true;
  EditHistory& history = rom.history;
  history.Start(image, rom.modified);
  Edit(600, image.Read8(600) ^ 0xFF);
  ASSERT_TRUE(history.Record(image));
  ASSERT_TRUE(history.Undo(image, rom.modified));
  EXPECT_TRUE(rom.modified);
}

}  // namespace
}  // namespace corvale::testing
