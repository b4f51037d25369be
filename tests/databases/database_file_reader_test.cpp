#include "databases/database_file_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

bool Read(const std::string& path) {
  return ReadDatabaseFile(path, Staging().header, Staging().records);
}

// Everything the import takes from the staging area agrees with the file.
void ExpectStaged(const DatabaseFile& file, const Bytes& bytes) {
  const StagingArea& staged = Staging();
  ASSERT_EQ(staged.header.recordCount, file.records.size());
  EXPECT_EQ(0, std::memcmp(staged.header.fields, bytes.data(), 76));
  EXPECT_EQ(StagedEntrySize(), file.EntrySize());
  if (file.gap) {
    EXPECT_EQ(staged.header.gap[0], file.gapBytes[0]);
    EXPECT_EQ(staged.header.gap[1], file.gapBytes[1]);
  } else {
    EXPECT_EQ(staged.header.gap[0], 0);
    EXPECT_EQ(staged.header.gap[1], 0);
  }
  const std::uint32_t entrySize = file.EntrySize();
  for (std::uint32_t i = 0; i < file.records.size(); ++i) {
    const StagedRecord& record = staged.records[i];
    ASSERT_EQ(record.dataLength, file.records[i].size()) << "record " << i;
    EXPECT_EQ(0, std::memcmp(record.entry, bytes.data() + 78 + entrySize * i, entrySize))
        << "entry " << i;
    EXPECT_EQ(0, std::memcmp(record.data, file.records[i].data(), record.dataLength))
        << "record " << i;
  }
}

struct AcceptedCase {
  const char* label;
  std::uint32_t count;
  std::vector<std::uint32_t> lengths;
  bool resource;
  bool gap;
  const char* fileName;  // the extension never decides the entry size
};

