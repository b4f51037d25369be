#include "lifecycle/open_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/save_rom.h"
#include "support/database_file_builder.h"
#include "support/little_endian.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {
namespace {

// The items of the README's list of opening's rules, each on one line: the list that
// follows the "## Robustness" heading, its wrapped lines joined by a space.
std::vector<std::string> ReadmeRules() {
  std::ifstream readme(CORVALE_README);
  std::vector<std::string> items;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.starts_with("## ")) {
      if (inSection) break;
      inSection = line == "## Robustness";
    } else if (inSection && line.starts_with("- ")) {
      items.push_back(line.substr(2));
    } else if (inSection && !items.empty() && line.starts_with("  ")) {
      items.back() += " " + line.substr(line.find_first_not_of(' '));
    } else if (inSection && !items.empty()) {
      break;
    }
  }
  return items;
}

TEST(OpenRules, AreTheReadmesListInTheirOrder) {
  std::vector<std::string> expected;
  for (const OpenRule& rule : OpenRules()) {
    expected.push_back(std::string("**") + rule.name + "**: " + rule.demands);
  }
  EXPECT_EQ(ReadmeRules(), expected) << "the README's Robustness section lists the rules of "
                                        "src/lifecycle/open_checks.cpp, one item per row";
}

TEST(OpenRules, GiveEachRefusalOneMessage) {
  // Every refusal but the acceptance is made by a rule, and every rule that makes it
  // (the store's four make StoreShape) gives it the same message.
  std::map<OpenCheck, std::vector<RefusalMessage>> messages;
  for (const OpenRule& rule : OpenRules()) {
    for (const OpenRefusal& refusal : rule.refusals) {
      if (refusal.check != OpenCheck::Accepted) messages[refusal.check].push_back(refusal.message);
    }
  }
  for (int value = 1; value <= static_cast<int>(OpenCheck::ReadError); ++value) {
    const auto check = static_cast<OpenCheck>(value);
    ASSERT_FALSE(messages[check].empty()) << "no rule makes OpenCheck " << value;
    for (const RefusalMessage message : messages[check]) {
      EXPECT_EQ(message, MessageOf(check)) << "OpenCheck " << value;
    }
  }
}

// Palm OS 5 NOR twins through the real opening: each damage is refused with a detail that
// names what differs and the value found, and the person is told the file is no valid ROM;
// the twin, its variants that the handhelds' own images show, and every twin that the
// edits wrote open, their heaps sound.
class NorOpening : public LifecycleTest {
 protected:
  static std::uint32_t Get(const Bytes& nor, std::uint32_t at) {
    return GetLittleEndianOrZero(nor, at, 4);
  }
  static void Put(Bytes& nor, std::uint32_t at, std::uint32_t value) {
    PutLittleEndian(nor, at, 4, value);
  }
  // Opens the bytes; accepted, the image must be a NOR image, and one that the builder
  // or the edits wrote must have a sound heap.
  void ExpectOpens(const Bytes& nor, const std::string& what, bool checked = true) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(Open(Place(nor, "twin.rom"))) << opening.detail;
    EXPECT_TRUE(image.IsNor());
    const auto bytes = image.Bytes().first(os5::norSize);
    if (checked) {
      EXPECT_TRUE(HeapIsSound(VerifyOs5Nor(Bytes(bytes.begin(), bytes.end()))));
    }
  }
};

struct NorDamage {
  const char* label;
  const char* detail;  // what the refusal's detail line must hold
  std::function<void(Bytes&, const Os5Layout&)> damage;
};

