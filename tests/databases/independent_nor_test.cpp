// What a Palm OS 5 handheld would see of the edits, judged by the independent NOR decoder
// (support/independent_nor_decoder.h), which shares no code with the program, the builder
// or the heap checker. On NOR twins, through the operations the front ends call: a
// database in the middle removed, the eight real files imported, an application removed
// with its overlays, another database removed and imported again, an undo; after every
// step the image is saved, decoded and opened again. Every rule of the layout holds, every
// database decodes to the file it came from (the ROM's own to what they were) and to the
// file the program's extraction writes, the boot references designate what they did, and
// nothing outside the heap changed but the fields an edit keeps right.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/chunks.h"
#include "support/database_file_builder.h"
#include "support/demo_rom.h"
#include "support/fresh_session.h"
#include "support/independent_nor_decoder.h"
#include "support/little_endian.h"
#include "support/os5_rom_builder.h"
#include "support/scripted_dialogs.h"
#include "support/store_variants.h"

namespace corvale::testing {
namespace {

namespace nor = independent;

constexpr const char* realFiles[] = {"AddressDB-Palm_V-FR.pdb", "BlueBlocks.prc", "DatebookDB.pdb",
                                     "ExpenseDB.pdb",           "MemoDB.pdb",     "OnBoard.prc",
                                     "OnBoardHeaderV40.pdb",    "ToDoDB.pdb"};

// The name a database file gives its database.
std::string NameInFile(const std::filesystem::path& file) {
  const Bytes bytes = ReadFile(file);
  std::string name;
  for (std::size_t i = 0; i < 32 && i < bytes.size() && bytes[i] != 0; ++i)
    name.push_back(static_cast<char>(bytes[i]));
  return name;
}

// The builder's NOR twins (a twin of the real image's store, its chunks scattered among
// free chunks and slack, a store of the 3/4 layout's make), and two of another pad and
// fill. The twin whose heap is nearly full cannot take the real files.
std::vector<Os5StoreVariant> Twins() {
  std::vector<Os5StoreVariant> twins;
  for (const Os5StoreVariant& variant : Os5StoreVariants())
    if (std::string(variant.name) != "NorLittleRoom") twins.push_back(variant);
  Os5RomPlan padZero = Os5TwinPlan();
  padZero.databasePad = 0;
  for (Os5GapPlan& gap : padZero.gaps) gap.fill = 0xFF;
  twins.push_back({"NorPadZeroSlackFF", padZero});
  twins.push_back({"NorDemoStore", NorTwinOf(DemoRomPlan())});
  return twins;
}

class IndependentNorTest : public FreshSessionTest {
 protected:
  void Open(const Os5RomPlan& plan) {
    original = BuildOs5Rom(plan).file;
    ASSERT_FALSE(original.empty());
    const std::string path = folder.File("twin.rom").string();
    WriteFile(path, original);
    ASSERT_EQ(OpenRom(rom, path).refusedBy, OpenCheck::Accepted);
    const nor::NorDecoding decoded = nor::DecodeNor(original);
    expected.clear();
    ASSERT_TRUE(decoded.faults.empty()) << "the twin itself: " << decoded.faults.front();
    for (const nor::NorDatabase& db : decoded.databases) expected[db.name] = db.file;
    bootTargets = decoded.bootTargets;
    rom.history.Start(image, rom.modified);
  }

