// The real files of ../shared/testdata, imported through the import every front end calls
// and extracted again, come back as the files they were, byte for byte, in every layout:
// each placement of a Palm OS 3/4 store in both byte orders, and a Palm OS 5 NOR twin, and
// again from the ROM saved and opened once more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "databases/extract.h"
#include "databases/import.h"
#include "edit_fixture.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "support/database_file_builder.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {
namespace {

const std::filesystem::path shared = CORVALE_SHARED_TESTDATA;

std::vector<std::pair<std::string, Bytes>> RealFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const char* name :
       {"BlueBlocks.prc", "OnBoard.prc", "OnBoardHeaderV40.pdb", "MemoDB.pdb", "ToDoDB.pdb",
        "DatebookDB.pdb", "ExpenseDB.pdb", "AddressDB-Palm_V-FR.pdb"})
    files.emplace_back(name, ReadFile(shared / name));
  return files;
}

// The file as an extraction writes it: as it is when its record list ends in the 2-byte
// gap that Palm programs write; else with that gap, of zeros, put in and every offset
// behind it 2 further. No store keeps whether a file had the gap: a Palm OS 3/4 header
// ends in those 2 bytes whatever the file held, and a NOR header has none.
Bytes WithGap(const Bytes& file) {
  const bool resource = (file[33] & 1) != 0;
  const std::uint32_t entrySize = resource ? 10 : 8;
  const std::uint32_t location = resource ? 6 : 0;
  const std::uint32_t count = Get16(file, 76);
  const std::uint32_t listEnd = 78 + entrySize * count;
  std::vector<std::uint32_t> fields = {52, 56};
  for (std::uint32_t i = 0; i < count; ++i) fields.push_back(78 + entrySize * i + location);
  auto first = static_cast<std::uint32_t>(file.size());
  for (const std::uint32_t field : fields)
    if (Get32(file, field) != 0) first = std::min(first, Get32(file, field));
  if (first == listEnd + 2) return file;
  Bytes gapped = file;
  for (const std::uint32_t field : fields)
    if (Get32(file, field) != 0) Put32(gapped, field, Get32(file, field) + 2);
  gapped.insert(gapped.begin() + listEnd, 2, 0);
  return gapped;
}

// Imports every real file into the open ROM and extracts each again into `folder`; then
// saves the ROM, opens the saved file and extracts each from it once more.
void ExpectEveryFileBack(Rom& rom, const ScratchFolder& folder) {
  std::vector<std::pair<std::uint32_t, Bytes>> imported;
  for (const auto& [name, bytes] : RealFiles()) {
    SCOPED_TRACE(name);
    const ImportResult result = ImportDatabase(rom, WriteIn(folder, name, bytes));
    ASSERT_EQ(result.outcome, ImportOutcome::Imported) << result.detail;
    const std::string out = folder.File("out-" + name).string();
    ASSERT_EQ(ExtractDatabase(rom.image, result.position, out, false), ExtractOutcome::Written);
    const Bytes extracted = ReadFile(out);
    EXPECT_EQ(extracted, WithGap(bytes));
    if (name == "OnBoardHeaderV40.pdb") {
      EXPECT_EQ(extracted.size(), bytes.size() + 2);
    } else {
      EXPECT_EQ(extracted, bytes);
    }
    // Later imports move it in the directory.
    for (auto& [position, file] : imported)
      if (position >= result.position) ++position;
    imported.emplace_back(result.position, WithGap(bytes));
  }
  const std::string saved = folder.File("Corvale.ROM").string();
  ASSERT_TRUE(SaveRom(rom.image, saved));
  Rom reopened;
  const OpenReport report = OpenRom(reopened, saved, testFormats);
  ASSERT_EQ(report.refusedBy, OpenCheck::Accepted) << report.detail;
  for (const auto& [position, file] : imported) {
    SCOPED_TRACE(position);
    EXPECT_EQ(DatabaseFileBytes(reopened.image, position), file);
  }
}

using RealFileExtract = PlacementAndFormat;

TEST_P(RealFileExtract, EveryFileComesBackAsItWas) {
  if (!std::filesystem::is_directory(shared)) GTEST_SKIP() << "no shared test data at " << shared;
  Load(StorePlan(Which()));
  ExpectEveryFileBack(rom, folder);
  EXPECT_OPEN_HEAP_OK(image);
}

INSTANTIATE_TEST_SUITE_P(Extract, RealFileExtract, EveryPlacementAndFormat(),
                         PlacementAndFormatName);

TEST_F(EditTest, EveryRealFileComesBackAsItWasFromANorImage) {
  if (!std::filesystem::is_directory(shared)) GTEST_SKIP() << "no shared test data at " << shared;
  Os5RomPlan twin = Os5TwinPlan();
  std::erase_if(twin.databases, [](const DatabasePlan& db) { return db.name == "MemoDB"; });
  const Bytes original = BuildOs5Rom(twin).file;
  ASSERT_FALSE(original.empty());
  const std::string path = WriteIn(folder, "twin.rom", original);
  const OpenReport report = OpenRom(rom, path);
  ASSERT_EQ(report.refusedBy, OpenCheck::Accepted) << report.detail;
  ASSERT_TRUE(image.IsNor());
  ExpectEveryFileBack(rom, folder);
  const std::span<const std::uint8_t> nor = image.Bytes().first(original.size());
  EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(nor)));
  EXPECT_TRUE(Os5FixedBytesChanged(original, nor).empty());
}

}  // namespace
}  // namespace corvale::testing
