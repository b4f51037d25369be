#include "lifecycle/open_rom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/saving.h"
#include "lifecycle/start_up.h"
#include "lifecycle/trg_repair.h"
#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/byte_swap.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

constexpr const char* corrupted = "File is corrupted or not a valid ROM image!";
constexpr const char* unreadable = "Error reading test.rom!";

// ---------------------------------------------------------------------------------------
// Every way a file is refused: which check refused it, what the person is told, and that
// the start-up then ends the process with exit code 1.

struct Refusal {
  const char* label;
  std::function<void(RomPlan&)> describe;  // changes to the description
  // Damage done to the built file in the row's layout; the checksum is not put right
  // unless the row does it.
  std::function<void(FileInLayout&, const RomLayout&)> damage;
  OpenCheck check;
  const char* message;
  const char* detail;  // a part of the detail line naming what was seen
};

void Keep(RomPlan& /*plan*/) {}
void Intact(FileInLayout& /*file*/, const RomLayout& /*layout*/) {}

const Refusal refusals[] = {
    {"LengthOf33280",
     [](RomPlan& s) {
       s.romSize = shortestRomFile - 1;
       s.freeBytes.reset();
     },
     Intact, OpenCheck::Length, corrupted, "33280"},
    {"LengthOf8388609",
     [](RomPlan& s) {
       s.romSize = 8388608;
       s.freeBytes.reset();
       s.extraFileBytes = 1;
     },
     Intact, OpenCheck::Length, corrupted, "8388609"},
    {"HeaderVersion2", Keep,
     [](FileInLayout& f, const RomLayout&) {
       f.Put16(layout4.headerVersion, 2);
       f.FixChecksum();
     },
     OpenCheck::HeaderVersion, unreadable, "version 2"},
    {"HeaderVersion6", Keep,
     [](FileInLayout& f, const RomLayout&) {
       f.Put16(layout4.headerVersion, 6);
       f.FixChecksum();
     },
     OpenCheck::HeaderVersion, unreadable, "version 6"},
    {"OneByteShorterThanRomSize", Keep,
     [](FileInLayout& f, const RomLayout&) { f.bytes.pop_back(); }, OpenCheck::ShorterThanRomSize,
     unreadable, "1048575"},
    {"ShortAfterLeadingBlock", [](RomPlan& s) { s.leadingBlock = true; },
     [](FileInLayout& f, const RomLayout&) { f.bytes.pop_back(); }, OpenCheck::ShorterThanRomSize,
     unreadable, "leading block"},
    {"ChecksumDiffers", Keep,
     [](FileInLayout& f, const RomLayout& l) { f.bytes.at(l.databases[1].records[0] + 3) ^= 0x55; },
     OpenCheck::Checksum, unreadable, "not a TRG ROM"},
    {"ChecksumDiffersAndDirectoryOutside", Keep,
     [](FileInLayout& f, const RomLayout&) { f.Put32(layout4.directoryAddress, 0); },
     OpenCheck::Checksum, corrupted, "stored checksum"},
    {"ChecksumDiffersAndCardAddressOutside", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.resetCodeAddress, 0x10C0'0000 + l.romSize);
     },
     OpenCheck::Checksum, corrupted, "computed"},
    {"TrgStillDiffersAfterRepair", [](RomPlan& s) { s.trg = true; },
     [](FileInLayout& f, const RomLayout& l) { f.bytes.at(l.databases[1].records[0] + 3) ^= 0x55; },
     OpenCheck::TrgRepair, unreadable, "after"},
    {"RomSizeBelowHeapHeader", Keep,
     [](FileInLayout& f, const RomLayout&) {
       f.Put32(layout4.romSize, layout4.firstChunkData - 1);
       f.FixChecksum();
     },
     OpenCheck::RomSizeTooSmall, corrupted, "553"},
    // One byte short of a whole word: the growth would move the chunks above the free
    // chunk by an odd distance.
    {"OddRomSize", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.romSize, l.romSize - 1);
       f.FixChecksum();
     },
     OpenCheck::OddRomSize, corrupted, "1048575, an odd number"},
    // Card addresses compare in their low 24 bits: from this base, the end marker of the
    // ROM grown to 2064384 bytes would lie at 16 MB exactly, where they wrap.
    {"RomBaseWrappingBeforeTheGrownEnd", [](RomPlan& s) { s.romBase = 0x10E0'7FFC; }, Intact,
     OpenCheck::RomBaseTooHigh, corrupted, "0x10E07FFC"},
    {"RomBaseWrappingBeforeAnUngrownEnd",
     [](RomPlan& s) {
       s.romSize = 2097152;
       s.freeBytes.reset();
       s.romBase = 0x10DF'FFFC;
     },
     Intact, OpenCheck::RomBaseTooHigh, corrupted, "offset 2097156"},
    {"FreeChunkInHeapHeader", Keep,
     [](FileInLayout& f, const RomLayout&) {
       f.Put32(layout4.freeChunkWords, 0);
       f.FixChecksum();
     },
     OpenCheck::FreeChunkOutside, corrupted, "offset 538"},
    {"FreeChunkAtEndMarker", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.freeChunkWords, layout4.FreeChunkWordsFor(layout4.EndMarkerOf(l.romSize)));
       f.FixChecksum();
     },
     OpenCheck::FreeChunkOutside, corrupted, "free chunk"},
    {"FreeChunkBeyondRom", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.freeChunkWords, l.romSize);
       f.FixChecksum();
     },
     OpenCheck::FreeChunkOutside, corrupted, "free chunk"},
    {"FreeChunkSmallerThanItsHeader", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.PutChunkSize(l.freeChunk, 6);
       f.FixChecksum();
     },
     OpenCheck::FreeChunkOutside, corrupted, "chunk size 6"},
    {"OwnerByteNotZero", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.PutChunkOwner(l.freeChunk, 0x01);
       f.FixChecksum();
     },
     OpenCheck::FreeChain, unreadable, "owner byte"},
    {"OwnerByteOfSecondChainChunk",
     [](RomPlan& s) {
       s.chain = {ChainChunkPlan{24, 1}};
     },
     [](FileInLayout& f, const RomLayout& l) {
       f.PutChunkOwner(l.chainChunks.at(0), 0x80);
       f.FixChecksum();
     },
     OpenCheck::FreeChain, unreadable, "owner byte"},
    {"LinkBeyondRom", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.ChainLinkField(l.freeChunk), l.romSize / 2);
       f.FixChecksum();
     },
     OpenCheck::FreeChain, unreadable, "beyond the ROM size"},
    {"LinkWrappingBackward", Keep,
     // 2 * link is 512 short of 16 MB: the card address wraps to 512 bytes before the chunk.
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.ChainLinkField(l.freeChunk), 0x80'0000 - 256);
       f.FixChecksum();
     },
     OpenCheck::FreeChainBackward, corrupted, "not forward"},
    {"LinkIntoItsOwnChunk", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.ChainLinkField(l.freeChunk), 4);
       f.FixChecksum();
     },
     OpenCheck::FreeChainBackward, corrupted, "inside its own chunk"},
    {"DirectoryCountBeyondItsChunk", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put16(l.directory + layout4.directoryCount, 3);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "does not hold its 3 entries"},
    {"DirectoryEntryOfZero", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.DirectoryEntryField(l.directory, 2), 0);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "directory entry 2 holds 0"},
    {"DirectoryOutsideRom", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.directoryAddress, 0x10C0'0000 + l.romSize + 64);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "inside the heap"},
    {"MoreRecordEntriesThanTheRomHolds", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       for (const auto& db : l.databases) f.Put16(db.header + layout4.recordCount, 0xFFFF);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "more than the ROM size"},
    {"RecordListBeyondItsHeaderChunk", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put16(l.databases[1].header + layout4.recordCount, 200);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "does not hold its 200 record entries"},
    // Growing the free space at opening would leave these behind, and saving would then
    // move them onto chunks they never designated.
    {"RecordAddressPastTheRomEnd", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.EntryChunkFieldOf(l.databases[1].header, 1, layout4.recordEntrySize),
               0x10C0'0000 + l.romSize + 0x1000);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "no chunk inside the heap"},
    {"ChainChunkRunningPastTheRomEnd",
     [](RomPlan& s) {
       s.chain = {ChainChunkPlan{24, 1}};
       s.chainEndsAtEndMarker = false;
     },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(ChunkFlagsField(l.chainChunks.at(0)), 0x00FF'FFF0);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "chunk 2 of the free chain"},
    {"RecordInAChainChunk",
     [](RomPlan& s) {
       s.chain = {ChainChunkPlan{24, 1}};
     },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.EntryChunkFieldOf(l.databases[1].header, 1, layout4.recordEntrySize),
               0x10C0'0000 + l.chainChunks.at(0));
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "overlap"},
    {"RecordSharingAChunk", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       const std::uint32_t header = l.databases[1].header;
       f.Put32(layout4.EntryChunkFieldOf(header, 2, layout4.recordEntrySize),
               f.Get32(layout4.EntryChunkFieldOf(header, 1, layout4.recordEntrySize)));
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "overlap"},
    // AppInfo and SortInfo chunks are held to the rules of record chunks.
    {"AppInfoOutsideTheHeap", [](RomPlan& s) { s.databases[1].appInfo = Pattern(12, 4); },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(l.databases[1].header + layout4.dbAppInfo, 0x10C0'0000 + l.romSize + 0x1000);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "the AppInfo block of database 2 designates offset"},
    {"SortInfoSharingARecordChunk", [](RomPlan& s) { s.databases[1].sortInfo = Pattern(12, 4); },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(l.databases[1].header + layout4.dbSortInfo,
               f.Get32(l.databases[1].header + layout4.recordList));
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "the SortInfo block of database 2"},
    {"AppInfoOfOddSize",
     [](RomPlan& s) {
       s.databases[0].appInfo = Pattern(12, 4);
       s.databases[0].appInfoSide = Side::Below;
     },
     [](FileInLayout& f, const RomLayout& l) {
       f.PutChunkSize(l.databases[0].appInfo, f.ChunkSize(l.databases[0].appInfo) + 1);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "the AppInfo block of database 1 (offset"},
    {"DirectoryEntryPastTheRomEnd", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.DirectoryEntryField(l.directory, 1), 0x10C0'0000 + l.romSize + 0x1000);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "inside the heap"},
    // A file as long as the image holds and the 65536-byte small ROM of the m515 in
    // front, and one byte more.
    {"LengthOf8388609AfterA64KBLeadingBlock",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.romBase = 0x1001'0000;
       s.leadingBlock = true;
       s.leadingBlockLength = 65536;
       s.romSize = romImageCapacity;
       s.extraFileBytes = 1;
     },
     Intact, OpenCheck::Length, corrupted, "8454145 bytes, outside 33281..8388608 after its 65536"},
    // Version-5 headers of another layout than the one the program edits.
    {"Version5ResetCodeWithoutAJmp", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put16(l.systemChunks[1], 0x4E71);
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "begins with 0x4E71 0x00F2, not a jmp (0x4EFA)"},
    {"Version5JmpPastTheEntry", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put16(l.systemChunks[1] + 2, 0x00F4);
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "begins with 0x4EFA 0x00F4, not a jmp"},
    {"Version5ResetCodeOutsideTheRom", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.resetCodeAddress, 0x10C0'0000 + l.romSize - 2);
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "outside the ROM"},
    {"Version5CardHeaderByte174", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout&) {
       f.bytes.at(174) = 0x01;
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "card header's byte at offset 174 holds 0x01"},
    {"Version5CardHeaderByte255", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout&) {
       f.bytes.at(255) = 0xA5;
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "offset 255 holds 0xA5; bytes 174 to 255"},
    {"Version5StoreHeaderByte354", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout&) {
       f.bytes.at(354) = 0x80;
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "store header's byte at offset 354 holds 0x80"},
    {"Version5StoreHeaderByte503", [](RomPlan& s) { s.headerVersion = 5; },
     [](FileInLayout& f, const RomLayout&) {
       f.bytes.at(503) = 0x10;
       f.FixChecksum();
     },
     OpenCheck::Version5Header, corrupted, "offset 503 holds 0x10; bytes 354 to 503"},
    {"HeaderAddressPastTheRomEnd", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.splashScreenAddress, 0x10C0'0000 + l.romSize + 0x1000);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "past the end of the ROM"},
    {"HeaderAddressInsideTheFreeChunk", Keep,
     [](FileInLayout& f, const RomLayout& l) {
       f.Put32(layout4.hardResetScreenAddress, 0x10C0'0000 + l.freeChunk + 0x100);
       f.FixChecksum();
     },
     OpenCheck::StoreShape, corrupted, "inside the free chunk's data"},
};

// Each row in each layout of testFormats.
class RefusedFile : public LifecycleTest,
                    public ::testing::WithParamInterface<std::tuple<Refusal, const RomFormat*>> {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    formats = testFormats;
  }
};

TEST_P(RefusedFile, IsRefusedWithItsMessageAndEndsTheStartUp) {
  const Refusal& row = std::get<0>(GetParam());
  const RomFormat& layout = *std::get<1>(GetParam());
  RomPlan plan = StoreWithSystemDatabases();
  row.describe(plan);
  BuiltRom built = BuildRom(plan);
  ASSERT_FALSE(built.file.empty()) << built.error;
  Bytes file = ToLayout(built.file, layout);
  FileInLayout damaged{file, layout};
  row.damage(damaged, built.layout);
  const std::string path = Place(file);

  EXPECT_FALSE(Open(path));
  EXPECT_EQ(opening.refusedBy, row.check);
  EXPECT_NE(opening.detail.find(row.detail), std::string::npos) << opening.detail;
  EXPECT_EQ(OpenDiagnosis(rom, opening), row.message);
  EXPECT_TRUE(dialogs.messages.empty());

  rom = Rom{};
  EXPECT_FALSE(StartUpSequence(rom, {path}, testFormats));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{row.message});
  // Nothing is written on this path, and the file itself is left alone.
  EXPECT_FALSE(std::filesystem::exists(Output()));
  EXPECT_EQ(ReadFile(path), file);
}

INSTANTIATE_TEST_SUITE_P(
    Open, RefusedFile,
    ::testing::Combine(::testing::ValuesIn(refusals), ::testing::ValuesIn(testFormats)),
    [](const ::testing::TestParamInfo<std::tuple<Refusal, const RomFormat*>>& row) {
      const bool swapped = std::get<1>(row.param)->byteOrder != ByteOrder::BigEndian;
      return std::string(std::get<0>(row.param).label) + (swapped ? "_ByteSwapped" : "");
    });

TEST_F(LifecycleTest, MissingFileIsRefusedAsCorrupted) {
  const std::string path = folder.File("absent.rom").string();
  EXPECT_FALSE(Open(path));
  EXPECT_EQ(opening.refusedBy, OpenCheck::CannotOpen);
  EXPECT_EQ(OpenDiagnosis(rom, opening), corrupted);
}

TEST_F(LifecycleTest, RefusalAfterAnEarlierOpenStillSeesAnEmptyImage) {
  // A length refusal leaves the image all zero, even when an earlier open filled it.
  ASSERT_TRUE(Open(Place(BuildRomFile(StoreWithSystemDatabases()))));
  EXPECT_FALSE(Open(Place(Bytes(1000, 0x5A), "short.rom")));
  EXPECT_EQ(image.RomSize(), 0u);
  EXPECT_EQ(OpenDiagnosis(rom, opening), corrupted);
}

// ---------------------------------------------------------------------------------------
// Accepted files: the open image is the file's heap in open form, grown to 2064384 bytes.

struct Accepted {
  const char* label;
  std::function<void(RomPlan&)> describe;
  std::uint32_t fileLength;
  std::uint32_t openedRomSize;
};

const Accepted acceptedFiles[] = {
    {"LengthOf33281",
     [](RomPlan& s) {
       s.romSize = shortestRomFile - 1;
       s.freeBytes.reset();
       s.extraFileBytes = 1;
     },
     shortestRomFile, openRomSize},
    {"LengthOf2097152",
     [](RomPlan& s) {
       s.romSize = 2097152;
       s.freeBytes.reset();
     },
     2097152, 2097152},
    {"RomSizeOf2064384", [](RomPlan& s) { s.romSize = openRomSize; }, 2064384, openRomSize},
    {"RomSizeJustBelow2064384", [](RomPlan& s) { s.romSize = 2064382; }, 2064382, openRomSize},
    {"LongerThanRomSize", [](RomPlan& s) { s.extraFileBytes = 4096; }, 1048576 + 4096, openRomSize},
    {"VersionFour", [](RomPlan& s) { s.headerVersion = 4; }, 1048576, openRomSize},
    {"FurtherChainChunks",
     [](RomPlan& s) {
       s.chain = {ChainChunkPlan{24, 0}, ChainChunkPlan{40, 1}};
     },
     1048576, openRomSize},
    {"ChainEndingWithZeroLink",
     [](RomPlan& s) {
       s.chain = {ChainChunkPlan{32, 1}};
       s.chainEndsAtEndMarker = false;
     },
     1048576, openRomSize},
    {"DirectoryAbove", [](RomPlan& s) { s.directoryAbove = true; }, 1048576, openRomSize},
    // The highest base from which the grown ROM's end marker is still below 16 MB.
    {"RomBaseJustLowEnough", [](RomPlan& s) { s.romBase = 0x10E0'7FFA; }, 1048576, openRomSize},
    // Version 5: the Palm OS 4 ROMs. The fields that only it has are 0 here or set.
    {"VersionFive", [](RomPlan& s) { s.headerVersion = 5; }, 1048576, openRomSize},
    {"VersionFiveWithoutTheFieldsAt170And504",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.overrides = {{layout4.secondHalEntryOffset, 0}, {layout4.thirdStartupCodeAddress, 0}};
     },
     1048576, openRomSize},
    {"VersionFiveOf2MB",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.romSize = 2097152;
       s.freeBytes.reset();
     },
     2097152, 2097152},
    // Small ROMs in front: the block is dropped, and a ROM that fits in 2 MB with it keeps
    // the growth to 2064384 bytes.
    {"A64KBLeadingBlockFitting2MB",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.leadingBlock = true;
       s.leadingBlockLength = 65536;
       s.romSize = 2031616;
     },
     2097152, openRomSize},
    // A larger ROM fills its chip beside the small ROM, from the ROM base's low 20 bits:
    // the m515's 3801088-byte big ROM after its 64 KB small ROM grows to 4128768 bytes,
    // and so does the file saved from it without the small ROM.
    {"M515Layout",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.romBase = 0x10C1'0000;
       s.leadingBlock = true;
       s.leadingBlockLength = 65536;
       s.romSize = 3801088;
     },
     65536 + 3801088, 4128768},
    {"M515LayoutWithoutItsSmallRom",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.romBase = 0x10C1'0000;
       s.romSize = 3833856;
     },
     3833856, 4128768},
    {"PalmVBaseBeyond2MB",
     [](RomPlan& s) {
       s.romBase = 0x10C0'8000;
       s.leadingBlock = true;
       s.romSize = 2097152;
     },
     32768 + 2097152, 4194304 - 32768},
    {"LengthOf8388608",
     [](RomPlan& s) {
       s.romBase = 0x1000'0000;
       s.romSize = romImageCapacity;
       s.freeBytes.reset();
     },
     romImageCapacity, romImageCapacity},
    {"LengthOf8388608AfterA64KBLeadingBlock",
     [](RomPlan& s) {
       s.headerVersion = 5;
       s.romBase = 0x1001'0000;
       s.leadingBlock = true;
       s.leadingBlockLength = 65536;
       s.romSize = romImageCapacity;
     },
     65536 + romImageCapacity, romImageCapacity},
};

// A row in one of the layouts of testFormats.
using AcceptedInLayout = std::tuple<Accepted, const RomFormat*>;

// Each row in each layout.
std::vector<AcceptedInLayout> EveryLayout() {
  std::vector<AcceptedInLayout> rows;
  for (const RomFormat* format : testFormats) {
    for (const Accepted& row : acceptedFiles) rows.emplace_back(row, format);
  }
  return rows;
}

class AcceptedFile : public LifecycleTest,
                     public ::testing::WithParamInterface<AcceptedInLayout> {};

TEST_P(AcceptedFile, OpensInOpenFormGrownTo2064384) {
  const Accepted& row = std::get<0>(GetParam());
  const RomFormat& format = *std::get<1>(GetParam());
  RomPlan plan = StoreWithSystemDatabases();
  row.describe(plan);
  const Bytes file = BuildRomFile(plan);
  ASSERT_EQ(file.size(), row.fileLength);
  const Bytes placed = ToLayout(file, format);
  formats = testFormats;

  ASSERT_TRUE(Open(Place(placed))) << opening.detail;
  ASSERT_EQ(&image.Format(), &format);
  EXPECT_EQ(opening.refusedBy, OpenCheck::Accepted);
  EXPECT_TRUE(opening.detail.empty());
  EXPECT_EQ(image.RomSize(), row.openedRomSize);
  EXPECT_EQ(opening.romSizeAsOpened, DecodeFile(file).romSize);
  EXPECT_EQ(opening.grown, row.openedRomSize != DecodeFile(file).romSize);
  EXPECT_OPEN_HEAP_OK(image);
  EXPECT_SAME_HEAP(GrownModel(file, row.openedRomSize), DecodeOpenImage(image));
  // Growing is no edit: a file that was only opened is not written at close.
  EXPECT_FALSE(rom.modified);
  EXPECT_EQ(dialogs.checksumRuns, 1u);
}

INSTANTIATE_TEST_SUITE_P(Open, AcceptedFile, ::testing::ValuesIn(EveryLayout()),
                         [](const ::testing::TestParamInfo<AcceptedInLayout>& row) {
                           const bool swapped = std::get<1>(row.param) != &palmOs4Format;
                           return std::string(std::get<0>(row.param).label) +
                                  (swapped ? "_ByteSwapped" : "");
                         });

TEST_F(LifecycleTest, ChainWhoseFirstLinkIsZeroIsNotConverted) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.romSize = openRomSize;  // no growth, which would otherwise touch the free chunk's header
  plan.chainEndsAtEndMarker = false;
  const BuiltRom built = BuildRom(plan);
  ASSERT_TRUE(Open(Place(built.file)));
  EXPECT_EQ(image.Read32(layout4.ChainLinkField(built.layout.freeChunk)), 0u);
  EXPECT_OPEN_HEAP_OK(image);
}

TEST_F(LifecycleTest, ReadOnlyRomOpensAndIsLeftAsItWas) {
  const Bytes file = BuildRomFile(StoreWithSystemDatabases());
  const std::string path = Place(file);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(Open(path)) << opening.detail;
  EXPECT_EQ(ReadFile(path), file);
}

// ---------------------------------------------------------------------------------------
// The leading block.

TEST_F(LifecycleTest, LeadingBlockIsDroppedBeforeEveryOtherTest) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.leadingBlock = true;
  const Bytes file = BuildRomFile(plan);
  ASSERT_EQ(file.size(), leadingBlockUnit + 1048576u);
  ASSERT_TRUE(Open(Place(file))) << opening.detail;
  EXPECT_TRUE(opening.leadingBlockDropped);
  EXPECT_EQ(opening.fileLength, file.size());
  EXPECT_OPEN_HEAP_OK(image);
  EXPECT_SAME_HEAP(GrownModel(file, openRomSize), DecodeOpenImage(image));
}

// The bytes the dropped block leaves behind get the fill byte of the leading block's own
// manufacturer text. A ROM of 2064384 bytes does not grow, so they stay to be seen.
class LeadingBlockFill
    : public LifecycleTest,
      public ::testing::WithParamInterface<std::pair<const char*, std::uint8_t>> {};

TEST_P(LeadingBlockFill, TakesTheFillByteOfTheBlock) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.leadingBlock = true;
  plan.romSize = openRomSize;
  plan.leadingBlockManufacturer = GetParam().first;
  ASSERT_TRUE(Open(Place(BuildRomFile(plan)))) << opening.detail;
  EXPECT_FALSE(opening.grown);
  const auto bytes = image.Bytes();
  EXPECT_EQ(std::count(bytes.begin() + openRomSize, bytes.begin() + openRomSize + leadingBlockUnit,
                       GetParam().second),
            std::ptrdiff_t{leadingBlockUnit});
}