  // Saves the image, decodes the file and opens it again.
  void Judge(const std::string& step) {
    SCOPED_TRACE(step);
    const std::string out = folder.File(step + ".rom").string();
    ASSERT_TRUE(SaveRom(image, out));
    const Bytes saved = ReadFile(out);
    const nor::NorDecoding decoded = nor::DecodeNor(saved, {.slackIsFault = true});
    for (const std::string& fault : decoded.faults) ADD_FAILURE() << fault;
    for (const std::string& change : nor::FixedBytesChanged(original, saved))
      ADD_FAILURE() << "outside the heap: " << change;
    EXPECT_EQ(decoded.bootTargets, bootTargets);
    // The free space the window and info show is the free chunks, headers included.
    EXPECT_EQ(FreeBytes(image), decoded.freeBytes);
    std::map<std::string, nor::FileBytes> found;
    for (const nor::NorDatabase& db : decoded.databases) found[db.name] = db.file;
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [name, file] : expected) {
      const auto it = found.find(name);
      if (it == found.end())
        ADD_FAILURE() << name << " is missing";
      else
        EXPECT_TRUE(it->second == file) << name << " decodes to another file";
    }
    // The program's extraction writes each database as the decoder reads it.
    for (const ListedDatabase& db : ListedDatabases(image)) {
      const auto it = found.find(db.name);
      EXPECT_TRUE(it != found.end() && it->second == DatabaseFileBytes(image, db.position))
          << db.name << " extracts to another file than it decodes to";
    }
    Rom reopened;
    ASSERT_EQ(OpenRom(reopened, out).refusedBy, OpenCheck::Accepted);
    EXPECT_EQ(ListedDatabases(reopened.image), ListedDatabases(image));
  }

  std::uint16_t PositionOf(const std::string& name) const {
    for (const ListedDatabase& db : ListedDatabases(image))
      if (db.name == name) return static_cast<std::uint16_t>(db.position);
    return 0;
  }
  // The database nearest the middle of the directory that the removal rule lets go and
  // that has no overlay.
  std::string MiddleDatabase() const {
    const std::vector<ListedDatabase> listed = ListedDatabases(image);
    std::string best;
    std::size_t distance = listed.size();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const ListedDatabase& db = listed[i];
      bool overlaid = false;
      for (const ListedDatabase& other : listed)
        overlaid = overlaid || (other.type == "ovly" && other.name.starts_with(db.name + "_"));
      if (db.protection.Protected() || db.type == "ovly" || overlaid) continue;
      const std::size_t d = i > listed.size() / 2 ? i - listed.size() / 2 : listed.size() / 2 - i;
      if (d < distance) {
        distance = d;
        best = db.name;
      }
    }
    return best;
  }
  // The first application that has an overlay.
  std::string OverlaidApplication() const {
    const std::vector<ListedDatabase> listed = ListedDatabases(image);
    for (const ListedDatabase& db : listed)
      for (const ListedDatabase& other : listed)
        if (db.type == "appl" && !db.protection.Protected() && other.type == "ovly" &&
            other.creator == db.creator && other.name.starts_with(db.name + "_"))
          return db.name;
    return {};
  }
  void Import(const std::filesystem::path& file) {
    const ImportResult result = ImportDatabase(rom, file.string());
    ASSERT_EQ(result.outcome, ImportOutcome::Imported) << file << ": " << result.detail;
    const Bytes bytes = ReadFile(file);
    const nor::FileBytes rewritten = nor::RewrittenPalmFile(bytes);
    // The decoder writes the 2-byte gap after the entries, as Palm programs do; only
    // OnBoardHeaderV40.pdb was written without one.
    if (file.filename() != "OnBoardHeaderV40.pdb") {
      EXPECT_TRUE(rewritten == bytes) << file;
    }
    expected[DatabaseHeaderAt(image, result.position).name] = rewritten;
    rom.history.Record(image);
  }
  // Removes the database named, and its overlays, which the question offers.
  void Remove(const std::string& name) {
    dialogs.answers = {Answer::Yes};
    const RemovalResult result = RemovalRule(rom, PositionOf(name));
    ASSERT_EQ(result.outcome, RemovalOutcome::Removed) << name << ": " << result.detail;
    for (const RemovedDatabase& gone : result.removed) expected.erase(gone.name);
    dialogs.answers.clear();
    rom.history.Record(image);
  }

  ScriptedDialogs dialogs;
  ScratchFolder folder;
  Bytes original;
  std::map<std::string, nor::FileBytes> expected;
  std::map<std::string, std::string> bootTargets;
};

