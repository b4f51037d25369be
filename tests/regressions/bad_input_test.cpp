// Hostile ROM images and database files, one table per kind of fault. A ROM file is
// either refused with the message the person sees, or opened into something whose list,
// Info values and saved file stay within what the file really holds. A database file
// that is not what it claims is refused before the image changes. Every ROM runs in the
// Palm OS 3/4 layout and in the byte-swapped test layout, its damage written in the
// layout's byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "databases/import.h"
#include "databases/listing.h"
#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/byte_swap.h"
#include "support/database_file_builder.h"
#include "support/fresh_session.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"

namespace corvale::testing {
namespace {

constexpr const char* corrupted = "File is corrupted or not a valid ROM image!";

constexpr std::uint32_t base = 0x10C0'0000;
// The ROM size of the files below, and what opening grows it to.
constexpr std::uint32_t fileRomSize = 1048576;
constexpr std::uint32_t growth = openRomSize - fileRomSize;

// Card addresses that designate no byte of the ROM: past its end (a place that the
// growth at opening turns into free space), past the whole image, and below the base.
constexpr std::uint32_t pastRomEnd = base + fileRomSize + 0x1000;
constexpr std::uint32_t pastImage = base + 0x3F'FFF0;
constexpr std::uint32_t belowBase = base - 0x100;

// Databases on both sides of the free chunk, with records and resources, in a version 4
// header, so that growing and compacting move addresses on both sides and the
// version 4 fields take part. The store date is the fixed clock's, so that a file saved
// without edits comes out as it went in.
RomPlan BadRomPlan() {
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = 4;
  plan.romSize = fileRomSize;
  plan.freeBytes = 2000;
  DatabasePlan notes;
  notes.name = "Notes";
  notes.type = "note";
  notes.records = {Record(Pattern(64, 11))};
  notes.side = Side::Above;
  plan.databases.push_back(notes);  // after Blocks and MemoLite
  return plan;
}

// The directory positions of the databases above.
constexpr std::uint32_t blocksAt = 1;
constexpr std::uint32_t memosAt = 2;
constexpr std::uint32_t notesAt = 3;

// Damage writes its numbers in the layout's byte order, where the ROM itself keeps them.
using DamagedFile = FileInLayout;

// Image offset of the directory entry for a position, and of a record entry's chunk
// address (index from 0), in the built file.
std::uint32_t EntryAt(const RomLayout& layout, std::uint32_t position) {
  return layout4.DirectoryEntryField(layout.directory, position);
}
std::uint32_t RecordAddressAt(const RomLayout& layout, std::uint32_t position, std::uint32_t index,
                              bool resource) {
  const std::uint32_t header = layout.databases.at(position - 1).header;
  return layout4.EntryChunkFieldOf(header, index + 1,
                                   resource ? layout4.resourceEntrySize : layout4.recordEntrySize);
}

using Damage = std::function<void(DamagedFile&, const RomLayout&)>;

using Describe = std::function<void(RomPlan&)>;

// A file that opening refuses: what is done to the built file (the checksum is put right
// afterwards, so that the fault itself is what opening meets), the check that refuses it
// and a part of its detail line that names what the check saw. The person is told that
// the file is corrupted.
struct RefusedRom {
  const char* label;
  Damage damage;
  OpenCheck check;
  const char* detail;
  // Changes to the description before building, when the fault needs more of the heap.
  Describe describe = {};
};

// A file that opening accepts although a header field designates nothing real.
struct OpenedRom {
  const char* label;
  Damage damage;
  Describe describe = {};
};

void PrintTo(const RefusedRom& row, std::ostream* out) { *out << row.label; }
void PrintTo(const OpenedRom& row, std::ostream* out) { *out << row.label; }

// Where two files differ, as "offset: was -> is" for the first few bytes; empty when equal.
std::string Differences(const Bytes& expected, const Bytes& actual) {
  std::string text;
  if (expected.size() != actual.size()) {
    text =
        "length " + std::to_string(expected.size()) + " -> " + std::to_string(actual.size()) + "; ";
  }
  int shown = 0;
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()) && shown < 8; ++i) {
    if (expected[i] == actual[i]) continue;
    text += std::to_string(i) + ": " + std::to_string(expected[i]) + " -> " +
            std::to_string(actual[i]) + "; ";
    ++shown;
  }
  return text;
}

