#include "databases/extract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "databases/database_file_reader.h"
#include "databases/import.h"
#include "databases/removal.h"
#include "edit_fixture.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/chunk_by_chunk.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

// What the reader stages from a file, less the file offsets: the header fields with the
// AppInfo and SortInfo offsets left out, the entries without their data offsets, the
// gap, the blocks and the records. Two files that read back the same give equal texts.
std::string StagedContent(const std::string& path) {
  DatabaseFileReport report;
  const std::optional<StagingArea> read = ReadDatabaseFile(path, &report);
  if (!read) return "unreadable: " + report.detail;
  const StagingArea& staged = *read;
  std::ostringstream out;
  Bytes fields(staged.header.fields, staged.header.fields + 76);
  std::fill(fields.begin() + layout4.dbAppInfo, fields.begin() + layout4.dbAppInfo + 8,
            std::uint8_t{0});
  out << "fields";
  for (const std::uint8_t b : fields) out << ' ' << int{b};
  out << "\ngap " << int{staged.header.gap[0]} << ' ' << int{staged.header.gap[1]};
  out << "\nappinfo " << staged.appInfo.size();
  for (const std::uint8_t b : staged.appInfo) out << ' ' << int{b};
  out << "\nsortinfo " << staged.sortInfo.size();
  for (const std::uint8_t b : staged.sortInfo) out << ' ' << int{b};
  const std::uint32_t entrySize = EntrySizeOf(staged.header);
  for (const StagedRecord& record : staged.records) {
    out << "\nentry";
    for (std::uint32_t i = 0; i < entrySize; ++i) {
      const std::uint32_t location = layout4.EntryLocationOffset(entrySize);
      if (i < location || i >= location + 4) out << ' ' << int{record.entry[i]};
    }
    out << " data " << record.data.size();
    for (const std::uint8_t b : record.data) out << ' ' << int{b};
  }
  return out.str();
}

using ExtractPlacement = PlacementAndFormat;

// Every database of the store, blocks and entries without chunks included, extracted,
// removed and imported again, comes back the same: header fields, entries, blocks,
// record bytes, and the free space it took. On the NOR twin the database that holds the
// boot code is only extracted: taking it out would leave the card and store headers
// designating nothing.
TEST_P(ExtractPlacement, ExtractRemoveAndImportGiveTheDatabaseBack) {
  RomPlan plan = StorePlan(Which());
  plan.databases[2].records.push_back(ChunklessEntry(TextBytes("tRes\x01\x02")));
  Load(plan);
  for (std::uint32_t position = 1; position <= DatabaseCount(image); ++position) {
    const std::string name = ReadName(image, DatabaseHeaderOffset(image, position));
    SCOPED_TRACE(name);
    HeapModel expected = DecodeOpenImage(image);
    const std::uint32_t freeBefore = FreeBytes(image);
    const Bytes unchanged = ImageBytes();
    const std::string path = folder.File(DatabaseFileName(image, position)).string();
    ASSERT_EQ(ExtractDatabase(image, position, path, false), ExtractOutcome::Written);
    EXPECT_EQ(ImageBytes(), unchanged) << "extracting changed the image";
    EXPECT_EQ(ReadFile(path), DatabaseFileBytes(image, position));
    if (Nor() && name == "Boot") continue;

    dialogs.answers = {Answer::No, Answer::No};
    ASSERT_NE(RemoveWithoutTheRule(rom, position), 0u);
    dialogs.answers.clear();
    const ImportResult imported = ImportDatabase(rom, path);
    ASSERT_EQ(imported.outcome, ImportOutcome::Imported)
        << ::testing::PrintToString(dialogs.messages);
    EXPECT_EQ(imported.position, position);
    ASSERT_OPEN_HEAP_OK(image);
    ExpectNorFixedBytesKept();
    EXPECT_EQ(FreeBytes(image), freeBefore);
    expected.storeCreated = fixedPalmTime;
    EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
    std::filesystem::remove(path);
  }
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractPlacement, EveryPlacementFormatAndNor(),
                         PlacementAndFormatName);