TEST_F(NorOpening, RefusesEachDamagedTwinNamingWhatDiffers) {
  using os5::card;
  using os5::store;
  const auto get = [](const Bytes& n, std::uint32_t at) { return NorOpening::Get(n, at); };
  const auto put = [](Bytes& n, std::uint32_t at, std::uint32_t v) { NorOpening::Put(n, at, v); };
  // Databases of the twin, in its plan's order: 0 the DAL, 1 Boot, 2 the library, 3 the
  // record database with AppInfo and SortInfo, 4 the application, 5 the empty database,
  // 6 the overlay; gap 0 is the slack after the heap's first chunk.
  const std::vector<NorDamage> damages = {
      {"shorter", "NOR image of 8388600 bytes, not 8388608",
       [](Bytes& n, const Os5Layout&) { n.resize(n.size() - 8); }},
      {"block list", "block list address at 0x20058 holds 0x0",
       [&](Bytes& n, const Os5Layout&) { put(n, card + os5::cardBlockList, 0); }},
      {"big ROM", "big ROM address at 0x20068 holds 0x20000000",
       [&](Bytes& n, const Os5Layout&) { put(n, card + os5::cardBigRom, 0x2000'0000); }},
      {"ROM size", "ROM size at 0x2006c holds 0x800000, not 0x7e0000",
       [&](Bytes& n, const Os5Layout&) { put(n, card + os5::cardRomSize, 0x80'0000); }},
      {"store signature", "store header's signature at 0x20100 holds 0xfeedfa00",
       [&](Bytes& n, const Os5Layout&) { n[store] = 0; }},
      {"heap list address", "heap list address at 0x20130 holds 0x20020200",
       [&](Bytes& n, const Os5Layout&) { put(n, store + os5::storeHeapList, 0x2002'0200); }},
      {"two heaps", "heap list at 0x20208 does not hold the one heap",
       [](Bytes& n, const Os5Layout&) { n[os5::heapList] = 2; }},
      {"heap size", "heap's size at 0x20214 holds 0x10000",
       [&](Bytes& n, const Os5Layout&) { put(n, os5::heap + os5::heapSizeField, 0x1'0000); }},
      {"size not of 8", "not a multiple of 8",
       [&](Bytes& n, const Os5Layout& l) { put(n, l.gaps[0] - 8, get(n, l.gaps[0] - 8) + 4); }},
      {"size adjustment", "has a size adjustment of 8",
       [&](Bytes& n, const Os5Layout& l) {
         const std::uint32_t at = l.databases[2].header - 8;
         put(n, at, (get(n, at) & ~0x0F00'0000U) | 0x0800'0000);
       }},
      {"past the terminator", "runs past the terminator at 0x7ffffc",
       [&](Bytes& n, const Os5Layout& l) { put(n, l.directory - 8, get(n, l.directory - 8) + 8); }},
      {"terminator", "terminator at 0x7ffffc holds 0x7, not 0",
       [&](Bytes& n, const Os5Layout&) { put(n, os5::terminator, 7); }},
      {"free chunk off the list", "free list",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, l.gaps[0] - 8, get(n, l.gaps[0] - 8) | 1U << 31);
       }},
      {"entry off its chunk", "no allocated chunk's data",
       [&](Bytes& n, const Os5Layout& l) {
         const std::uint32_t e = l.databases[3].header + os5::dbEntries;
         put(n, e, get(n, e) + 8);
       }},
      {"one chunk twice", "designates the chunk of",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, l.databases[3].header + os5::dbAppInfo, os5::cardBase + l.databases[3].sortInfo);
       }},
      {"directory elsewhere", "not the heap's last chunk",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, store + os5::storeDirectory, os5::cardBase + l.databases[2].header);
       }},
      {"directory count", "holds 36 bytes for 6 entries",
       [](Bytes& n, const Os5Layout& l) { n[l.directory + os5::directoryCount] = 6; }},
      {"directory continued", "directory continues in a further list",
       [&](Bytes& n, const Os5Layout& l) { put(n, l.directory, 0x2003'0000); }},
      {"unsorted", "not sorted by type, creator and name",
       [&](Bytes& n, const Os5Layout& l) {
         const std::uint32_t e = l.directory + os5::directoryEntries;
         const std::uint32_t first = get(n, e);
         put(n, e, get(n, e + 4));
         put(n, e + 4, first);
       }},
      {"directory entry of 0", "directory entry 3 holds 0 and designates no database header",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, l.directory + os5::directoryEntries + 4 * 2, 0);
       }},
      {"header too short", "fewer than the 104 of its 2 entries",
       [](Bytes& n, const Os5Layout& l) { n[l.databases[2].header + os5::dbCount] = 2; }},
      {"record list continued", "continues in a further record list",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, l.databases[5].header + os5::dbNextList, 0x2003'0000);
       }},
      {"branch", "no branch to the heap's first chunk",
       [&](Bytes& n, const Os5Layout&) { put(n, card, get(n, card) + 1); }},
      {"amdd", "(the DAL's 'amdd' data) designates",
       [&](Bytes& n, const Os5Layout&) {
         put(n, card + os5::cardAmddOffset, get(n, card + os5::cardAmddOffset) + 8);
       }},
      {"boot 10001 missing", "'boot' 10001",
       [&](Bytes& n, const Os5Layout&) { put(n, store + os5::storeBoot10001, 0); }},
      {"boot 10003 into the slack", "'boot' 10003",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, store + os5::storeBoot10003, os5::cardBase + l.gaps[0] + 8);
       }},
      {"splash", "(the splash screen) designates 0x4",
       [&](Bytes& n, const Os5Layout&) { put(n, store + os5::storeSplash, 0x2000'0004); }},
  };
  const Os5BuiltRom built = BuildOs5Rom(Os5TwinPlan());
  ASSERT_FALSE(built.file.empty());
  for (const NorDamage& row : damages) {
    SCOPED_TRACE(row.label);
    Bytes nor = built.file;
    row.damage(nor, built.layout);
    EXPECT_FALSE(Open(Place(nor)));
    EXPECT_NE(opening.detail.find(row.detail), std::string::npos) << opening.detail;
    EXPECT_EQ(OpenDiagnosis(rom, opening), "File is corrupted or not a valid ROM image!");
    EXPECT_FALSE(image.IsNor());
  }

  // A free list that skips a free chunk, and one that runs past the last.
  Os5RomPlan freed = Os5TwinPlan();
  freed.gaps = {{Os5GapPlan::Kind::Free, 64, 0, -1}, {Os5GapPlan::Kind::Free, {}, 0, 3}};
  const Os5BuiltRom free = BuildOs5Rom(freed);
  const std::uint32_t firstFree = os5::heap + os5::heapFirstFree;
  const std::vector<NorDamage> lists = {
      {"list skips the first", "the free list leads to",
       [&](Bytes& n, const Os5Layout& l) { put(n, firstFree, (l.gaps[1] - 8 - os5::heap) / 2); }},
      {"no list", "the free list leads to 0x7ffffc, not to the free chunk at",
       [&](Bytes& n, const Os5Layout&) { put(n, firstFree, 0); }},
      {"list into a database", "the free list leads to",
       [&](Bytes& n, const Os5Layout& l) {
         put(n, l.gaps[0] - 4, (l.databases[2].header - l.gaps[0]) / 2);
       }},
      {"list past the last", "last link leads to",
       [&](Bytes& n, const Os5Layout& l) { put(n, l.gaps[1] - 4, get(n, l.gaps[1] - 4) + 4); }},
  };
  for (const NorDamage& row : lists) {
    SCOPED_TRACE(row.label);
    Bytes nor = free.file;
    row.damage(nor, free.layout);
    EXPECT_FALSE(Open(Place(nor)));
    EXPECT_NE(opening.detail.find(row.detail), std::string::npos) << opening.detail;
  }
}

TEST_F(NorOpening, OpensTheTwinItsVariantsAndEveryTwinTheEditsWrote) {
  ExpectOpens(BuildOs5Rom(Os5TwinPlan()).file, "the twin");
  Os5RomPlan freed = Os5TwinPlan();
  freed.gaps = {{Os5GapPlan::Kind::Free, 64, 0, -1}, {Os5GapPlan::Kind::Free, {}, 0, 3}};
  ExpectOpens(BuildOs5Rom(freed).file, "free chunks on the list");
  {
    // Names of one type and creator in the order of a comparison without regard to
    // case, the heap list's address right after its count, and a header chunk with room
    // beyond its entries.
    Os5RomPlan cased = Os5TwinPlan();
    cased.databases[2].creator = "psys";
    cased.databases[2].name = "cal";
    Os5BuiltRom twin = BuildOs5Rom(cased);
    const std::uint32_t e = twin.layout.directory + os5::directoryEntries + 4 * 3;
    ASSERT_EQ(GetLittleEndianOrZero(twin.file, Get(twin.file, e) - os5::cardBase, 3), 0x4C4144u);
    const std::uint32_t dal = Get(twin.file, e);
    Put(twin.file, e, Get(twin.file, e + 4));
    Put(twin.file, e + 4, dal);
    Put(twin.file, os5::heapList + 2, Get(twin.file, os5::heapList + 4));
    const std::uint32_t library = twin.layout.databases[2].header - 8;
    ASSERT_EQ(Get(twin.file, library) >> 24, 4u);
    Put(twin.file, library, Get(twin.file, library) & 0xFF'FFFF);
    // The heap checker holds the twins to the builder's own choices, which these leave.
    ExpectOpens(twin.file, "the handhelds' variants", false);
  }

  // Imports (the real files where they are), a removal with an overlay, each saved and
  // opened again.
  std::vector<std::pair<std::string, Bytes>> files;
  DatabaseFile notes;
  notes.name = "Notes";
  notes.creator = "note";
  notes.appInfo = PatternRecord(41, 1);
  notes.sortInfo = PatternRecord(3, 2);
  notes.records = {PatternRecord(10, 3), {}, PatternRecord(701, 4)};
  files.emplace_back("Notes.pdb", notes.Build());
  const std::filesystem::path real = CORVALE_SHARED_TESTDATA;
  if (std::filesystem::is_directory(real)) {
    for (const auto& entry : std::filesystem::directory_iterator(real)) {
      const std::string extension = entry.path().extension().string();
      // The twin holds a MemoDB of its own.
      if ((extension != ".prc" && extension != ".pdb") || entry.path().stem() == "MemoDB") continue;
      files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
    }
  } else {
    std::cout << "no folder " << real << ": the real files are not imported\n";
  }
  ExpectOpens(BuildOs5Rom(Os5TwinPlan()).file, "before the edits");
  for (const auto& [name, bytes] : files) {
    const ImportResult result = ImportDatabase(rom, WriteIn(folder, name, bytes));
    ASSERT_EQ(result.outcome, ImportOutcome::Imported) << name << ": " << result.detail;
    ASSERT_TRUE(SaveRom(image, Output()));
    ExpectOpens(ReadFile(Output()), "imported " + name);
  }
  for (const ListedDatabase& db : ListedDatabases(image)) {
    if (db.name != "Clock") continue;
    dialogs.answers = {Answer::Yes};
    ASSERT_EQ(RemovalRule(rom, static_cast<std::uint16_t>(db.position)).outcome,
              RemovalOutcome::Removed);
  }
  ASSERT_TRUE(SaveRom(image, Output()));
  ExpectOpens(ReadFile(Output()), "removed Clock");
  EXPECT_EQ(ListedDatabases(image).size(), 7 - 2 + files.size());
}

}  // namespace
}  // namespace corvale::testing