// A row in one of the layouts of testFormats, and the rows of a table in each.
template <typename Row>
using InLayout = std::tuple<Row, const RomFormat*>;
template <typename Row>
std::vector<InLayout<Row>> EveryLayout(std::span<const Row> rows) {
  std::vector<InLayout<Row>> inLayouts;
  for (const RomFormat* format : testFormats) {
    for (const Row& row : rows) inLayouts.emplace_back(row, format);
  }
  return inLayouts;
}
struct RowAndLayoutLabel {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<InLayout<Row>>& row) const {
    const bool swapped = std::get<1>(row.param)->byteOrder != ByteOrder::BigEndian;
    return std::string(std::get<0>(row.param).label) + (swapped ? "_ByteSwapped" : "");
  }
};

void Intact(DamagedFile& /*file*/, const RomLayout& /*layout*/) {}
// A header field given by the description, so that the builder writes the version 4
// field that follows from it.
Describe Override(std::uint32_t field, std::uint32_t value) {
  return [field, value](RomPlan& plan) { plan.overrides[field] = value; };
}
Damage Field(std::uint32_t field, std::uint32_t value) {
  return [field, value](DamagedFile& f, const RomLayout&) { f.Put32(field, value); };
}
Damage Entry(std::uint32_t position, std::uint32_t value) {
  return [position, value](DamagedFile& f, const RomLayout& l) {
    f.Put32(EntryAt(l, position), value);
  };
}
Damage RecordAddress(std::uint32_t position, bool resource, std::uint32_t value) {
  return [position, resource, value](DamagedFile& f, const RomLayout& l) {
    f.Put32(RecordAddressAt(l, position, 0, resource), value);
  };
}
Damage ChunkSizeOf(const std::function<std::uint32_t(const RomLayout&)>& chunk,
                   std::uint32_t size) {
  return [chunk, size](DamagedFile& f, const RomLayout& l) { f.PutChunkSize(chunk(l), size); };
}
Damage OneByteShorter(const std::function<std::uint32_t(const RomLayout&)>& chunk) {
  return [chunk](DamagedFile& f, const RomLayout& l) {
    const std::uint32_t at = chunk(l);
    f.PutChunkSize(at, f.ChunkSize(at) - 1);
  };
}
std::uint32_t HeaderOf(const RomLayout& l, std::uint32_t position) {
  return l.databases.at(position - 1).header;
}
// The free chain's link at `chunk` in file form, in 2-byte units, owner byte 0.
void PutLink(DamagedFile& f, std::uint32_t chunk, std::uint32_t units) {
  f.Put32(layout4.ChainLinkField(chunk), units);
}
// The link that leads from `from` back to `to`: the card address wraps at 16 MB.
std::uint32_t WrappingLink(std::uint32_t from, std::uint32_t to) {
  return (0x100'0000 - (from - to)) / 2;
}

// Two further chain chunks after the free chunk, with a database between them.
void TwoChainChunks(RomPlan& plan) { plan.chain = {ChainChunkPlan{24, 0}, ChainChunkPlan{40, 1}}; }

// What the Info dialog shows.
struct InfoValues {
  std::string cardName;
  std::string manufacturer;
  std::uint32_t created = 0;
  std::string storeName;
  std::uint32_t databases = 0;
  std::uint32_t freeBytes = 0;
  friend bool operator==(const InfoValues&, const InfoValues&) = default;
};

InfoValues Info(const RomImage& image) {
  return {ReadName(image, layout4.cardName),
          ReadName(image, layout4.manufacturer),
          image.Read32(layout4.cardCreated),
          ReadName(image, layout4.storeName),
          DatabaseCount(image),
          FreeBytes(image)};
}

class BadRomTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    formats = testFormats;
  }
  // Each open starts the ROM afresh, so that a test can open several files.
  bool Open(const std::string& path) {
    rom = Rom{};
    return LifecycleTest::Open(path);
  }
  // The built file with the row's damage and a checksum that matches it.
  template <typename Row>
  Bytes Damaged(const Row& row) {
    RomPlan plan = BadRomPlan();
    if (row.describe) row.describe(plan);
    BuiltRom built = BuildRom(plan);
    EXPECT_FALSE(built.file.empty()) << built.error;
    // Raw values written by the builder are damage too; the intact file has none.
    plan.overrides.clear();
    intact = ToLayout(BuildRomFile(plan), *format);
    Bytes file = ToLayout(built.file, *format);
    DamagedFile damaged{file, *format};
    row.damage(damaged, built.layout);
    FixChecksumIn(file, *format);
    return file;
  }
  Bytes intact;
  // The layout of the files: the row's.
  const RomFormat* format = &palmOs4Format;
};