class ExtractTest : public EditTest {};

// A file imported and extracted again reads back the same; with the 2-byte gap that Palm
// programs write, it comes back byte for byte (on a NOR with the gap's bytes as zeros).
TEST_F(ExtractTest, ImportedFileComesBackAsItWas) {
  std::vector<std::pair<std::string, Bytes>> files;
  const auto add = [&](DatabaseFile file, const std::string& name) {
    file.name = name;
    files.emplace_back(name, file.Build());
  };
  add(FileWithRecords(3, {5, 0, 8}, false, true), "Gap");
  add(FileWithRecords(2, {5, 6}, true, false), "NoGap");
  DatabaseFile blocks = FileWithRecords(2, {0, 3}, false, true);
  blocks.appInfo = PatternRecord(33, 1);
  blocks.sortInfo = PatternRecord(3, 2);
  add(blocks, "Blocks");
  DatabaseFile none = FileWithRecords(0, {1}, false, true);
  none.appInfo = PatternRecord(7, 3);
  add(none, "None");
  add(FileWithRecords(1000, {1, 0, 2}, false, true), "Thousand");
  const std::filesystem::path shared(CORVALE_SHARED_TESTDATA);
  if (std::filesystem::is_directory(shared)) {
    for (const auto& entry : std::filesystem::directory_iterator(shared)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".pdb" || extension == ".prc") {
        files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
      }
    }
  }
  // On the NOR twin as in a TRG ROM, but a NOR keeps what else the file holds byte for byte.
  const std::pair<Placement, const RomFormat*> layouts[] = {
      {Placement::DirectoryBelow, &palmOs4Format},
      {Placement::Trg, &palmOs4Format},
      {Placement::DirectoryAbove, &palmOs5Format}};
  for (const auto& [placement, layout] : layouts) {
    format = layout;
    for (const auto& [label, bytes] : files) {
      SCOPED_TRACE(std::string(Nor() ? "Nor" : PlacementName(placement)) + " " + label);
      rom = Rom{};
      Load(StorePlan(placement));
      const std::string in = WriteIn(folder, "in.pdb", bytes);
      const ImportResult imported = ImportDatabase(rom, in);
      ASSERT_EQ(imported.outcome, ImportOutcome::Imported);
      const std::string out = folder.File("out.pdb").string();
      ASSERT_EQ(ExtractDatabase(image, imported.position, out, true), ExtractOutcome::Written);
      const Bytes extracted = ReadFile(out);
      // A TRG ROM and a NOR keep no gap bytes: they come back as zeros.
      std::string original = StagedContent(in);
      if (placement == Placement::Trg || Nor()) {
        const std::size_t gap = original.find("\ngap ");
        original.replace(gap, original.find('\n', gap + 1) - gap, "\ngap 0 0");
      }
      EXPECT_EQ(StagedContent(out), original);
      // The file's own layout, with its gap: the same bytes, except that a TRG ROM keeps
      // no gap bytes.
      const std::uint32_t entrySize = (bytes[33] & 1) != 0 ? 10 : 8;
      const std::uint32_t count = Get16(bytes, 76);
      const std::uint32_t listEnd = 78 + entrySize * count;
      const std::uint32_t first = Get32(bytes, 52) != 0   ? Get32(bytes, 52)
                                  : Get32(bytes, 56) != 0 ? Get32(bytes, 56)
                                  : count != 0
                                      ? Get32(bytes, 78 + layout4.EntryLocationOffset(entrySize))
                                      : static_cast<std::uint32_t>(bytes.size());
      if (first == listEnd + 2 && placement != Placement::Trg) {
        Bytes expected = bytes;
        if (Nor()) expected[listEnd] = expected[listEnd + 1] = 0;
        EXPECT_EQ(extracted, expected);
      }
      if (first == listEnd) {
        EXPECT_EQ(extracted.size(), bytes.size() + 2);
      }
    }
  }
}

