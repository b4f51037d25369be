// A Palm OS 5 NOR image through the operations every front end calls: opening, the
// listing, import, the removal rule, extraction, undo and saving, each output judged by
// the heap checker and the saved file reopened to the same store.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "databases/description.h"
#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/properties.h"
#include "databases/removal.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/rom_kind.h"
#include "support/database_file_builder.h"
#include "support/fresh_session.h"
#include "support/heap_checker.h"
#include "support/little_endian.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/scripted_dialogs.h"

namespace corvale::testing {
namespace {

class Os5EditTest : public FreshSessionTest {
 protected:
  // Writes the twin and opens it as the front ends do.
  void Open(const Os5RomPlan& plan = Os5TwinPlan()) {
    original = BuildOs5Rom(plan).file;
    ASSERT_FALSE(original.empty());
    path = folder.File("twin.rom").string();
    WriteFile(path, original);
    const OpenReport report = OpenRom(rom, path);
    ASSERT_EQ(report.refusedBy, OpenCheck::Accepted) << report.detail;
    ASSERT_TRUE(image.IsNor());
  }
  Bytes ImageBytes() const {
    const auto bytes = image.Bytes().first(layoutNorSize);
    return {bytes.begin(), bytes.end()};
  }
  std::uint32_t PositionOf(const std::string& name) const {
    for (const ListedDatabase& db : ListedDatabases(image))
      if (db.name == name) return db.position;
    return 0;
  }
  // The image's heap is sound and nothing outside it changed.
  void ExpectSound() const {
    EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(ImageBytes())));
    EXPECT_TRUE(Os5FixedBytesChanged(original, ImageBytes()).empty());
  }

  static constexpr std::uint32_t layoutNorSize = os5::norSize;
  ScriptedDialogs dialogs;
  ScratchFolder folder;
  Bytes original;
  std::string path;
};

TEST_F(Os5EditTest, OpensAndListsAsTheHeadersSay) {
  Open();
  EXPECT_EQ(ReadCardTexts(image).headerVersion, 6u);
  EXPECT_EQ(ReadCardTexts(image).storeName, "ROM Store");
  const CardBuild build = ReadCardBuild(image);
  EXPECT_TRUE(build.present);
  EXPECT_EQ(build.companyId, "Palm");
  EXPECT_EQ(build.hardwareId, "Twn5");
  EXPECT_EQ(build.buildText, "Palm OS 5.2.8 twin");
  const std::vector<ListedDatabase> listed = ListedDatabases(image);
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed[0].name, "Empty");
  EXPECT_EQ(listed[2].name, "Clock");
  EXPECT_EQ(listed[2].type, "appl");
  EXPECT_EQ(listed[2].creator, "clck");
  EXPECT_TRUE(listed[2].resource);
  EXPECT_EQ(listed[2].records, 4u);
  // The slack of zeros counts as free space; the edit form holds it as a free chunk.
  EXPECT_EQ(FreeBytes(image), DecodeFile(original).freeBytes);
  EXPECT_EQ(FreeBytesOnceSaved(image), FreeBytes(image));
  ExpectSound();
  // The DAL and Boot are kept: system databases that hold the boot code.
  EXPECT_EQ(listed[4].protection.reason, Protection::SystemDatabase);
  EXPECT_FALSE(listed[2].protection.Protected());
}

TEST_F(Os5EditTest, RefusesAnotherLayoutNamingWhatDiffers) {
  Os5BuiltRom built = BuildOs5Rom(Os5TwinPlan());
  // Two directory entries out of order.
  const std::uint32_t e = built.layout.directory + os5::directoryEntries;
  const std::uint32_t first = GetLittleEndianOrZero(built.file, e, 4);
  PutLittleEndian(built.file, e, 4, GetLittleEndianOrZero(built.file, e + 4, 4));
  PutLittleEndian(built.file, e + 4, 4, first);
  WriteFile(folder.File("unsorted.rom"), built.file);
  const OpenReport report = OpenRom(rom, folder.File("unsorted.rom").string());
  EXPECT_EQ(report.refusedBy, OpenCheck::NorLayout);
  EXPECT_NE(report.detail.find("not sorted"), std::string::npos) << report.detail;
  EXPECT_FALSE(image.IsNor());

  // The card header in another place: the big ROM cut out of its NOR, and a NOR behind 64 KiB
  // of other bytes. Each is named as a Palm OS 5 header out of its place, not read as a
  // Palm OS 3 or 4 header of a version unknown.
  const Bytes nor = BuildOs5Rom(Os5TwinPlan()).file;
  Bytes behind(nor.size(), 0xFF);
  std::copy(nor.begin(), nor.end() - 0x1'0000, behind.begin() + 0x1'0000);
  const std::vector<std::pair<Bytes, std::string>> elsewhere = {
      {Bytes(nor.begin() + os5::card, nor.end()), "at 0x0, not at 0x20000"},
      {behind, "at 0x30000, not at 0x20000"}};
  for (const auto& [file, where] : elsewhere) {
    WriteFile(folder.File("elsewhere.rom"), file);
    const OpenReport moved = OpenRom(rom, folder.File("elsewhere.rom").string());
    EXPECT_EQ(moved.refusedBy, OpenCheck::NorLayout) << moved.detail;
    EXPECT_NE(moved.detail.find("Palm OS 5 card header (version 6) " + where), std::string::npos)
        << moved.detail;
  }
}

