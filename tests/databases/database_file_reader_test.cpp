/*
 * Checks which Palm database files the reader stages and which it refuses, and with what reason.
 * The cases build a file as a model, turn it into bytes, sometimes damage those bytes, write them
 * to a scratch folder and pass the path to Read. Read leaves its result in the shared variable
 * staged, so the checks that follow a call look at the latest read. ExpectStaged compares that
 * result with the model and the raw bytes, while refused files are judged by the rule and wording
 * in the report. Tests at the end use files from real programs, an unreadable file and a
 * converter's output.
 */
#include "databases/database_file_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "databases/staging_area.h"
#include "support/big_endian.h"
#include "support/database_file_builder.h"

namespace corvale {
namespace {

using testing::Bytes;
using testing::DatabaseFile;
using testing::FileWithRecords;
using testing::ScratchFolder;
using testing::WriteIn;

// What the last Read staged; empty after a refused read.
StagingArea staged;

// Replaces the shared result on a refusal too, so a check cannot pass on data left by an earlier
// read. An exception from the reader goes straight through and leaves staged as it was.
bool Read(const std::string& path, DatabaseFileReport* report = nullptr) {
  std::optional<StagingArea> read = ReadDatabaseFile(path, report);
  staged = read ? std::move(*read) : StagingArea{};
  return read.has_value();
}

const StagingArea& Staged() { return staged; }

// Everything the import takes from the staging area agrees with the file.
void ExpectStaged(const DatabaseFile& file, const Bytes& bytes) {
  // ASSERT leaves just this helper when it fails; the calling test goes on.
  ASSERT_EQ(staged.header.recordCount, file.records.size());
  // Covers the header up to the record count, which takes bytes 76 and 77 and was compared above
  // as a number.
  EXPECT_EQ(0, std::memcmp(staged.header.fields, bytes.data(), 76));
  EXPECT_EQ(EntrySizeOf(Staged().header), file.EntrySize());
  if (file.gap) {
    EXPECT_EQ(staged.header.gap[0], file.gapBytes[0]);
    EXPECT_EQ(staged.header.gap[1], file.gapBytes[1]);
  } else {
    // A file without a gap must stage zeros there, not the first two bytes of whatever follows the
    // list.
    EXPECT_EQ(staged.header.gap[0], 0);
    EXPECT_EQ(staged.header.gap[1], 0);
  }
  EXPECT_EQ(Bytes(staged.appInfo.begin(), staged.appInfo.end()), file.appInfo);
  EXPECT_EQ(Bytes(staged.sortInfo.begin(), staged.sortInfo.end()), file.sortInfo);
  const std::uint32_t entrySize = file.EntrySize();
  // The loop below indexes both lists, so their sizes have to agree first.
  ASSERT_EQ(staged.records.size(), file.records.size());
  for (std::uint32_t i = 0; i < file.records.size(); ++i) {
    const StagedRecord& record = staged.records[i];
    // The list starts behind the 78-byte header: with 8-byte entries the third one is at 78 + 8 *
    // 2 = 94. The entry is compared raw, so the staged copy must still hold the file's own offset
    // and attributes.
    EXPECT_EQ(0, std::memcmp(record.entry, bytes.data() + 78 + entrySize * i, entrySize))
        << "entry " << i;
    EXPECT_EQ(Bytes(record.data.begin(), record.data.end()), file.records[i]) << "record " << i;
  }
}

// One file the reader must take. The label becomes part of the test's name, so it has to be unique
// and made of letters and digits.
struct AcceptedCase {
  const char* label;
  std::uint32_t count;
  // Need not have count elements: ManyRecords gives three lengths for 1000 records, and NoRecords
  // gives one for none.
  std::vector<std::uint32_t> lengths;
  bool resource;
  bool gap;
  const char* fileName;             // the extension never decides the entry size
  std::uint32_t appInfoLength = 0;  // 0: no block
  std::uint32_t sortInfoLength = 0;
};

class AcceptedFile : public ::testing::TestWithParam<AcceptedCase> {};

// Builds the file a row describes and expects acceptance, the full file length in the report and
// staged contents equal to the model. The ASSERT on Read keeps ExpectStaged from running on the
// blank area a refusal leaves.
TEST_P(AcceptedFile, IsStagedWhole) {
  const AcceptedCase& row = GetParam();
  DatabaseFile file = FileWithRecords(row.count, row.lengths, row.resource, row.gap);
  if (row.appInfoLength != 0) file.appInfo = testing::PatternRecord(row.appInfoLength, 900);
  if (row.sortInfoLength != 0) file.sortInfo = testing::PatternRecord(row.sortInfoLength, 901);
  const Bytes bytes = file.Build();
  ScratchFolder folder;
  DatabaseFileReport report;
  ASSERT_TRUE(Read(WriteIn(folder, row.fileName, bytes), &report)) << report.detail;
  EXPECT_EQ(report.refusedBy, FileCheck::Accepted);
  EXPECT_EQ(report.detail, "");
  EXPECT_EQ(report.fileLength, bytes.size());
  ExpectStaged(file, bytes);
}

// The rows go to the edges of what is allowed: records of 65535 bytes and an AppInfo block of the
// same length, no records with and without a gap, and empty records at the start, in the middle
// and at the end. The last two rows pair each kind of database with the other kind's extension.
INSTANTIATE_TEST_SUITE_P(
    Reader, AcceptedFile,
    ::testing::Values(
        AcceptedCase{"RecordsOddAndEvenNoGap", 4, {1, 2, 333, 1000}, false, false, "a.pdb"},
        AcceptedCase{"RecordsWithGap", 3, {7, 8, 9}, false, true, "a.pdb"},
        AcceptedCase{"ResourcesNoGap", 5, {10, 3, 4, 5, 6}, true, false, "a.prc"},
        AcceptedCase{"ResourcesWithGap", 2, {11, 12}, true, true, "a.prc"},
        AcceptedCase{"OneRecord", 1, {1}, false, false, "a.pdb"},
        AcceptedCase{"ManyRecords", 1000, {1, 2, 3}, true, true, "a.prc"},
        AcceptedCase{"NoRecords", 0, {4}, false, false, "a.pdb"},
        AcceptedCase{"NoRecordsWithGap", 0, {4}, false, true, "a.pdb"},
        AcceptedCase{"AppInfo", 3, {5, 6, 7}, false, true, "a.pdb", 282},
        AcceptedCase{"SortInfo", 3, {5, 6, 7}, false, false, "a.pdb", 0, 9},
        AcceptedCase{"AppInfoAndSortInfo", 2, {5, 6}, true, true, "a.prc", 65535, 1},
        AcceptedCase{"AppInfoAndNoRecords", 0, {1}, false, true, "a.pdb", 392},
        AcceptedCase{"SortInfoAndNoRecords", 0, {1}, false, false, "a.pdb", 0, 3},
        AcceptedCase{"EmptyRecords", 5, {0, 4, 0, 0, 3}, false, true, "a.pdb", 10},
        AcceptedCase{"EmptyLastRecords", 3, {4, 0, 0}, true, false, "a.prc"},
        AcceptedCase{"OnlyEmptyRecords", 3, {0}, false, true, "a.pdb", 0, 4},
        AcceptedCase{"LongestRecords", 3, {65535, 65535, 65535}, false, true, "a.pdb"},
        AcceptedCase{"ResourceBitInPdb", 3, {5, 6, 7}, true, false, "resource.pdb"},
        AcceptedCase{"RecordsInPrc", 3, {5, 6, 7}, false, false, "records.prc"}),
    [](const auto& row) { return std::string(row.param.label); });

// A record's length is the distance to the next offset, and for the last one the distance to the
// end of the file, so appended bytes become part of it. Here 65530 + 5 gives 65535, the longest
// length allowed, and one more byte gets the file refused.
TEST(Reader, ExtraBytesJoinTheLastRecordWithinItsLimit) {
  DatabaseFile file = FileWithRecords(2, {10, 65530}, false, false);
  Bytes bytes = file.Build();
  ScratchFolder folder;
  for (int i = 0; i < 5; ++i) bytes.push_back(static_cast<std::uint8_t>(0xE0 + i));
  ASSERT_TRUE(Read(WriteIn(folder, "five.pdb", bytes)));
  // The model takes the same five bytes, so ExpectStaged looks for them at the end of record 2.
  file.records[1].insert(file.records[1].end(), bytes.end() - 5, bytes.end());
  ExpectStaged(file, bytes);

  bytes.push_back(0xEE);  // the last record would be 65536 bytes long
  EXPECT_FALSE(Read(WriteIn(folder, "six.pdb", bytes)));
}

// One file the reader must refuse, with the rule expected to catch it.
struct RefusedCase {
  const char* label;
  // A function rather than finished bytes, so a file is built when its test runs and not while the
  // cases are being registered.
  std::function<Bytes()> make;
  FileCheck check;          // the rule that refuses it
  const char* detail = "";  // what the reader says it found (a part of it)
};

// The undamaged file behind many refused cases. Its list of three 8-byte entries ends at 78 + 24 =
// 102, the records begin at 102, 112 and 123, and the file is 135 bytes long. The offsets in the
// expected messages follow from these numbers.
DatabaseFile Base() { return FileWithRecords(3, {10, 11, 12}, false, false); }

// Puts delta bytes between the list and record 1, leaving that distance as the one thing wrong. A
// delta of 1 moves record 1 from 102 to 103. A distance of two bytes is what a file with a gap
// has, so the cases use 1 and 4.
Bytes WithFirstOffset(std::uint32_t delta) {
  const DatabaseFile file = Base();
  Bytes bytes = file.Build();
  // Shift the data behind the list so the offsets still match the records that follow.
  bytes.insert(bytes.begin() + file.FirstDataOffset(), delta, std::uint8_t{0x77});
  for (std::uint32_t i = 0; i < file.records.size(); ++i) {
    // Each offset grows by the same delta, which keeps the record lengths as they were.
    testing::Put32(bytes, file.OffsetField(i), testing::Get32(bytes, file.OffsetField(i)) + delta);
  }
  return bytes;
}

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

// Checks the rule as well as the refusal, because a damaged file could otherwise be turned away
// for a different reason than the one its case is about.
TEST_P(RefusedFile, GivesFalseAndSaysWhy) {
  ScratchFolder folder;
  DatabaseFileReport report;
  EXPECT_FALSE(Read(WriteIn(folder, "refused.pdb", GetParam().make()), &report));
  EXPECT_EQ(report.refusedBy, GetParam().check) << report.detail;
  EXPECT_NE(report.detail, "");
  // Looks for the expected words anywhere in the message, so a case may give just the part that
  // matters to it.
  EXPECT_NE(report.detail.find(GetParam().detail), std::string::npos) << report.detail;
}

// A file with a gap and both blocks, AppInfo before SortInfo and the records behind them. With
// three records the list ends at 102, AppInfo takes 104 to 123, SortInfo 124 to 129, and record 1
// begins at 130. With none, AppInfo begins at 80, SortInfo at 100, and the file ends at 106.
DatabaseFile WithBlocks(std::uint32_t records) {
  DatabaseFile file = FileWithRecords(records, {10, 11, 12}, false, true);
  file.appInfo = testing::PatternRecord(20, 50);
  file.sortInfo = testing::PatternRecord(6, 51);
  return file;
}

// A file with both blocks whose header field at `field` holds `value`.
Bytes WithBlockField(std::uint32_t records, std::uint32_t field, std::uint32_t value) {
  Bytes bytes = WithBlocks(records).Build();
  // Field 52 holds the AppInfo offset and field 56 the SortInfo offset. With three records the
  // value 90 lies in the list; for SortInfo, 103 lies before AppInfo at 104, and 104 itself leaves
  // AppInfo no bytes.
  testing::Put32(bytes, field, value);
  return bytes;
}

// Most rows break one thing in a well-formed file, so that a single rule explains the refusal.
// Messages count records from 1 while OffsetField counts from 0: OffsetField(2) belongs to record
// 3.
INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedFile,
    ::testing::Values(
        RefusedCase{"CountZero",
                    [] {
                      Bytes bytes = Base().Build();
                      // With a count of 0 the list ends at 78, right behind the header, yet the
                      // old entries and records still follow, so the file does not end where an
                      // empty database must.
                      testing::Put16(bytes, 76, 0);
                      return bytes;
                    },
                    FileCheck::NotAfterList, "not right after the record list (which ends at 78)"},
        RefusedCase{"NoRecordsAndBytesAfterTheGap",
                    [] {
                      Bytes bytes = FileWithRecords(0, {4}, false, true).Build();
                      // An empty database with a gap ends at 78 + 2 = 80; the extra byte makes it
                      // 81, and there is no last record to take it in.
                      bytes.push_back(1);
                      return bytes;
                    },
                    FileCheck::NotAfterList, "the file (81 bytes) ends at 81"},
        RefusedCase{"Record65536",
                    [] {
                      // The offset of record 2 shows record 1 to be one byte over the limit; the
                      // next case has the end of the file show it for the last record.
                      return FileWithRecords(2, {65536, 4}, false, false).Build();
                    },
                    FileCheck::TooLong, "record 1 is 65536 bytes long, more than 65535"},
        RefusedCase{"LastRecord65536",
                    [] {
                      return FileWithRecords(2, {4, 65536}, true, false).Build();
                    },
                    FileCheck::TooLong, "record 2 is 65536 bytes long"},
        RefusedCase{"FirstOffsetPlus1", [] { return WithFirstOffset(1); }, FileCheck::NotAfterList,
                    "record 1 begins at 103, not right after the record list (which ends at 102)"},
        RefusedCase{"FirstOffsetPlus4", [] { return WithFirstOffset(4); }, FileCheck::NotAfterList},
        RefusedCase{"RecordPastTheEnd",
                    [] {
                      const DatabaseFile file = Base();
                      Bytes bytes = file.Build();
                      // The file has 135 bytes, so 9000 is far behind its end.
                      testing::Put32(bytes, file.OffsetField(2), 9000);
                      return bytes;
                    },
                    FileCheck::OffsetPastEnd,
                    "record 3's offset 9000 points past the end of the file (135 bytes)"},
        RefusedCase{"AppInfoInsideTheHeader", [] { return WithBlockField(3, 52, 40); },
                    FileCheck::OffsetInsideList,
                    "the AppInfo offset 40 points inside the header or the record list, which "
                    "ends at 102"},
        RefusedCase{"AppInfoInsideTheRecordList", [] { return WithBlockField(3, 52, 90); },
                    FileCheck::OffsetInsideList, "the AppInfo offset 90 points inside"},
        RefusedCase{"SortInfoInsideTheRecordList", [] { return WithBlockField(3, 56, 101); },
                    FileCheck::OffsetInsideList, "the SortInfo offset 101 points inside"},
        RefusedCase{"AppInfoPastTheEnd", [] { return WithBlockField(3, 52, 100000); },
                    FileCheck::OffsetPastEnd,
                    "the AppInfo offset 100000 points past the end of the file"},
        RefusedCase{"SortInfoBeforeAppInfo", [] { return WithBlockField(3, 56, 103); },
                    FileCheck::OffsetBeforePrevious,
                    "the SortInfo offset 103 lies before the AppInfo offset 104"},
        RefusedCase{"EmptyAppInfo", [] { return WithBlockField(3, 56, 104); },
                    FileCheck::EmptyBlock,
                    "the AppInfo block is empty: the AppInfo offset 104 is where the SortInfo "
                    "block begins"},
        RefusedCase{"EmptySortInfoAtTheEnd",
                    [] {
                      Bytes bytes = WithBlocks(0).Build();
                      // SortInfo would begin at 106, exactly where the file ends. That is not past
                      // the end, so it is refused as an empty block, whereas an empty last record
                      // is accepted.
                      testing::Put32(bytes, 56, static_cast<std::uint32_t>(bytes.size()));
                      return bytes;
                    },
                    FileCheck::EmptyBlock,
                    "the SortInfo block is empty: the SortInfo offset 106 is where the file ends"},
        RefusedCase{"RecordInsideTheAppInfo",
                    [] {
                      const DatabaseFile file = WithBlocks(3);
                      Bytes bytes = file.Build();
                      // BlocksOffset() is 104 here, so record 1 is sent to 106, inside AppInfo.
                      // With both blocks present a record has to come after the start of SortInfo,
                      // 124.
                      testing::Put32(bytes, file.OffsetField(0), file.BlocksOffset() + 2);
                      return bytes;
                    },
                    FileCheck::OffsetBeforePrevious,
                    "record 1's offset 106 lies before the SortInfo offset 124"},
        RefusedCase{"AppInfo65536",
                    [] {
                      DatabaseFile file = WithBlocks(1);
                      // Changed before Build, so the offsets in the file match the longer block
                      // and its length is the one thing wrong.
                      file.appInfo = testing::PatternRecord(65536, 3);
                      return file.Build();
                    },
                    FileCheck::TooLong, "the AppInfo block is 65536 bytes long"},
        RefusedCase{
            "AppInfoNotRightAfterTheList",
            [] {
              const DatabaseFile file = WithBlocks(2);
              Bytes bytes = file.Build();
              bytes.insert(bytes.begin() + file.BlocksOffset(), 4, std::uint8_t{0});
              // All four offsets move with the data. The list of two entries ends at 94 and
              // AppInfo would begin at 96 behind the gap; it now begins at 100.
              for (std::uint32_t field : {52u, 56u, file.OffsetField(0), file.OffsetField(1)}) {
                testing::Put32(bytes, field, testing::Get32(bytes, field) + 4);
              }
              return bytes;
            },
            FileCheck::NotAfterList, "the AppInfo block begins at 100"},
        RefusedCase{"FirstOffsetMinus2",
                    [] {
                      const DatabaseFile file = FileWithRecords(3, {10, 11, 12}, false, true);
                      Bytes bytes = file.Build();
                      // FirstDataOffset() counts the gap and is 104 here, so the result is 100,
                      // two bytes before the end of the list at 102.
                      testing::Put32(bytes, file.OffsetField(0), file.FirstDataOffset() - 4);
                      return bytes;
                    },
                    FileCheck::OffsetInsideList},
        RefusedCase{"DescendingOffsets",
                    [] {
                      const DatabaseFile file = Base();
                      Bytes bytes = file.Build();
                      // Records 2 and 3 swap places in the list: 1 < 3 > 2.
                      const std::uint32_t second = testing::Get32(bytes, file.OffsetField(1));
                      const std::uint32_t third = testing::Get32(bytes, file.OffsetField(2));
                      // Both offsets are read before either is written. The list 102, 112, 123
                      // becomes 102, 123, 112, and the last one falls behind its predecessor.
                      testing::Put32(bytes, file.OffsetField(1), third);
                      testing::Put32(bytes, file.OffsetField(2), second);
                      return bytes;
                    },
                    FileCheck::OffsetBeforePrevious},
        RefusedCase{"HeaderOnly",
                    [] {
                      Bytes bytes = Base().Build();
                      bytes.resize(60);
                      return bytes;
                    },
                    FileCheck::ShorterThanHeader,
                    "the file (60 bytes) is shorter than the 78-byte header"},
        RefusedCase{"TruncatedCount",
                    [] {
                      Bytes bytes = Base().Build();
                      // Leaves one byte of the two-byte count, so the count cannot be read.
                      bytes.resize(77);
                      return bytes;
                    },
                    FileCheck::ShorterThanHeader},
        RefusedCase{"TruncatedList",
                    [] {
                      Bytes bytes = Base().Build();
                      // Keeps one whole entry and five bytes of the second: 91 bytes, where the
                      // list needs 102.
                      bytes.resize(78 + 8 + 5);
                      return bytes;
                    },
                    FileCheck::ShorterThanList,
                    "the file (91 bytes) is shorter than its list of 3 records of 8 bytes, which "
                    "ends at 102"},
        RefusedCase{"TruncatedGap",
                    [] {
                      const DatabaseFile file = FileWithRecords(3, {10, 11, 12}, true, true);
                      Bytes bytes = file.Build();
                      // The list of three 10-byte entries is whole and ends at 108, but just one
                      // byte of the gap is left. Record 1's offset, 110, is then past the end at
                      // 109.
                      bytes.resize(file.FirstDataOffset() - 1);
                      return bytes;
                    },
                    FileCheck::OffsetPastEnd},
        RefusedCase{"TruncatedData",
                    [] {
                      Bytes bytes = Base().Build();
                      // 135 - 13 = 122, one byte short of record 3's offset 123, which is what
                      // gives the cut away. A cut within record 3 would go unnoticed and merely
                      // shorten it, since the last record runs to the end of the file.
                      bytes.resize(bytes.size() - 13);  // inside record 2
                      return bytes;
                    },
                    FileCheck::OffsetPastEnd},
        RefusedCase{"EmptyFile", [] { return Bytes{}; }, FileCheck::ShorterThanHeader}),
    [](const auto& row) { return std::string(row.param.label); });

// A path that names no regular file is a refusal with a rule of its own, not an exception.
TEST(Reader, MissingFileGivesFalse) {
  ScratchFolder folder;
  DatabaseFileReport report;
  EXPECT_FALSE(Read((folder.Path() / "absent.pdb").string(), &report));
  EXPECT_EQ(report.refusedBy, FileCheck::NotAFile);
  EXPECT_FALSE(Read(folder.Path().string(), &report));  // a folder is no file
  EXPECT_EQ(report.refusedBy, FileCheck::NotAFile);
}

// The reader has to manage without write access; replace removes every permission but the owner's
// right to read.
TEST(Reader, ReadOnlyFileIsRead) {
  const DatabaseFile file = Base();
  const Bytes bytes = file.Build();
  ScratchFolder folder;
  const std::string path = WriteIn(folder, "locked.pdb", bytes);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  ASSERT_TRUE(Read(path));
  ExpectStaged(file, bytes);
}

TEST(Reader, InputOutputErrorIsThrownNotAnsweredFalse) {
  // Reading this process's memory from address 0 fails with an input/output error,
  // though the path names a regular file that opens.
  if (!std::filesystem::is_regular_file("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  // A failing read says nothing about the file's format, so it must not look like a refusal.
  EXPECT_THROW(Read("/proc/self/mem"), std::system_error);
}

// Files that real Palm programs wrote.
std::filesystem::path SharedFile(const char* name) {
  return std::filesystem::path(CORVALE_SHARED_TESTDATA) / name;
}

TEST(Reader, RealFiles) {
  if (!std::filesystem::is_directory(CORVALE_SHARED_TESTDATA)) {
    GTEST_SKIP() << "no shared test data at " << CORVALE_SHARED_TESTDATA;
  }
  struct Row {
    const char* name;
    std::uint16_t records;
    std::uint32_t entrySize;
    const char* typeCreator;
    std::uint32_t appInfo;  // the AppInfo block's length, 0 for none
  };
  const Row rows[] = {
      {"BlueBlocks.prc", 33, 10, "applbBlk", 0},
      {"OnBoard.prc", 26, 10, "applOnBA", 0},
      {"OnBoardHeaderV40.pdb", 13, 8, "TEXtREAd", 0},
      {"MemoDB.pdb", 5, 8, "DATAmemo", 282},
      {"ToDoDB.pdb", 3, 8, "DATAtodo", 282},
      {"DatebookDB.pdb", 3, 8, "DATAdate", 280},
      {"ExpenseDB.pdb", 0, 8, "DATAexps", 392},
      {"AddressDB-Palm_V-FR.pdb", 2, 8, "DATAaddr", 638},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DatabaseFileReport report;
    ASSERT_TRUE(Read(SharedFile(row.name).string(), &report)) << report.detail;
    EXPECT_EQ(Staged().header.recordCount, row.records);
    EXPECT_EQ(EntrySizeOf(Staged().header), row.entrySize);
    // The type takes bytes 60 to 63 of the header and the creator 64 to 67, compared here as one
    // text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Staged().header.fields + 60), 8),
              row.typeCreator);
    EXPECT_EQ(Staged().appInfo.size(), row.appInfo);
    EXPECT_TRUE(Staged().sortInfo.empty());
    // Header, list, blocks and records must account for the whole file. ExpenseDB has no records,
    // which gives 78 + 392 = 470.
    std::uint64_t total = 78 + row.entrySize * row.records + row.appInfo;
    for (const StagedRecord& record : Staged().records) total += record.data.size();
    const std::uint64_t length = std::filesystem::file_size(SharedFile(row.name));
    // A gap is not in the sum, so a file that has one is two bytes longer than the total.
    EXPECT_TRUE(total == length || total + 2 == length);
  }
}

// A Palm DOC file written by a converter nobody here wrote.
TEST(Reader, DocFileFromTxt2pdbdoc) {
  // Runs a shell to look for the converter on the PATH; without it the test is skipped, not
  // failed.
  if (std::system("command -v txt2pdbdoc >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "txt2pdbdoc is not installed";
  }
  ScratchFolder folder;
  std::string text;
  // The 900 lines come to 19690 bytes, more than one DOC text record holds, so the converter has
  // to split them.
  for (int line = 0; line < 900; ++line) text += "Line " + std::to_string(line) + " of the text.\n";
  const std::string textPath = WriteIn(folder, "story.txt", Bytes(text.begin(), text.end()));
  const std::string pdbPath = (folder.Path() / "story.pdb").string();
  const std::string command =
      "txt2pdbdoc -c Story '" + textPath + "' '" + pdbPath + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  ASSERT_TRUE(Read(pdbPath));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(staged.header.fields), 5), "Story");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(staged.header.fields + 60), 8), "TEXtREAd");
  EXPECT_EQ(EntrySizeOf(Staged().header), 8u);
  // Record 1 is the DOC header; the others hold the uncompressed text, in order.
  ASSERT_GE(staged.header.recordCount, 2);
  std::string joined;
  for (std::uint32_t i = 1; i < staged.header.recordCount; ++i) {
    joined.append(staged.records[i].data.begin(), staged.records[i].data.end());
  }
  // Holds only if no byte is lost, repeated or added where one record ends and the next begins.
  EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace corvale