TEST_F(ExtractTest, FileNamesSuitEveryFileSystem) {
  struct Row {
    const char* name;
    bool resource;
    const char* file;
  };
  // Separators, control bytes and the characters <>:"|?* each become an underscore. Other bytes
  // are read as code page 1252 and written as UTF-8, with its unassigned 0x81 and 0x9D replaced
  // too. Trailing dots and spaces go, and a name left empty becomes Unnamed. Device names get a
  // leading underscore in any letter case and even before an extension, while COM10 and Console
  // only resemble them.
  const Row rows[] = {
      {"Memo Pad", true, "Memo Pad.prc"},
      {"MemoDB", false, "MemoDB.pdb"},
      {"a/b\\c", false, "a_b_c.pdb"},
      {"x\x01y\x7F", false, "x_y_.pdb"},
      {"<a>:\"b\"|c?*", false, "_a___b__c__.pdb"},
      {"Caf\xE9 \x80 \x99", true, "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x84\xA2.prc"},
      {"odd\x81\x9D", false, "odd__.pdb"},
      {"Trailing. .", false, "Trailing.pdb"},
      {"", false, "Unnamed.pdb"},
      {"...", true, "Unnamed.prc"},
      {"CON", false, "_CON.pdb"},
      {"nul.txt", false, "_nul.txt.pdb"},
      {"Com7", true, "_Com7.prc"},
      {"COM10", false, "COM10.pdb"},
      {"Console", false, "Console.pdb"},
  };
  for (const Row& row : rows) EXPECT_EQ(SafeFileName(row.name, row.resource), row.file) << row.name;
}

