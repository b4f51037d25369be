// Every input that a fuzz target found troublesome is kept here and run again through
// the same exercise on every test run, with the sanitizers in the sanitizer build. The
// seed corpus runs too, so that the exercises themselves are known to pass on sound input.
#include "support/hostile_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/byte_swap.h"
#include "support/os5_exercise.h"
#include "support/rom_builder.h"

namespace corvale::testing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const fs::path& folder) {
  std::vector<fs::path> paths;
  if (!fs::is_directory(folder)) return paths;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct Target {
  const char* name;         // the fuzz target's folder in fuzz/corpus
  const char* regressions;  // its folder in tests/regressions
  std::function<std::string(std::span<const std::uint8_t>)> exercise;
  const char* label = name;
};

// The ROM files again in the byte-swapped test layout, each swapped as it is read; the
// database files imported into a ROM of that layout.
std::string ExerciseSwappedRomFile(std::span<const std::uint8_t> bytes) {
  return ExerciseRomFile(bytes, byteSwappedTestFormat);
}
std::string ExerciseDatabaseFileInSwappedRom(std::span<const std::uint8_t> bytes) {
  return ExerciseDatabaseFile(bytes, byteSwappedTestFormat);
}
std::string ExerciseEditsOfSwappedRoms(std::span<const std::uint8_t> bytes) {
  return ExerciseEdits(bytes, byteSwappedTestFormat);
}

class HostileInput : public ::testing::TestWithParam<Target> {};

TEST_P(HostileInput, FoundInputsAndSeedsRunCleanly) {
  std::vector<fs::path> inputs = Inputs(fs::path(CORVALE_REGRESSIONS) / GetParam().regressions);
  const std::vector<fs::path> seeds = Inputs(fs::path(CORVALE_FUZZ_CORPUS) / GetParam().name);
  EXPECT_FALSE(seeds.empty()) << "no seeds in " << CORVALE_FUZZ_CORPUS;
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(path.string());
    const Bytes bytes = ReadFile(path);
    EXPECT_EQ(GetParam().exercise(bytes), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fuzzed, HostileInput,
    ::testing::Values(
        Target{"rom_file", "rom",
               [](std::span<const std::uint8_t> bytes) { return ExerciseRomFile(bytes); }},
        Target{"rom_file", "rom", ExerciseSwappedRomFile, "rom_file_ByteSwapped"},
        Target{"database_file", "database",
               [](std::span<const std::uint8_t> bytes) { return ExerciseDatabaseFile(bytes); }},
        Target{"database_file", "database", ExerciseDatabaseFileInSwappedRom,
               "database_file_ByteSwapped"},
        Target{"edit_sequence", "edits",
               [](std::span<const std::uint8_t> bytes) { return ExerciseEdits(bytes); }},
        Target{"edit_sequence", "edits", ExerciseEditsOfSwappedRoms, "edit_sequence_ByteSwapped"},
        Target{"os5_edits", "os5_edits", ExerciseOs5Edits}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace corvale::testing