class AcceptedFile : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedFile, IsStagedWhole) {
  const AcceptedCase& row = GetParam();
  const DatabaseFile file = FileWithRecords(row.count, row.lengths, row.resource, row.gap);
  const Bytes bytes = file.Build();
  ScratchFolder folder;
  ASSERT_TRUE(Read(WriteIn(folder, row.fileName, bytes)));
  ExpectStaged(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, AcceptedFile,
    ::testing::Values(
        AcceptedCase{"RecordsOddAndEvenNoGap", 4, {1, 2, 333, 1000}, false, false, "a.pdb"},
        AcceptedCase{"RecordsWithGap", 3, {7, 8, 9}, false, true, "a.pdb"},
        AcceptedCase{"ResourcesNoGap", 5, {10, 3, 4, 5, 6}, true, false, "a.prc"},
        AcceptedCase{"ResourcesWithGap", 2, {11, 12}, true, true, "a.prc"},
        AcceptedCase{"OneRecord", 1, {1}, false, false, "a.pdb"},
        AcceptedCase{"MostRecords", 383, {1, 2, 3}, true, true, "a.prc"},
        AcceptedCase{"LongestRecords", 3, {65535, 65535, 65535}, false, true, "a.pdb"},
        AcceptedCase{"ResourceBitInPdb", 3, {5, 6, 7}, true, false, "resource.pdb"},
        AcceptedCase{"RecordsInPrc", 3, {5, 6, 7}, false, false, "records.prc"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(Reader, ExtraBytesJoinTheLastRecordWithinItsLimit) {
  DatabaseFile file = FileWithRecords(2, {10, 65530}, false, false);
  Bytes bytes = file.Build();
  ScratchFolder folder;
  for (int i = 0; i < 5; ++i) bytes.push_back(static_cast<std::uint8_t>(0xE0 + i));
  ASSERT_TRUE(Read(WriteIn(folder, "five.pdb", bytes)));
  file.records[1].insert(file.records[1].end(), bytes.end() - 5, bytes.end());
  ExpectStaged(file, bytes);

  bytes.push_back(0xEE);  // the last record would be 65536 bytes long
  EXPECT_FALSE(Read(WriteIn(folder, "six.pdb", bytes)));
}

struct RefusedCase {
  const char* label;
  std::function<Bytes()> make;
};

DatabaseFile Base() { return FileWithRecords(3, {10, 11, 12}, false, false); }

Bytes WithFirstOffset(std::uint32_t delta) {
  const DatabaseFile file = Base();
  Bytes bytes = file.Build();
  // Shift the data behind the list so the offsets still match the records that follow.
  bytes.insert(bytes.begin() + file.FirstDataOffset(), delta, std::uint8_t{0x77});
  for (std::uint32_t i = 0; i < file.records.size(); ++i) {
    testing::Put32(bytes, file.OffsetField(i), testing::Get32(bytes, file.OffsetField(i)) + delta);
  }
  return bytes;
}

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, GivesFalse) {
  ScratchFolder folder;
  EXPECT_FALSE(Read(WriteIn(folder, "refused.pdb", GetParam().make())));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedFile,
    ::testing::Values(
        RefusedCase{"NoRecords", [] { return FileWithRecords(0, {4}, false, false).Build(); }},
        RefusedCase{"CountZero",
                    [] {
                      Bytes bytes = Base().Build();
                      testing::Put16(bytes, 76, 0);
                      return bytes;
                    }},
        RefusedCase{"Count384", [] { return FileWithRecords(384, {2}, true, false).Build(); }},
        RefusedCase{"EmptyRecordInTheMiddle",
                    [] {
                      return FileWithRecords(3, {5, 0, 5}, false, false).Build();
                    }},
        RefusedCase{"EmptyLastRecord",
                    [] {
                      return FileWithRecords(3, {5, 5, 0}, false, true).Build();
                    }},
        RefusedCase{"Record65536",
                    [] {
                      return FileWithRecords(2, {65536, 4}, false, false).Build();
                    }},
        RefusedCase{"LastRecord65536",
                    [] {
                      return FileWithRecords(2, {4, 65536}, true, false).Build();
                    }},
        RefusedCase{"FirstOffsetPlus1", [] { return WithFirstOffset(1); }},
        RefusedCase{"FirstOffsetPlus4", [] { return WithFirstOffset(4); }},
        RefusedCase{"FirstOffsetMinus2",
                    [] {
                      const DatabaseFile file = FileWithRecords(3, {10, 11, 12}, false, true);
                      Bytes bytes = file.Build();
                      testing::Put32(bytes, file.OffsetField(0), file.FirstDataOffset() - 4);
                      return bytes;
                    }},
        RefusedCase{"DescendingOffsets",
                    [] {
                      const DatabaseFile file = Base();
                      Bytes bytes = file.Build();
                      // Records 2 and 3 swap places in the list: 1 < 3 > 2.
                      const std::uint32_t second = testing::Get32(bytes, file.OffsetField(1));
                      const std::uint32_t third = testing::Get32(bytes, file.OffsetField(2));
                      testing::Put32(bytes, file.OffsetField(1), third);
                      testing::Put32(bytes, file.OffsetField(2), second);
                      return bytes;
                    }},
        RefusedCase{"HeaderOnly",
                    [] {
                      Bytes bytes = Base().Build();
                      bytes.resize(60);
                      return bytes;
                    }},
        RefusedCase{"TruncatedCount",
                    [] {
                      Bytes bytes = Base().Build();
                      bytes.resize(77);
                      return bytes;
                    }},
        RefusedCase{"TruncatedList",
                    [] {
                      Bytes bytes = Base().Build();
                      bytes.resize(78 + 8 + 5);
                      return bytes;
                    }},
        RefusedCase{"TruncatedGap",
                    [] {
                      const DatabaseFile file = FileWithRecords(3, {10, 11, 12}, true, true);
                      Bytes bytes = file.Build();
                      bytes.resize(file.FirstDataOffset() - 1);
                      return bytes;
                    }},
        RefusedCase{"TruncatedData",
                    [] {
                      Bytes bytes = Base().Build();
                      bytes.resize(bytes.size() - 13);  // inside record 2
                      return bytes;
                    }},
        RefusedCase{"EmptyFile", [] { return Bytes{}; }}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(Reader, MissingFileGivesFalse) {
  ScratchFolder folder;
  EXPECT_FALSE(Read((folder.Path() / "absent.pdb").string()));
  EXPECT_FALSE(Read(folder.Path().string()));  // a folder is no file
}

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
    bool accepted;
    std::uint16_t records;
    std::uint32_t entrySize;
    const char* typeCreator;
  };
  const Row rows[] = {
      {"BlueBlocks.prc", true, 33, 10, "applbBlk"},
      {"OnBoard.prc", true, 26, 10, "applOnBA"},
      {"OnBoardHeaderV40.pdb", true, 13, 8, "TEXtREAd"},
      {"MemoDB.pdb", false, 0, 0, ""},
      {"ToDoDB.pdb", false, 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Read(SharedFile(row.name).string()), row.accepted);
    if (!row.accepted) continue;
    EXPECT_EQ(Staging().header.recordCount, row.records);
    EXPECT_EQ(StagedEntrySize(), row.entrySize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Staging().header.fields + 60), 8),
              row.typeCreator);
    std::uint64_t total = 78 + row.entrySize * row.records;
    for (std::uint32_t i = 0; i < row.records; ++i) total += Staging().records[i].dataLength;
    const std::uint64_t length = std::filesystem::file_size(SharedFile(row.name));
    EXPECT_TRUE(total == length || total + 2 == length);
  }
}

// A Palm DOC file written by a converter nobody here wrote.
TEST(Reader, DocFileFromTxt2pdbdoc) {
  if (std::system("command -v txt2pdbdoc >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "txt2pdbdoc is not installed";
  }
  ScratchFolder folder;
  std::string text;
  for (int line = 0; line < 900; ++line) text += "Line " + std::to_string(line) + " of the text.\n";
  const std::string textPath = WriteIn(folder, "story.txt", Bytes(text.begin(), text.end()));
  const std::string pdbPath = (folder.Path() / "story.pdb").string();
  const std::string command =
      "txt2pdbdoc -c Story '" + textPath + "' '" + pdbPath + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  ASSERT_TRUE(Read(pdbPath));
  const StagingArea& staged = Staging();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(staged.header.fields), 5), "Story");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(staged.header.fields + 60), 8), "TEXtREAd");
  EXPECT_EQ(StagedEntrySize(), 8u);
  // Record 1 is the DOC header; the others hold the uncompressed text, in order.
  ASSERT_GE(staged.header.recordCount, 2);
  std::string joined;
  for (std::uint32_t i = 1; i < staged.header.recordCount; ++i) {
    joined.append(reinterpret_cast<const char*>(staged.records[i].data),
                  staged.records[i].dataLength);
  }
  EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace corvale