INSTANTIATE_TEST_SUITE_P(
    Open, LeadingBlockFill,
    ::testing::Values(std::pair<const char*, std::uint8_t>{"TRG Products", 0xFF},
                      std::pair<const char*, std::uint8_t>{"Boot Loader", 0x00}));

// ---------------------------------------------------------------------------------------
// TRG ROMs, in each layout of testFormats: the repair reads and writes the header's
// addresses and the free chunk's header in the image's byte order.

class TrgRepair : public LifecycleTest, public ::testing::WithParamInterface<const RomFormat*> {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    formats = testFormats;
  }
  const RomFormat& Layout() const { return *GetParam(); }
};

std::string LayoutName(const ::testing::TestParamInfo<const RomFormat*>& row) {
  return row.param->byteOrder == ByteOrder::BigEndian ? "PalmOs4" : "ByteSwapped";
}

TEST_P(TrgRepair, TrgRomWithMatchingChecksumIsNotRepaired) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.trg = true;
  ASSERT_TRUE(Open(Place(ToLayout(BuildRomFile(plan), Layout())))) << opening.detail;
  EXPECT_EQ(&image.Format(), &Layout());
  EXPECT_FALSE(opening.trgRepaired);
  EXPECT_FALSE(rom.modified);
  EXPECT_EQ(dialogs.checksumRuns, 1u);
}