// A fixture of a table's rows, each in each layout.
template <typename Row>
class InEachLayout : public BadRomTest, public ::testing::WithParamInterface<InLayout<Row>> {
 protected:
  void SetUp() override {
    BadRomTest::SetUp();
    format = std::get<1>(this->GetParam());
  }
  const Row& TheRow() const { return std::get<0>(this->GetParam()); }
};

// ---------------------------------------------------------------------------------------
// Files that opening refuses: which check refuses each, what it saw, and the message the
// person then sees.

class RefusedBadRom : public InEachLayout<RefusedRom> {};

TEST_P(RefusedBadRom, IsRefusedByItsCheckWithItsMessage) {
  const RefusedRom& row = TheRow();
  const Bytes file = Damaged(row);
  ASSERT_FALSE(Open(Place(file))) << "accepted, " << DatabaseCount(image) << " databases";
  EXPECT_EQ(opening.refusedBy, row.check);
  EXPECT_NE(opening.detail.find(row.detail), std::string::npos) << opening.detail;
  EXPECT_EQ(OpenDiagnosis(rom, opening), corrupted) << opening.detail;
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(Output()));
}

const RefusedRom refusedRoms[] = {
    // The directory says it lists far more databases than its chunk has room for.
    {"DirectoryCount65535",
     [](DamagedFile& f, const RomLayout& l) {
       f.Put16(l.directory + layout4.directoryCount, 0xFFFF);
     },
     OpenCheck::StoreShape, "does not hold its 65535 entries"},
    // The free chunk's own size.
    {"FreeChunkPastRomEnd", ChunkSizeOf([](const RomLayout& l) { return l.freeChunk; }, 0xFF'FFFE),
     OpenCheck::FreeChunkOutside, "chunk size 16777214 does not lie inside the heap"},
    {"FreeChunkOneWordPastRomEnd",
     [](DamagedFile& f, const RomLayout& l) {
       f.PutChunkSize(l.freeChunk, fileRomSize - layout4.ChunkHeaderStart(l.freeChunk) + 2);
     },
     OpenCheck::FreeChunkOutside, "chunk size 2688 does not lie inside the heap"},
    // Free chains that would circle: the 24-bit link wraps at 16 MB back to where it was.
    {"ChainLinkToItself",
     [](DamagedFile& f, const RomLayout& l) { PutLink(f, l.freeChunk, 0x80'0000); },
     OpenCheck::FreeChainBackward, "held 0x00800000, whose card address wraps at 16 MB"},
    {"ChainLinkBackToTheFreeChunk",
     [](DamagedFile& f, const RomLayout& l) {
       PutLink(f, l.chainChunks.at(0), WrappingLink(l.chainChunks.at(0), l.freeChunk));
     },
     OpenCheck::FreeChainBackward, "held 0x007FFC14, whose card address wraps at 16 MB",
     TwoChainChunks},
    {"ChainLinkBackToAnEarlierChainChunk",
     [](DamagedFile& f, const RomLayout& l) {
       PutLink(f, l.chainChunks.at(1), WrappingLink(l.chainChunks.at(1), l.chainChunks.at(0)));
     },
     OpenCheck::FreeChainBackward, "held 0x007FFFD8, whose card address wraps at 16 MB",
     TwoChainChunks},
    // An entry of 0 lists no header. From a ROM base of 0 it designates the card header,
    // whose bytes the list would show as a database and a removal would take for record
    // addresses, deleting chunks of other databases.
    {"DirectoryEntryZero",
     [](DamagedFile& f, const RomLayout& l) { f.Put32(EntryAt(l, memosAt), 0); },
     OpenCheck::StoreShape, "directory entry 2 holds 0"},
    {"DirectoryEntryZeroAtBaseZero",
     [](DamagedFile& f, const RomLayout& l) { f.Put32(EntryAt(l, notesAt), 0); },
     OpenCheck::StoreShape, "directory entry 3 holds 0", [](RomPlan& s) { s.romBase = 0; }},
    // A header or record chunk one byte shorter, of odd size: deleting it below the free
    // chunk would move the free chunk by an odd distance, which its word count cannot say.
    {"HeaderChunkOfOddSize",
     OneByteShorter([](const RomLayout& l) { return HeaderOf(l, blocksAt); }),
     OpenCheck::StoreShape, "the header of database 1 (offset 1047980) has the odd chunk size 107"},
    {"RecordChunkOfOddSize",
     OneByteShorter([](const RomLayout& l) { return l.databases.at(notesAt - 1).records.at(0); }),
     OpenCheck::StoreShape, "record 1 of database 3 (offset 1048508) has the odd chunk size 71"},
    // A directory below the base: its offset wraps to near 2^32.
    {"DirectoryBelowBase", Field(layout4.directoryAddress, belowBase), OpenCheck::StoreShape,
     "directory at offset 4294967040"},
    // A ROM size of nothing at all, so that not even the header fields lie inside it.
    {"RomSizeZero", Field(layout4.romSize, 0), OpenCheck::RomSizeTooSmall, "ROM size 0, too small"},

    // Something in the store designates nothing real. Each store chunk must lie inside the
    // heap: the list would show what is not there, and saving would move the growth's free
    // space onto what it designates.
    // Directory entries.
    {"EntryPastRomEnd", Entry(memosAt, pastRomEnd), OpenCheck::StoreShape,
     "database 2: header at offset 1052672 with chunk size 0"},
    {"EntryPastImage", Entry(memosAt, pastImage), OpenCheck::StoreShape,
     "database 2: header at offset 4194288 with chunk size 0"},
    {"EntryBelowBase", Entry(memosAt, belowBase), OpenCheck::StoreShape,
     "database 2: header at offset 4294967040 with chunk size 0"},
    {"EntryJustBelowBase", Entry(notesAt, base - 8), OpenCheck::StoreShape,
     "database 3: header at offset 4294967288 with chunk size 0"},
    // Past the file's ROM, where the growth at opening moves a real database header.
    {"EntryWhereGrowthMovesADatabase",
     [](DamagedFile& f, const RomLayout& l) {
       f.Put32(EntryAt(l, memosAt), base + HeaderOf(l, notesAt) + growth);
     },
     OpenCheck::StoreShape, "database 2: header at offset 2064220 with chunk size 0"},
    // Record chunk addresses.
    {"RecordPastRomEnd", RecordAddress(memosAt, false, pastRomEnd), OpenCheck::StoreShape,
     "record 1 of database 2 designates offset 1052672 with chunk size 0"},
    {"RecordPastImage", RecordAddress(blocksAt, true, pastImage), OpenCheck::StoreShape,
     "record 1 of database 1 designates offset 4194288 with chunk size 0"},
    {"RecordBelowBase", RecordAddress(memosAt, false, belowBase), OpenCheck::StoreShape,
     "record 1 of database 2 designates offset 4294967040 with chunk size 0"},
    {"RecordAboveBelowBase", RecordAddress(blocksAt, true, belowBase), OpenCheck::StoreShape,
     "record 1 of database 1 designates offset 4294967040 with chunk size 0"},
    // Chunk sizes of databases.
    {"HeaderChunkSizeZero", ChunkSizeOf([](const RomLayout& l) { return HeaderOf(l, memosAt); }, 0),
     OpenCheck::StoreShape, "database 2: header at offset 742 with chunk size 0"},
    {"HeaderChunkPastRomEnd",
     ChunkSizeOf([](const RomLayout& l) { return HeaderOf(l, notesAt); }, 0xFF'FFFE),
     OpenCheck::StoreShape, "database 3: header at offset 1048412 with chunk size 16777214"},
    {"RecordChunkSizeZero",
     ChunkSizeOf([](const RomLayout& l) { return l.databases.at(memosAt - 1).records.at(0); }, 0),
     OpenCheck::StoreShape, "record 1 of database 2 designates offset 846 with chunk size 0"},
    {"RecordChunkPastRomEnd",
     ChunkSizeOf([](const RomLayout& l) { return l.databases.at(blocksAt - 1).records.at(1); },
                 0xFF'FFFE),
     OpenCheck::StoreShape,
     "record 2 of database 1 designates offset 1048398 with chunk size 16777214"},
    // A record count larger than the header chunk's record list.
    {"RecordCountPastItsHeaderChunk",
     [](DamagedFile& f, const RomLayout& l) {
       f.Put16(HeaderOf(l, memosAt) + layout4.recordCount, 200);
     },
     OpenCheck::StoreShape, "chunk size 104 does not hold its 200 record entries"},
    // Header addresses past the ROM's end: the growth at opening would turn the place they
    // designate into free space.
    {"CardAddressPastRomEnd", Field(layout4.resetCodeAddress, pastRomEnd), OpenCheck::StoreShape,
     "the header field at offset 4 designates offset 1052672, past the end of the ROM"},
    {"Store304PastRomEnd", Field(layout4.heapListAddress, pastRomEnd), OpenCheck::StoreShape,
     "the header field at offset 304 designates offset 1052672, past the end of the ROM"},
    {"Store308PastRomEnd", Field(layout4.startupCodeAddress, pastRomEnd), OpenCheck::StoreShape,
     "the header field at offset 308 designates offset 1052672, past the end of the ROM"},
    {"Store342PastRomEnd", Field(layout4.splashScreenAddress, pastRomEnd), OpenCheck::StoreShape,
     "the header field at offset 342 designates offset 1052672, past the end of the ROM"},
    {"CardOffset0PastRomEnd", Intact, OpenCheck::StoreShape,
     "the header field at offset 0 designates offset 1052672, past the end of the ROM",
     Override(layout4.bootEntryOffset, fileRomSize + 0x1000)},
};

INSTANTIATE_TEST_SUITE_P(BadInput, RefusedBadRom,
                         ::testing::ValuesIn(EveryLayout<RefusedRom>(refusedRoms)),
                         RowAndLayoutLabel());

// ---------------------------------------------------------------------------------------
// Files with a header address below the ROM base or past the whole image, or a card
// offset past it, which opening accepts: nothing that the list, Info or an edit reads lies
// there, and no move of the heap reaches it. What the list and Info show is what an intact
// file shows; saving without an edit gives the file back, so that nothing was moved into
// or written over the ROM; and after an import the saved file opens again.

class OpenedBadRom : public InEachLayout<OpenedRom> {};

TEST_P(OpenedBadRom, ListsSavesAndImportsWithinTheImage) {
  const OpenedRom& row = TheRow();
  const Bytes file = Damaged(row);
  ASSERT_TRUE(Open(Place(intact, "intact.rom")));
  const std::vector<ListedDatabase> intactList = ListedDatabases(image);
  const InfoValues intactInfo = Info(image);

  ASSERT_TRUE(Open(Place(file))) << OpenDiagnosis(rom, opening) << ": " << opening.detail;
  ASSERT_EQ(&image.Format(), format);
  std::vector<ListedDatabase> list = ListedDatabases(image);
  EXPECT_EQ(list, intactList);
  EXPECT_EQ(Info(image), intactInfo);

  ASSERT_TRUE(SaveRom(image, Output()));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(Differences(file, ReadFile(Output())), "");

  DatabaseFile added;
  added.name = "Added";
  added.type = "zzzz";
  added.records = {Bytes{1, 2, 3}, PatternRecord(500, 4)};
  ImportDatabase(rom, WriteIn(folder, "added.pdb", added.Build()));
  EXPECT_TRUE(dialogs.messages.empty());
  ASSERT_TRUE(SaveRom(image, Output()));

  ASSERT_TRUE(Open(Output())) << OpenDiagnosis(rom, opening) << ": " << opening.detail;
  list = ListedDatabases(image);
  ASSERT_EQ(list.size(), intactList.size() + 1);
  EXPECT_EQ(list.back().name, "Added");
  for (std::uint32_t p = 1; p <= intactList.size(); ++p) {
    EXPECT_EQ(list[p - 1].name, intactList[p - 1].name) << "position " << p;
  }
}

const OpenedRom openedRoms[] = {
    {"CardAddressBelowBase", Field(layout4.resetCodeAddress, belowBase)},
    {"CardAddressJustBelowBase", Field(layout4.resetCodeAddress, base - 20)},
    {"Store304BelowBase", Field(layout4.heapListAddress, belowBase)},
    {"Store308BelowBase", Field(layout4.startupCodeAddress, belowBase)},
    {"Store312PastImage", Field(layout4.secondStartupCodeAddress, pastImage)},
    {"Store312BelowBase", Field(layout4.secondStartupCodeAddress, belowBase)},
    {"Store346BelowBase", Field(layout4.hardResetScreenAddress, belowBase)},
    {"CardOffset0Huge", Intact, Override(layout4.bootEntryOffset, 0xFFFF'FF00)},
    {"CardOffset122PastImage", Intact, Override(layout4.halEntryOffset, 0x3F'FFF0)},
};

INSTANTIATE_TEST_SUITE_P(BadInput, OpenedBadRom,
                         ::testing::ValuesIn(EveryLayout<OpenedRom>(openedRoms)),
                         RowAndLayoutLabel());

// ---------------------------------------------------------------------------------------
// Database files whose counts and offsets lie: the import shows the one message and
// leaves the image and the modified flag as they were.

struct BadDatabaseFile {
  const char* label;
  std::function<Bytes()> make;
};

void PrintTo(const BadDatabaseFile& row, std::ostream* out) { *out << row.label; }

DatabaseFile ThreeRecords() { return FileWithRecords(3, {10, 11, 12}, false, false); }

// The built file of ThreeRecords with the data offset of entry `index` (from 0) replaced.
Bytes WithOffset(std::uint32_t index, const std::function<std::uint32_t(const Bytes&)>& offset) {
  const DatabaseFile file = ThreeRecords();
  Bytes bytes = file.Build();
  Put32(bytes, file.OffsetField(index), offset(bytes));
  return bytes;
}

class BadDatabaseImport : public InEachLayout<BadDatabaseFile> {
 protected:
  Bytes ImageBytes() const {
    const auto bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
  }
  void OpenStore() {
    ASSERT_TRUE(Open(Place(ToLayout(BuildRomFile(BadRomPlan()), *format)))) << opening.detail;
    ASSERT_EQ(&image.Format(), format);
  }
};

TEST_P(BadDatabaseImport, ShowsErrorReadingAndChangesNothing) {
  OpenStore();
  const Bytes before = ImageBytes();
  ImportDatabase(rom, WriteIn(folder, "bad.pdb", TheRow().make()));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Error reading bad.pdb!"});
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_FALSE(rom.modified);
}

// After a good import the staging area still holds its database: a bad file read over it
// must not bring it in again, and the flag the good import set stays set.
TEST_P(BadDatabaseImport, AfterAGoodImportLeavesTheEditedImage) {
  OpenStore();
  DatabaseFile good = FileWithRecords(3, {10, 11, 12}, false, false);
  good.name = "Good";
  ImportDatabase(rom, WriteIn(folder, "good.pdb", good.Build()));
  ASSERT_TRUE(dialogs.messages.empty());
  const Bytes before = ImageBytes();
  ImportDatabase(rom, WriteIn(folder, "bad.pdb", TheRow().make()));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Error reading bad.pdb!"});
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_TRUE(rom.modified);
}

const BadDatabaseFile badDatabaseFiles[] = {
    {"Count65535",
     [] {
       Bytes bytes = ThreeRecords().Build();
       Put16(bytes, 76, 0xFFFF);
       return bytes;
     }},
    {"Count384WithOnlyThreeRecords",
     [] {
       Bytes bytes = ThreeRecords().Build();
       Put16(bytes, 76, 384);
       return bytes;
     }},
    {"CountBeyondTheRecordList",
     [] {
       // Four entries claimed, three there: the fourth is read from the first record.
       Bytes bytes = ThreeRecords().Build();
       Put16(bytes, 76, 4);
       return bytes;
     }},
    {"FirstOffsetZero", [] { return WithOffset(0, [](const Bytes&) { return 0u; }); }},
    {"FirstOffsetInsideTheList",
     [] { return WithOffset(0, [](const Bytes&) { return 78u + 8u; }); }},
    {"FirstOffsetBeyondTheFile",
     [] {
       return WithOffset(0,
                         [](const Bytes& b) { return static_cast<std::uint32_t>(b.size()) + 10; });
     }},
    {"FirstOffsetNearTwoToThe32",
     [] { return WithOffset(0, [](const Bytes&) { return 0xFFFF'FFFEu; }); }},
    {"MiddleOffsetPastTheFileEnd",
     [] {
       return WithOffset(1,
                         [](const Bytes& b) { return static_cast<std::uint32_t>(b.size()) + 100; });
     }},
    {"LastOffsetPastTheFileEnd",
     [] {
       return WithOffset(2,
                         [](const Bytes& b) { return static_cast<std::uint32_t>(b.size()) + 100; });
     }},
};

INSTANTIATE_TEST_SUITE_P(BadInput, BadDatabaseImport,
                         ::testing::ValuesIn(EveryLayout<BadDatabaseFile>(badDatabaseFiles)),
                         RowAndLayoutLabel());

}  // namespace
}  // namespace corvale::testing
