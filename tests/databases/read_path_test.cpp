// The one read path of every format (the header fields, the description and the
// extraction) against the heap checker's own decoding of the same image: every database
// that the decoder finds is the one the listing, `show` and the extracted file say, in a
// Palm OS 3/4 store of each placement and byte order and in a Palm OS 5 NOR twin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "databases/description.h"
#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "edit_fixture.h"
#include "lifecycle/open_rom.h"
#include "rom/database_header.h"
#include "rom/directory.h"
#include "rom/rom_kind.h"
#include "support/database_file_builder.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {
namespace {

// The decoder's model of a database file, as a store that keeps `gap` record-list gap
// bytes would hold it.
DatabaseModel ModelOfFile(const Bytes& file, std::uint32_t gap) {
  DatabaseModel db;
  db.present = true;
  db.header.assign(file.begin(), file.begin() + 76);
  std::fill(db.header.begin() + 52, db.header.begin() + 60, std::uint8_t{0});
  for (std::uint32_t i = 0; i < 32 && file[i] != 0; ++i)
    db.name.push_back(static_cast<char>(file[i]));
  db.typeCreator.assign(reinterpret_cast<const char*>(file.data() + 60), 8);
  db.resource = (file[33] & 1) != 0;
  const std::uint32_t entrySize = db.resource ? 10 : 8;
  const std::uint32_t location = db.resource ? 6 : 0;
  const std::uint32_t count = Get16(file, 76);
  const std::uint32_t listEnd = 78 + entrySize * count;
  // Every block and record runs up to the next one's offset, the last to the file's end.
  std::vector<std::uint32_t> starts = {Get32(file, 52), Get32(file, 56)};
  for (std::uint32_t i = 0; i < count; ++i)
    starts.push_back(Get32(file, 78 + entrySize * i + location));
  const auto data = [&](std::size_t k) {
    auto end = static_cast<std::uint32_t>(file.size());
    for (std::size_t j = k + 1; j < starts.size(); ++j)
      if (starts[j] != 0) {
        end = starts[j];
        break;
      }
    return Bytes(file.begin() + starts[k], file.begin() + end);
  };
  if (starts[0] != 0) db.appInfo = {true, data(0)};
  if (starts[1] != 0) db.sortInfo = {true, data(1)};
  for (std::uint32_t i = 0; i < count; ++i) {
    RecordModel record;
    const std::uint32_t entry = 78 + entrySize * i;
    for (std::uint32_t b = 0; b < entrySize; ++b)
      if (b < location || b >= location + 4) record.entry.push_back(file[entry + b]);
    record.data = data(2 + i);
    // An entry without a chunk comes out as an empty record; an empty record goes in as
    // an entry without one.
    record.hasChunk = !record.data.empty();
    db.records.push_back(record);
  }
  db.gap.assign(file.begin() + listEnd, file.begin() + listEnd + gap);
  return db;
}

// Every database of `image` read by the shared path is the decoder's `model` of it.
void ExpectTheDecodersDatabases(const RomImage& image, const HeapModel& model) {
  const std::vector<ListedDatabase> listed = ListedDatabases(image);
  ASSERT_EQ(listed.size(), model.databases.size());
  for (std::uint32_t k = 0; k < listed.size(); ++k) {
    const DatabaseModel& expected = model.databases[k];
    SCOPED_TRACE(expected.name);
    const std::uint32_t position = k + 1;
    const Bytes file = DatabaseFileBytes(image, position);
    ASSERT_GE(file.size(), 78u);
    DatabaseModel extracted = ModelOfFile(file, RecordListGap(image));
    // The decoder tells an empty record from an entry without a chunk; a file cannot.
    for (std::size_t i = 0; i < expected.records.size() && i < extracted.records.size(); ++i)
      if (expected.records[i].data.empty())
        extracted.records[i].hasChunk = expected.records[i].hasChunk;
    EXPECT_EQ(extracted, expected);

    // The header's fields are the file's, and the listing's, the description's and the
    // header's reading are one.
    const DatabaseHeader& header = listed[k];
    EXPECT_EQ(header, DatabaseHeaderAt(image, position));
    EXPECT_EQ(static_cast<const DatabaseHeader&>(DescribeDatabaseAt(image, position)), header);
    EXPECT_EQ(header.name, expected.name);
    EXPECT_EQ(header.type + header.creator, expected.typeCreator);
    EXPECT_EQ(header.resource, expected.resource);
    EXPECT_EQ(header.attributes, Get16(expected.header, 32));
    EXPECT_EQ(header.version, Get16(expected.header, 34));
    EXPECT_EQ(header.created, Get32(expected.header, 36));
    EXPECT_EQ(header.modified, Get32(expected.header, 40));
    EXPECT_EQ(header.backedUp, Get32(expected.header, 44));
    EXPECT_EQ(header.modificationNumber, Get32(expected.header, 48));
    EXPECT_EQ(header.uniqueIdSeed, Get32(expected.header, 68));
    EXPECT_EQ(header.records, expected.records.size());
    EXPECT_EQ(header.appInfoSize, expected.appInfo.data.size());
    EXPECT_EQ(header.sortInfoSize, expected.sortInfo.data.size());
    EXPECT_EQ(header.headerOffset, DatabaseHeaderOffset(image, position));
    const DatabaseDescription described = DescribeDatabaseAt(image, position);
    ASSERT_EQ(described.entries.size(), expected.records.size());
    for (std::size_t i = 0; i < expected.records.size(); ++i)
      EXPECT_EQ(described.entries[i].size, expected.records[i].data.size()) << i;
  }
}

// Imports the real files, where the folder is there, and a record database with both
// blocks and an empty record.
void ImportSome(Rom& rom, const ScratchFolder& folder) {
  DatabaseFile blocks = FileWithRecords(3, {5, 0, 8}, false, true);
  blocks.name = "Blocks";
  blocks.appInfo = PatternRecord(33, 1);
  blocks.sortInfo = PatternRecord(3, 2);
  std::vector<std::string> paths = {WriteIn(folder, "Blocks.pdb", blocks.Build())};
  const std::filesystem::path shared = CORVALE_SHARED_TESTDATA;
  if (std::filesystem::is_directory(shared)) {
    for (const char* name : {"BlueBlocks.prc", "OnBoardHeaderV40.pdb", "ToDoDB.pdb",
                             "ExpenseDB.pdb", "AddressDB-Palm_V-FR.pdb"})
      paths.push_back((shared / name).string());
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const ImportResult imported = ImportDatabase(rom, path);
    ASSERT_EQ(imported.outcome, ImportOutcome::Imported) << imported.detail;
  }
}

using ReadPath = PlacementAndFormat;

TEST_P(ReadPath, EveryDatabaseIsTheDecodersOne) {
  Load(StorePlan(Which()));
  ExpectTheDecodersDatabases(image, DecodeOpenImage(image));
  ImportSome(rom, folder);
  ExpectTheDecodersDatabases(image, DecodeOpenImage(image));
}

INSTANTIATE_TEST_SUITE_P(Listing, ReadPath, EveryPlacementAndFormat(), PlacementAndFormatName);

TEST_F(EditTest, EveryDatabaseOfANorImageIsTheDecodersOne) {
  const Bytes original = BuildOs5Rom(Os5TwinPlan()).file;
  ASSERT_FALSE(original.empty());
  const OpenReport report = OpenRom(rom, WriteIn(folder, "twin.rom", original));
  ASSERT_EQ(report.refusedBy, OpenCheck::Accepted) << report.detail;
  ASSERT_TRUE(image.IsNor());
  const auto nor = [&] { return image.Bytes().first(original.size()); };
  ExpectTheDecodersDatabases(image, DecodeOs5Nor(nor()));
  ImportSome(rom, folder);
  ExpectTheDecodersDatabases(image, DecodeOs5Nor(nor()));
  EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(nor())));
}

}  // namespace
}  // namespace corvale::testing