TEST_F(IndependentNorTest, EveryEditOfTheRealFilesKeepsEveryRuleOfTheLayout) {
  const std::filesystem::path real = CORVALE_SHARED_TESTDATA;
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real database files in " << real;
  for (const Os5StoreVariant& twin : Twins()) {
    SCOPED_TRACE(twin.name);
    Open(twin.plan);
    ASSERT_FALSE(HasFatalFailure());
    // A database in the middle goes first, so that the real files of its name come in.
    const std::string middle = MiddleDatabase();
    ASSERT_FALSE(middle.empty());
    Remove(middle);
    Judge("removed " + middle);
    for (const char* name : realFiles) {
      if (expected.contains(NameInFile(real / name))) continue;
      Import(real / name);
      ASSERT_FALSE(HasFatalFailure());
    }
    // Three of one type and creator, MemoDB's, that the name alone sorts: one with both
    // blocks and an empty record.
    for (const char* name : {"memo archive", "Memo Zeta", "MEMO middle"}) {
      DatabaseFile file;
      file.name = name;
      file.creator = "memo";
      file.gap = true;
      file.gapBytes[0] = file.gapBytes[1] = 0;
      file.appInfo = PatternRecord(13, 1);
      file.sortInfo = PatternRecord(6, 2);
      file.records = {PatternRecord(21, 3), {}, PatternRecord(300, 4)};
      Import(WriteIn(folder, std::string(name) + ".pdb", file.Build()));
      ASSERT_FALSE(HasFatalFailure());
    }
    Judge("imported the real files");
    const std::string application = OverlaidApplication();
    ASSERT_FALSE(application.empty());
    const std::size_t before = expected.size();
    Remove(application);
    EXPECT_LT(expected.size(), before - 1) << application << " went without its overlays";
    Judge("removed " + application + " and its overlays");
    Remove("DatebookDB");
    Judge("removed DatebookDB");
    const std::map<std::string, nor::FileBytes> withoutDatebook = expected;
    Import(real / "DatebookDB.pdb");
    Judge("imported DatebookDB again");
    ASSERT_TRUE(rom.history.Undo(image, rom.modified));
    expected = withoutDatebook;
    Judge("undid the import");
    // Every edit undone gives back the store as it was opened.
    while (rom.history.Undo(image, rom.modified)) {
    }
    EXPECT_FALSE(rom.modified);
    const nor::NorDecoding undone = nor::DecodeNor(image.Bytes().first(original.size()));
    EXPECT_TRUE(undone.faults.empty()) << undone.faults.front();
    std::map<std::string, nor::FileBytes> back;
    for (const nor::NorDatabase& db : undone.databases) back[db.name] = db.file;
    std::map<std::string, nor::FileBytes> opened;
    for (const nor::NorDatabase& db : nor::DecodeNor(original).databases) opened[db.name] = db.file;
    EXPECT_TRUE(back == opened);
  }
}

