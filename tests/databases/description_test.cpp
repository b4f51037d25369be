/*
 * Checks that a database is described alike whether it is read from its file or from the ROM image
 * after import. Each file is described first, then imported, and the description taken at the
 * position the import reports is compared field by field by ExpectSame. The first test also sets
 * header and entry fields to known values, so that two descriptions wrong in the same way would
 * not pass. The second repeats the comparison on real files, gathering them in one image.
 */
#include "databases/description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "databases/import.h"
#include "edit_fixture.h"
#include "rom/directory.h"

namespace corvale::testing {
namespace {

using DescriptionTest = EditTest;

// Compares entry by entry, so the order of records or resources has to survive the import as well.
void ExpectSame(const DatabaseDescription& a, const DatabaseDescription& b) {
  EXPECT_EQ(a.name, b.name);
  // Type and creator are joined, so one check shows both when either differs.
  EXPECT_EQ(a.type + a.creator, b.type + b.creator);
  EXPECT_EQ(a.resource, b.resource);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.created, b.created);
  EXPECT_EQ(a.modified, b.modified);
  EXPECT_EQ(a.backedUp, b.backedUp);
  EXPECT_EQ(a.modificationNumber, b.modificationNumber);
  EXPECT_EQ(a.uniqueIdSeed, b.uniqueIdSeed);
  EXPECT_EQ(a.appInfoSize, b.appInfoSize);
  EXPECT_EQ(a.sortInfoSize, b.sortInfoSize);
  // Stops here when the counts differ, since the loop indexes both lists by the first one's size.
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.entries[i].resourceType, b.entries[i].resourceType);
    EXPECT_EQ(a.entries[i].resourceId, b.entries[i].resourceId);
    EXPECT_EQ(a.entries[i].recordAttributes, b.entries[i].recordAttributes);
    EXPECT_EQ(a.entries[i].category, b.entries[i].category);
    EXPECT_EQ(a.entries[i].uniqueId, b.entries[i].uniqueId);
    EXPECT_EQ(a.entries[i].size, b.entries[i].size);
  }
}

// A file described before its import reads as the database described once imported, and
// the fields are those the file holds.
TEST_F(DescriptionTest, AFileAndItsImportReadAlike) {
  DatabaseFile records;
  records.name = "Records";
  records.creator = "rec1";
  records.appInfo = PatternRecord(31, 7);
  // The empty record in the middle shares its offset with the record behind it, and must still
  // come out as an entry of size 0.
  records.records = {PatternRecord(12, 1), {}, PatternRecord(300, 2)};
  Bytes built = records.Build();
  Put16(built, 32, 0x0008);  // backup
  Put16(built, 34, 9);       // version
  Put32(built, 48, 77);      // modification number
  Put32(built, 68, 0x1234);  // unique-ID seed
  // An entry of a record database is four bytes of offset, one of attributes and category, and
  // three of unique ID; the + 4 steps over the offset.
  const std::uint32_t entry = records.OffsetField(2) + 4;
  built[entry] = 0x93;  // deleted, secret, category 3
  // Sets the lower two of the three unique-ID bytes. The upper one, at entry + 1, keeps what Build
  // wrote, which is why the check further down masks with 0xFFFF.
  Put16(built, entry + 2, 0xBEEF);
  DatabaseFile resources = FileWithRecords(3, {5, 0, 70}, true, true);
  resources.name = "Resources";
  resources.type = "appl";
  resources.creator = "res1";
  const std::string recordsPath = WriteIn(folder, "records.pdb", built);
  const std::string resourcesPath = WriteIn(folder, "resources.prc", resources.Build());

  Load(StorePlan(Placement::DirectoryAbove));
  DatabaseFileReport report;
  const auto fromRecords = DescribeDatabaseFile(recordsPath, report);
  ASSERT_TRUE(fromRecords) << report.detail;
  EXPECT_EQ(fromRecords->version, 9);
  EXPECT_EQ(fromRecords->attributes, 0x0008);
  EXPECT_EQ(fromRecords->modificationNumber, 77u);
  EXPECT_EQ(fromRecords->uniqueIdSeed, 0x1234u);
  EXPECT_EQ(fromRecords->appInfoSize, 31u);
  ASSERT_EQ(fromRecords->entries.size(), 3u);
  EXPECT_EQ(fromRecords->entries[1].size, 0u);
  // 0x93 is split into its halves: the upper, 0x90, holds the flags, and the lower, 3, is the
  // category.
  EXPECT_EQ(fromRecords->entries[2].recordAttributes, 0x90);
  EXPECT_EQ(fromRecords->entries[2].category, 3);
  EXPECT_EQ(fromRecords->entries[2].uniqueId & 0xFFFF, 0xBEEFu);
  EXPECT_EQ(RecordAttributeText(0x90), "deleted, secret");
  const auto fromResources = DescribeDatabaseFile(resourcesPath, report);
  ASSERT_TRUE(fromResources) << report.detail;
  EXPECT_TRUE(fromResources->resource);
  EXPECT_EQ(fromResources->entries.at(2).size, 70u);

  // Both files go into the same image one after the other, so the second import works on a store
  // the first has changed.
  for (const auto& [path, described] :
       {std::pair{recordsPath, *fromRecords}, std::pair{resourcesPath, *fromResources}}) {
    SCOPED_TRACE(path);
    const ImportResult imported = ImportDatabase(rom, path);
    ASSERT_EQ(imported.outcome, ImportOutcome::Imported) << imported.detail;
    ExpectSame(DescribeDatabaseAt(image, imported.position), described);
  }
  EXPECT_TRUE(dialogs.messages.empty());

  // A file the reader refuses is described as the import would refuse it.
  built.resize(80);
  // At 80 bytes the header is whole, but just two bytes remain of a list that needs 3 * 8 = 24.
  const auto cut = DescribeDatabaseFile(WriteIn(folder, "cut.pdb", built), report);
  EXPECT_FALSE(cut);
  EXPECT_EQ(report.refusedBy, FileCheck::ShorterThanList);
}

// The real files that Palm programs wrote read alike from the file and from the store.
TEST_F(DescriptionTest, RealFilesReadAlikeOnceImported) {
  const std::filesystem::path shared = CORVALE_SHARED_TESTDATA;
  if (!std::filesystem::is_directory(shared)) GTEST_SKIP() << "no folder " << shared;
  // The directory lies on the other side here than in the test above, so the two tests cover both
  // placements.
  RomPlan plan = StorePlan(Placement::DirectoryBelow);
  plan.romSize = 2097152;
  Load(plan);
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    SCOPED_TRACE(entry.path().filename().string());
    DatabaseFileReport report;
    const auto described = DescribeDatabaseFile(entry.path().string(), report);
    if (!described) continue;  // refused files are the reader's tests'
    const ImportResult imported = ImportDatabase(rom, entry.path().string());
    // A file that is not imported has no position to describe, so it is passed over.
    if (imported.outcome != ImportOutcome::Imported) continue;
    ExpectSame(DescribeDatabaseAt(image, imported.position), *described);
  }
}

}  // namespace
}  // namespace corvale::testing
