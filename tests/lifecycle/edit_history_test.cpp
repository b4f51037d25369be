#include "lifecycle/edit_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/session.h"
#include "rom/image.h"

namespace corvale::testing {
namespace {

class EditHistoryTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    ASSERT_TRUE(LoadOpenForm(BuildRomFile(StoreWithSystemDatabases())));
  }
  static std::vector<std::uint8_t> Image() {
    const auto image = RomImageBytes();
    return {image.begin(), image.end()};
  }
  // An edit as the commands make one: bytes change and the flag is set.
  static void Edit(std::uint32_t offset, std::uint8_t value) {
    Write8(offset, value);
    SetModified();
  }
};

// Undo and redo put back each state byte for byte, the modified flag clear only at the
// image as opened; a command that changed nothing is no step; an edit after an undo
// drops what could have been redone.
TEST_F(EditHistoryTest, WalksTheEditsBothWays) {
  EditHistory history;
  history.Start();
  const auto opened = Image();
  EXPECT_FALSE(history.Record());  // nothing changed
  EXPECT_FALSE(history.CanUndo());

  Edit(600, Read8(600) ^ 0xFF);
  ASSERT_TRUE(history.Record());
  const auto first = Image();
  // Beyond the ROM (and beyond everything written, when the image has not been used
  // whole): undo must give back the zeros there.
  const std::uint32_t far = RomSize() + 1000;
  Edit(far, 0x5A);
  ASSERT_TRUE(history.Record());
  const auto second = Image();

  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Image(), first);
  EXPECT_TRUE(Modified());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Image(), opened);
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(history.Undo());
  ASSERT_TRUE(history.Redo());
  ASSERT_TRUE(history.Redo());
  EXPECT_EQ(Image(), second);
  EXPECT_TRUE(Modified());
  EXPECT_FALSE(history.Redo());

  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Undo());
  Edit(700, Read8(700) ^ 0x0F);
  ASSERT_TRUE(history.Record());
  EXPECT_FALSE(history.CanRedo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(Image(), opened);
}

// A repair at opening set the flag: the image as opened still has to be written, also
// after every edit is undone.
TEST_F(EditHistoryTest, UndoKeepsTheFlagOfOpening) {
  SetModified();
  EditHistory history;
  history.Start();
  Edit(600, Read8(600) ^ 0xFF);
  ASSERT_TRUE(history.Record());
  ASSERT_TRUE(history.Undo());
  EXPECT_TRUE(Modified());
}

}  // namespace
}  // namespace corvale::testing