TEST_F(Os5EditTest, ImportsRemovesExtractsUndoesAndSavesToAStoreThatReopensTheSame) {
  Open();
  // A record database with blocks and an empty record, and a resource database.
  DatabaseFile memo;
  memo.name = "Notes";
  memo.creator = "note";
  memo.gap = true;
  memo.gapBytes[0] = memo.gapBytes[1] = 0;
  memo.appInfo = PatternRecord(41, 1);
  memo.sortInfo = PatternRecord(3, 2);
  memo.records = {PatternRecord(10, 3), {}, PatternRecord(701, 4)};
  DatabaseFile app = FileWithRecords(5, {33, 1000, 8}, true, true);
  app.name = "Tool";
  app.type = "appl";
  app.creator = "tOOl";
  app.gapBytes[0] = app.gapBytes[1] = 0;
  std::vector<std::pair<std::string, Bytes>> files = {{"Notes.pdb", memo.Build()},
                                                      {"Tool.prc", app.Build()}};
  const std::filesystem::path real = CORVALE_SHARED_TESTDATA;
  if (std::filesystem::is_directory(real)) {
    for (const char* name : {"ToDoDB.pdb", "BlueBlocks.prc", "DatebookDB.pdb"})
      files.emplace_back(name, ReadFile(real / name));
  }
  rom.history.Start(image, rom.modified);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string file = WriteIn(folder, name, bytes);
    const std::uint32_t free = FreeBytes(image);
    const ImportResult result = ImportDatabase(rom, file);
    ASSERT_EQ(result.outcome, ImportOutcome::Imported) << result.detail;
    EXPECT_EQ(FreeBytes(image), free - result.needed);
    EXPECT_TRUE(rom.modified);
    ExpectSound();
    // Extracted, it is the file it came from, byte for byte (each has its gap of zeros).
    EXPECT_EQ(DatabaseFileBytes(image, result.position), bytes);
    // Described in the store, its blocks and entries read as the file's.
    DatabaseFileReport report;
    const auto fromFile = DescribeDatabaseFile(file, report);
    ASSERT_TRUE(fromFile) << report.detail;
    const DatabaseDescription stored = DescribeDatabaseAt(image, result.position);
    EXPECT_EQ(stored.appInfoSize, fromFile->appInfoSize);
    EXPECT_EQ(stored.sortInfoSize, fromFile->sortInfoSize);
    ASSERT_EQ(stored.entries.size(), fromFile->entries.size());
    for (std::size_t i = 0; i < stored.entries.size(); ++i) {
      EXPECT_EQ(stored.entries[i].size, fromFile->entries[i].size) << i;
      EXPECT_EQ(stored.entries[i].uniqueId, fromFile->entries[i].uniqueId) << i;
      EXPECT_EQ(stored.entries[i].resourceId, fromFile->entries[i].resourceId) << i;
    }
    rom.history.Record(image);
  }
  // A NOR image is no database, whatever its name.
  WriteFile(folder.File("other.bin"), original);
  const ImportResult nor = ImportDatabase(rom, folder.File("other.bin").string());
  EXPECT_EQ(nor.outcome, ImportOutcome::RomImage);
  EXPECT_NE(nor.detail.find("Palm OS 5 NOR image"), std::string::npos) << nor.detail;
  // The same file again is a duplicate, and a refusal changes nothing.
  const Bytes before = ImageBytes();
  EXPECT_EQ(ImportDatabase(rom, folder.File("Tool.prc").string()).outcome,
            ImportOutcome::Duplicate);
  EXPECT_EQ(ImageBytes(), before);

  // An application goes with its overlay; a system database stays.
  dialogs.answers = {Answer::Yes};
  const RemovalResult removed = RemovalRule(rom, static_cast<std::uint16_t>(PositionOf("Clock")));
  ASSERT_EQ(removed.outcome, RemovalOutcome::Removed);
  EXPECT_EQ(removed.removed.size(), 2u);
  EXPECT_EQ(PositionOf("Clock"), 0u);
  EXPECT_EQ(PositionOf("Clock_enUS"), 0u);
  ExpectSound();
  rom.history.Record(image);
  EXPECT_EQ(RemovalRule(rom, static_cast<std::uint16_t>(PositionOf("DAL"))).outcome,
            RemovalOutcome::Refused);
  // The version and attributes change in place, little-endian.
  PropertyChange change;
  change.version = 0x0102;
  const std::uint32_t tool = PositionOf("Tool");
  EXPECT_EQ(SetDatabaseProperties(rom, tool, change).outcome, PropertyOutcome::Changed);
  EXPECT_EQ(ListedDatabases(image)[tool - 1].version, 0x0102);
  const std::uint32_t header = ListedDatabases(image)[tool - 1].headerOffset;
  EXPECT_EQ(GetLittleEndianOrZero(ImageBytes(), header + 0x22, 2), 0x0102u);
  ExpectSound();
  rom.history.Record(image);

  // Saved: the whole NOR, as long as it was, sound, outside the heap as it was, and it
  // opens again to the same store.
  const HeapModel edited = DecodeFile(ImageBytes());
  const std::string out = folder.File("Corvale.ROM").string();
  ASSERT_TRUE(SaveRom(image, out));
  const Bytes saved = ReadFile(out);
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_FILE_HEAP_OK(saved);
  EXPECT_TRUE(Os5FixedBytesChanged(original, saved).empty());
  EXPECT_EQ(GetLittleEndianOrZero(saved, os5::card + os5::cardChecksum, 4), 0u);
  EXPECT_EQ(GetLittleEndianOrZero(saved, os5::store + os5::storeCreated, 4), fixedPalmTime);
  EXPECT_SAME_HEAP(edited, DecodeFile(saved));
  Rom reopened;
  ASSERT_EQ(OpenRom(reopened, out).refusedBy, OpenCheck::Accepted);
  EXPECT_EQ(ListedDatabases(reopened.image), ListedDatabases(image));

  // Undo goes back through every edit to the image as opened.
  while (rom.history.Undo(image, rom.modified)) {
  }
  EXPECT_FALSE(rom.modified);
  EXPECT_EQ(ListedDatabases(image).size(), 7u);
  EXPECT_SAME_HEAP(DecodeFile(original), DecodeFile(ImageBytes()));
}