TEST_P(TrgRepair, RebuildsTheHeaderAddressesAndTheFreeChunk) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.trg = true;
  const BuiltRom built = BuildRom(plan);
  Bytes damaged = ToLayout(built.file, Layout());
  // The three header addresses as a TRG card leaves them, and junk in the free chunk.
  const FieldsIn in{Layout()};
  in.Put32(damaged, layout4.resetCodeAddress, 0x1234'5678);
  in.Put32(damaged, layout4.heapListAddress, 0);
  in.Put32(damaged, layout4.directoryAddress, 0xFFFF'FFFF);
  for (std::uint32_t i = 0; i < 64; ++i) damaged.at(built.layout.freeChunk + i) = 0x5A;

  ASSERT_TRUE(Open(Place(damaged))) << opening.detail;
  EXPECT_EQ(&image.Format(), &Layout());
  EXPECT_TRUE(opening.trgRepaired);
  EXPECT_TRUE(rom.modified);
  EXPECT_EQ(dialogs.checksumRuns, 2u);
  EXPECT_OPEN_HEAP_OK(image);
  EXPECT_SAME_HEAP(GrownModel(built.file, openRomSize), DecodeOpenImage(image));

  // The repair alone is an edit that leaving asks about, and Save writes the ROM as it
  // was before the damage.
  SaveRules rules;
  dialogs.answers = {Answer::Yes};
  ASSERT_TRUE(rules.MayLeave(rom, Leaving::Closing));
  EXPECT_EQ(dialogs.questionTopics, std::vector<QuestionTopic>{QuestionTopic::SaveChanges});
  EXPECT_EQ(ReadFile(Output()), ToLayout(RomBytesOfFile(built.file), Layout()));
}

TEST_P(TrgRepair, FailedRepairStillSetsTheModifiedFlag) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.trg = true;
  BuiltRom built = BuildRom(plan);
  Bytes file = ToLayout(built.file, Layout());
  file.at(built.layout.databases[0].records[0]) ^= 1;
  EXPECT_FALSE(Open(Place(file)));
  EXPECT_EQ(opening.refusedBy, OpenCheck::TrgRepair);
  EXPECT_TRUE(rom.modified);
  EXPECT_EQ(dialogs.checksumRuns, 2u);
}

