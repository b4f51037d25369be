#include "lifecycle/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/surroundings.h"
#include "rom/store_date.h"
#include "support/fixed_clock.h"
#include "support/scripted_dialogs.h"

namespace corvale::testing {
namespace {

// What the first argument leads to.
struct Resolution {
  const char* label;
  std::vector<std::string> arguments;  // "ROM" stands for the ROM's path, "DIR" its folder
  std::optional<std::string> chosen;   // the person's choice, when asked; "ROM" likewise
  bool asked;
  bool resolved;                  // else cancelled
  const char* message = nullptr;  // shown before the question
};

const Resolution resolutions[] = {
    {"ExistingFile", {"ROM"}, std::nullopt, false, true},
    {"SecondArgumentIgnored", {"ROM", "missing.rom"}, std::nullopt, false, true},
    {"NoArgument", {}, "ROM", true, true},
    {"Folder", {"DIR"}, "ROM", true, true},
    {"MissingName", {"missing.rom"}, "ROM", true, true, "Can't find missing.rom!"},
    {"MissingNameBeforeAnExistingOne",
     {"missing.rom", "ROM"},
     "ROM",
     true,
     true,
     "Can't find missing.rom!"},
    {"ChoiceCancelled", {}, std::nullopt, true, false},
};

class ResolveRomPathTest : public LifecycleTest,
                           public ::testing::WithParamInterface<Resolution> {};

TEST_P(ResolveRomPathTest, TakesTheFirstArgumentOrAsks) {
  const Resolution& row = GetParam();
  const std::string romFile = Place(Bytes(10, 0));
  // Relative names, expanded against the current folder.
  const std::string relative = std::filesystem::relative(romFile).string();
  const std::string dir = std::filesystem::relative(folder.Path()).string();
  const auto stand = [&](const std::string& word) {
    return word == "ROM" ? relative : word == "DIR" ? dir : folder.File(word).string();
  };
  std::vector<std::string> arguments;
  for (const std::string& word : row.arguments) arguments.push_back(stand(word));
  if (row.chosen) dialogs.chosenFiles = {stand(*row.chosen)};

  const std::optional<std::string> path = ResolveRomPath(arguments);
  EXPECT_EQ(path.has_value(), row.resolved);
  if (path) {
    EXPECT_EQ(*path, romFile);
  }
  ASSERT_EQ(dialogs.fileChoices.size(), row.asked ? 1u : 0u);
  if (row.asked) {
    EXPECT_EQ(dialogs.fileChoices[0].defaultExtension, ".rom");
    EXPECT_EQ(dialogs.fileChoices[0].initialName, "");
    EXPECT_EQ(dialogs.fileChoices[0].filter, "Palm OS ROM Files (*.rom)|*.rom");
  }
  EXPECT_EQ(dialogs.messages,
            row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(StartUp, ResolveRomPathTest, ::testing::ValuesIn(resolutions), RowLabel());

TEST_F(LifecycleTest, StartUpOpensTheRomAndReturns) {
  const std::string path = Place(BuildRomFile(StoreWithSystemDatabases()));
  EXPECT_TRUE(StartUpSequence(rom, {std::filesystem::relative(path).string()}));
  EXPECT_EQ(rom.path, path);
  EXPECT_EQ(OutputPath(rom), Output());
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"checksum"});
  EXPECT_OPEN_HEAP_OK(image);
}

TEST_F(LifecycleTest, DotDotAfterALinkedFolderOpensTheFileThatWasTested) {
  // real/sub/x.rom and a good ROM at real/x.rom; in work/, link -> ../real/sub. The system
  // takes "work/link/../x.rom" to real/x.rom; a lexical clean-up would make it work/x.rom,
  // here a file that is no ROM.
  const auto real = folder.Path() / "real";
  const auto work = folder.Path() / "work";
  std::filesystem::create_directories(real / "sub");
  std::filesystem::create_directories(work);
  std::filesystem::create_directory_symlink("../real/sub", work / "link");
  WriteFile(real / "x.rom", BuildRomFile(StoreWithSystemDatabases()));
  WriteFile(work / "x.rom", Pattern(40000, 3));

  StartUpSequence(rom, {(work / "link" / ".." / "x.rom").string()});
  EXPECT_TRUE(std::filesystem::equivalent(rom.path, real / "x.rom")) << rom.path;
  EXPECT_TRUE(
      std::filesystem::equivalent(std::filesystem::path(OutputPath(rom)).parent_path(), real));
  EXPECT_OPEN_HEAP_OK(image);
}

// A start-up that cannot go on says why (nothing after a cancelled choice), writes
// nothing, and leaves ending the run to the front end: this process goes on.
TEST_F(LifecycleTest, CancelledChoiceStopsTheRunAndShowsNothing) {
  EXPECT_FALSE(StartUpSequence(rom, {}));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].rfind("choose file: .rom", 0), 0u) << dialogs.shown[0];
}

TEST_F(LifecycleTest, RefusedRomStopsTheRunWithItsMessageAndWritesNothing) {
  const std::string path = Place(Pattern(40000, 3));
  EXPECT_FALSE(StartUpSequence(rom, {path}));
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{"File is corrupted or not a valid ROM image!"});
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"test.rom"});
}

// A program's surroundings, and a test's inside them: each puts back what was there.
TEST(Surroundings, NestAndPutBackWhatWasThere) {
  ScriptedDialogs program;
  const Surroundings outer(program);
  {
    ScriptedDialogs test;
    const Surroundings inner(test, [] { return fixedClock; });
    EXPECT_EQ(&Dialogs(), &test);
    const LocalClock installed = SetLocalClock({});
    ASSERT_TRUE(installed);
    EXPECT_EQ(PalmTime(installed()), fixedPalmTime);
    SetLocalClock(installed);
  }
  EXPECT_EQ(&Dialogs(), &program);
  const LocalClock system = SetLocalClock({});
  EXPECT_FALSE(system);
}

}  // namespace
}  // namespace corvale::testing