TEST_F(Os5EditTest, AnImportThatNoFreeChunkHoldsIsRefusedWithTheRoomThereIs) {
  Os5RomPlan plan = Os5TwinPlan();
  plan.gaps = {{Os5GapPlan::Kind::Slack, 512, 0, -1}, {Os5GapPlan::Kind::Slack, {}, 0x4E, 2}};
  Open(plan);
  DatabaseFile big = FileWithRecords(2, {600}, false, true);
  const std::string file = WriteIn(folder, "Big.pdb", big.Build());
  const Bytes before = ImageBytes();
  const ImportResult result = ImportDatabase(rom, file);
  EXPECT_EQ(result.outcome, ImportOutcome::NoRoom);
  EXPECT_EQ(result.free, 512u);
  EXPECT_NE(result.detail.find("more than the 512 free"), std::string::npos) << result.detail;
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_FALSE(rom.modified);
}

// The saving property on a NOR image, through the operations the front ends call: after a
// run of imports and removals drawn from a fixed seed, the image saves to a file that the
// heap checker finds sound and that opens again to the same store.
TEST_F(Os5EditTest, AfterAnyEditsItSavesToAFileThatOpensToTheSameStore) {
  Open();
  std::mt19937 engine(20270102);
  const auto draw = [&engine](std::uint32_t below) {
    return static_cast<std::uint32_t>(engine() % below);
  };
  dialogs.unscriptedAnswer = Answer::Yes;
  std::uint32_t serial = 0;
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    const std::uint32_t count = DatabaseCount(image);
    if (draw(3) != 0 || count < 4) {
      DatabaseFile file =
          FileWithRecords(draw(6), {1 + draw(900), draw(40)}, draw(2) == 0, draw(2) == 0);
      file.name = "Step " + std::to_string(++serial);
      file.creator = std::string("c") + static_cast<char>('a' + draw(26)) + "zz";
      if (draw(2) == 0) file.appInfo = PatternRecord(1 + draw(60), serial);
      const std::string written = WriteIn(folder, file.name + ".pdb", file.Build());
      ASSERT_EQ(ImportDatabase(rom, written).outcome, ImportOutcome::Imported);
    } else {
      const auto position = static_cast<std::uint16_t>(1 + draw(count));
      const RemovalResult result = RemovalRule(rom, position);
      ASSERT_NE(result.outcome, RemovalOutcome::NotListed);
    }
    ASSERT_TRUE(HeapIsSound(VerifyOs5Nor(ImageBytes())));
  }
  const std::string out = folder.File("Corvale.ROM").string();
  ASSERT_TRUE(SaveRom(image, out));
  const Bytes saved = ReadFile(out);
  EXPECT_FILE_HEAP_OK(saved);
  EXPECT_TRUE(Os5FixedBytesChanged(original, saved).empty());
  Rom reopened;
  ASSERT_EQ(OpenRom(reopened, out).refusedBy, OpenCheck::Accepted);
  const auto bytes = reopened.image.Bytes().first(layoutNorSize);
  EXPECT_SAME_HEAP(DecodeFile(ImageBytes()), DecodeFile(Bytes(bytes.begin(), bytes.end())));
}

}  // namespace
}  // namespace corvale::testing