// The decoder is only worth its verdicts if it names what is wrong: each damage of a sound
// twin (scattered free chunks and slack) is named by the rule it breaks.
TEST(IndependentNorDecoder, NamesTheRuleEachDamageBreaks) {
  Os5RomPlan plan;
  for (const Os5StoreVariant& variant : Os5StoreVariants())
    if (std::string(variant.name) == "NorScattered") plan = variant.plan;
  const Bytes sound = BuildOs5Rom(plan).file;
  ASSERT_FALSE(sound.empty());
  const nor::NorDecoding decoded = nor::DecodeNor(sound);
  ASSERT_TRUE(decoded.faults.empty()) << decoded.faults.front();
  ASSERT_GT(decoded.freeChunks, 1u);
  ASSERT_GT(decoded.slackChunks, 0u);
  constexpr std::uint32_t card = 0x2'0000;
  constexpr std::uint32_t store = 0x2'0100;
  constexpr std::uint32_t base = 0x2000'0000;
  const std::uint32_t directory = GetLittleEndianOrZero(sound, store + 0x3C, 4) - base;
  const nor::NorDatabase* records = nullptr;
  for (const nor::NorDatabase& db : decoded.databases)
    if (!db.resource && !db.entries.empty() && db.entries[0].address != 0) records = &db;
  ASSERT_NE(records, nullptr);
  const std::uint32_t recordChunk = records->entries[0].address - base - 8;
  const std::uint32_t header = decoded.databases[0].headerOffset;
  const auto add = [](Bytes& b, std::uint32_t at, int width, std::uint32_t delta) {
    PutLittleEndian(b, at, width, GetLittleEndianOrZero(b, at, width) + delta);
  };
  const std::vector<std::pair<std::string, std::function<void(Bytes&)>>> damages = {
      {"directory order",
       [&](Bytes& b) {
         const std::uint32_t first = GetLittleEndianOrZero(b, directory + 8, 4);
         PutLittleEndian(b, directory + 8, 4, GetLittleEndianOrZero(b, directory + 12, 4));
         PutLittleEndian(b, directory + 12, 4, first);
       }},
      {"store 0xF8", [&](Bytes& b) { add(b, store + 0xF8, 4, 8); }},
      {"store 0x38", [&](Bytes& b) { add(b, store + 0x38, 4, 8); }},
      {"store 0x3C", [&](Bytes& b) { add(b, store + 0x3C, 4, 8); }},
      {"store 0x58", [&](Bytes& b) { PutLittleEndian(b, store + 0x58, 4, base + directory); }},
      {"card 0x78", [&](Bytes& b) { add(b, card + 0x78, 4, 8); }},
      {"card 0xAC", [&](Bytes& b) { add(b, card + 0xAC, 4, 8); }},
      {"card 0x00 ARM branch", [&](Bytes& b) { add(b, card, 4, 2); }},
      {"header pad", [&](Bytes& b) { PutLittleEndian(b, header + 0x4E, 2, 0x1234); }},
      {"header pad as the ROM's own", [&](Bytes& b) { PutLittleEndian(b, header + 0x4E, 2, 0); }},
      {"next record list", [&](Bytes& b) { PutLittleEndian(b, header + 0x48, 4, base + header); }},
      {"free list", [&](Bytes& b) { PutLittleEndian(b, 0x2'0210 + 8, 4, 0); }},
      {"size adjustment", [&](Bytes& b) { PutLittleEndian(b, recordChunk + 3, 1, 0x09); }},
      {"owner and lock", [&](Bytes& b) { PutLittleEndian(b, recordChunk + 7, 1, 0xE2); }},
      {"chunk tiling", [&](Bytes& b) { add(b, recordChunk, 2, 8); }},
      {"heap list count", [&](Bytes& b) { PutLittleEndian(b, 0x2'0208, 4, 2); }},
      {"card ROM size", [&](Bytes& b) { add(b, card + 0x6C, 4, 0x1'0000); }},
  };
  for (const auto& [named, damage] : damages) {
    const std::string rule = named;  // a lambda cannot capture a structured binding in C++20
    Bytes damaged = sound;
    damage(damaged);
    const std::vector<std::string> faults = nor::DecodeNor(damaged).faults;
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                            [&](const std::string& f) { return f.starts_with(rule); }))
        << rule << " not named; " << faults.size() << " faults named";
  }
  // A file saved by the program holds its free space as free chunks: slack is a fault then.
  const std::vector<std::string> strict = nor::DecodeNor(sound, {.slackIsFault = true}).faults;
  EXPECT_TRUE(std::any_of(strict.begin(), strict.end(), [](const std::string& f) {
    return f.starts_with("free space as free chunks");
  }));
  // Outside the heap only the fields an edit keeps right may change.
  Bytes dated = sound;
  add(dated, store + 0x28, 4, 1);
  add(dated, card + 0x78, 4, 8);
  EXPECT_TRUE(nor::FixedBytesChanged(sound, dated).empty());
  Bytes stub = sound;
  stub[0x100] ^= 1;
  add(stub, 0x2'0210 + 4, 4, 8);
  EXPECT_EQ(nor::FixedBytesChanged(sound, stub).size(), 2u);
}

}  // namespace
}  // namespace corvale::testing
