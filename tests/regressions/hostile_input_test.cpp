// Every input that a fuzz target found troublesome is kept here and run again through
// the same entry points on every test run, with the sanitizers in the sanitizer build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/hostile_input.h"

namespace corvale::testing {
namespace {

std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> Inputs(const char* kind) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(CORVALE_REGRESSIONS) / kind)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") {
      paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(HostileInput, RomFilesFoundByFuzzingRunCleanly) {
  for (const auto& path : Inputs("rom")) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = Contents(path);
    ExerciseRomFile(bytes);
  }
}

TEST(HostileInput, DatabaseFilesFoundByFuzzingRunCleanly) {
  for (const auto& path : Inputs("database")) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = Contents(path);
    ExerciseDatabaseFile(bytes);
  }
}

}  // namespace
}  // namespace corvale::testing