// A file is written whole or not at all, and an existing one is replaced only when asked.
TEST_F(ExtractTest, WritesWholeOrNotAtAll) {
  Load(StorePlan(Placement::DirectoryBelow));
  const Bytes unchanged = ImageBytes();
  const std::string path = folder.File("Alpha.pdb").string();
  WriteFile(path, TextBytes("keep me"));
  EXPECT_EQ(ExtractDatabase(image, 1, path, false), ExtractOutcome::Exists);
  EXPECT_EQ(ReadFile(path), TextBytes("keep me"));
  EXPECT_EQ(ExtractDatabase(image, 1, path, true), ExtractOutcome::Written);
  EXPECT_EQ(ReadFile(path), DatabaseFileBytes(image, 1));
  EXPECT_EQ(ExtractDatabase(image, 1, (folder.Path() / "absent" / "x.pdb").string(), true),
            ExtractOutcome::WriteError);
  EXPECT_EQ(ExtractDatabase(image, 1, folder.Path().string(), true), ExtractOutcome::WriteError);
  EXPECT_EQ(ExtractDatabase(image, 0, path, true), ExtractOutcome::NotListed);
  EXPECT_EQ(ExtractDatabase(image, DatabaseCount(image) + 1, path, true),
            ExtractOutcome::NotListed);
  EXPECT_TRUE(DatabaseFileBytes(image, 0).empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(ImageBytes(), unchanged);
  EXPECT_FALSE(rom.modified);
  EXPECT_TRUE(dialogs.shown.empty());
}

// An independent reader, Palm::PDB, reads every file that extract writes and finds the
// same records, attributes, IDs, blocks and bytes as the heap checker sees in the ROM, a
// NOR twin's included.
TEST_F(ExtractTest, PalmPdbReadsEveryExtractedFile) {
  if (std::system("perl -MPalm::PDB -MPalm::Raw -e 1 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Palm::PDB is not installed (Debian: libpalm-perl, see tools/install-deps)";
  }
  // In a Palm OS 3/4 heap and on a NOR twin.
  for (const RomFormat* layout : {&palmOs4Format, &palmOs5Format}) {
    SCOPED_TRACE(layout->name);
    format = layout;
    rom = Rom{};
    Load(StorePlan(Placement::DirectoryAbove));
    DatabaseFile records = FileWithRecords(4, {9, 0, 70, 1}, false, true);
    records.name = "Records";
    records.appInfo = PatternRecord(20, 5);
    records.sortInfo = PatternRecord(4, 6);
    ASSERT_EQ(ImportDatabase(rom, WriteIn(folder, "records.pdb", records.Build())).outcome,
              ImportOutcome::Imported);
    const std::filesystem::path shared(CORVALE_SHARED_TESTDATA);
    for (const char* name : {"MemoDB.pdb", "ExpenseDB.pdb", "BlueBlocks.prc"}) {
      if (std::filesystem::exists(shared / name)) ImportDatabase(rom, (shared / name).string());
    }
    const std::string script = WriteIn(folder, "list.pl", TextBytes(R"(
use strict; use warnings;
use Palm::PDB; use Palm::Raw;
Palm::PDB::RegisterPRCHandlers("Palm::Raw", [ "", "" ]);
for my $file (@ARGV) {
  my $pdb = Palm::PDB->new; $pdb->Load($file);
  my $resource = $pdb->{attributes}{resource} ? 1 : 0;
  my @items = $resource ? @{$pdb->{resources} // []} : @{$pdb->{records} // []};
  printf "%s %s%s %d\n", $pdb->{name}, $pdb->{type}, $pdb->{creator}, scalar @items;
  printf "appinfo %s\n", unpack("H*", $pdb->{appinfo}) if length($pdb->{appinfo} // "");
  printf "sortinfo %s\n", unpack("H*", $pdb->{sort}) if length($pdb->{sort} // "");
  for my $r (@items) {
    if ($resource) {
      printf "%s %d %s\n", $r->{type}, $r->{id}, unpack("H*", $r->{data});
    } else {
      my $a = $r->{attributes};
      my $byte = ($a->{expunged} ? 0x80 : 0) | ($a->{dirty} ? 0x40 : 0) |
                 ($a->{deleted} ? 0x20 : 0) | ($a->{private} ? 0x10 : 0) | $r->{category};
      printf "%02x %d %s\n", $byte, $r->{id}, unpack("H*", $r->{data});
    }
  }
}
)"));
    const auto hex = [](const Bytes& bytes) {
      std::string text;
      char digits[3];
      for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
      }
      return text;
    };
    std::string command = "perl '" + script + "'";
    std::string expected;
    const HeapModel model = DecodeOpenImage(image);
    for (std::uint32_t position = 1; position <= DatabaseCount(image); ++position) {
      const std::string path =
          folder.File((Nor() ? "nor" : "db") + std::to_string(position) + ".pdb").string();
      ASSERT_EQ(ExtractDatabase(image, position, path, false), ExtractOutcome::Written);
      command += " '" + path + "'";
      const DatabaseModel& db = model.databases[position - 1];
      expected += db.name + " " + db.typeCreator + " " + std::to_string(db.records.size()) + "\n";
      if (db.appInfo.present) expected += "appinfo " + hex(db.appInfo.data) + "\n";
      if (db.sortInfo.present) expected += "sortinfo " + hex(db.sortInfo.data) + "\n";
      for (const RecordModel& record : db.records) {
        const Bytes& e = record.entry;
        char line[32];
        if (db.resource) {
          std::snprintf(line, sizeof line, "%.4s %u ", reinterpret_cast<const char*>(e.data()),
                        Get16(e, 4));
        } else {
          std::snprintf(line, sizeof line, "%02x %u ", e[0], GetBigEndian(e, 1, 3));
        }
        expected += line + hex(record.data) + "\n";
      }
    }
    // Palm::PDB warns about empty records on its standard error ("same offset as previous").
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, expected);
  }
}

}  // namespace
}  // namespace corvale::testing