// RepairTrgImage on a hand-made image: where its searches look and where they never do.
struct RepairSearch {
  const char* label;
  std::vector<std::uint32_t> contentBytes;  // offsets of bytes that are neither 0 nor 0xFF
  std::vector<std::uint32_t> marks;         // q: bytes q - 12 .. q - 9 set to 0xFF
  std::uint32_t directory;                  // the directory's offset afterwards
};

constexpr std::uint32_t repairBase = 0x1000'0000;
constexpr std::uint32_t untouchedDirectory = 3000;

const RepairSearch repairSearches[] = {
    {"MarkBelowLastContent", {2000}, {1500}, 1500},
    {"HighestMarkBelowContentWins", {900, 2000}, {1500, 1800}, 1800},
    {"MarkAboveLastContentIgnored", {2000}, {1500, 2500}, 1500},
    {"MarkJustAbove512Counts", {2000}, {513}, 513},
    {"MarkAt512Ignored", {2000}, {512}, untouchedDirectory},
    {"ContentOnlyAt512", {512}, {700}, untouchedDirectory},
    {"ContentJustAbove512LeavesNoRoomForMark", {513}, {512}, untouchedDirectory},
    {"NoContent", {}, {1500}, untouchedDirectory},
};

// An image in the layout given with nothing above offset 512 but what a test puts there.
void HandMadeTrgImage(RomImage& image, const RomFormat& layout) {
  image.Clear();
  image.SetFormat(layout);
  image.Write32(layout4.bigRomAddress, repairBase);
  image.Write32(layout4.romSize, 4096);
  image.Write16(layout4.headerVersion, 3);
  const std::string maker = "TRG Products";
  for (std::uint32_t i = 0; i < maker.size(); ++i) {
    image.Write8(layout4.manufacturer + i, static_cast<std::uint8_t>(maker[i]));
  }
}

class TrgRepairSearch
    : public LifecycleTest,
      public ::testing::WithParamInterface<std::tuple<RepairSearch, const RomFormat*>> {};

TEST_P(TrgRepairSearch, FindsTheDirectoryMarkAbove512) {
  const RepairSearch& row = std::get<0>(GetParam());
  HandMadeTrgImage(image, *std::get<1>(GetParam()));
  // freeChunkWords 0: a free chunk of size 0 at 538, which has no data to fill, so the
  // repair adds no 0xFF bytes, and the heap fields hold no content byte.
  image.Write32(layout4.directoryAddress, repairBase + untouchedDirectory);
  for (const std::uint32_t at : row.contentBytes) image.Write8(at, 0x42);
  for (const std::uint32_t q : row.marks) {
    for (std::uint32_t at = q - 12; at <= q - 9; ++at) image.Write8(at, 0xFF);
  }

  RepairTrgImage(image);
  EXPECT_EQ(image.Read32(layout4.directoryAddress), repairBase + row.directory);
  EXPECT_EQ(image.Read32(layout4.heapListAddress), repairBase + 520);
  EXPECT_EQ(image.Read32(layout4.resetCodeAddress),
            repairBase + 554);  // the heap's first chunk has size 0 here
}

INSTANTIATE_TEST_SUITE_P(
    Open, TrgRepairSearch,
    ::testing::Combine(::testing::ValuesIn(repairSearches), ::testing::ValuesIn(testFormats)),
    [](const auto& row) {
      const bool swapped = std::get<1>(row.param)->byteOrder != ByteOrder::BigEndian;
      return std::string(std::get<0>(row.param).label) + (swapped ? "_ByteSwapped" : "");
    });

TEST_P(TrgRepair, FillsOnlyTheFreeChunksData) {
  HandMadeTrgImage(image, Layout());
  image.Write32(layout4.freeChunkWords, layout4.FreeChunkWordsFor(1000u));
  WriteChunkHeader(image, 1000, 0, 24, 0, 0);
  WriteChunkHeader(image, 1024, 0, 16, 0x80, 0);  // the chunk that follows it
  RepairTrgImage(image);
  const auto bytes = image.Bytes();
  EXPECT_EQ(std::count(bytes.begin() + 992, bytes.begin() + 1024, 0xFF), 16);
  EXPECT_EQ(std::count(bytes.begin() + 1000, bytes.begin() + 1016, 0xFF), 16);
  EXPECT_EQ(ChunkSize(image, 1000), 24u);
  EXPECT_EQ(ChunkSize(image, 1024), 16u);
  EXPECT_EQ(ChunkOwner(image, 1024), 0x80);
}

INSTANTIATE_TEST_SUITE_P(Open, TrgRepair, ::testing::ValuesIn(testFormats), LayoutName);

}  // namespace
}  // namespace corvale::testing
