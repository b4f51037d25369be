#include "databases/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "databases/extract.h"
#include "databases/removal.h"
#include "edit_fixture.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/hostile_input.h"
#include "support/little_endian.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

// The record count comes from the list of lengths, so each length stands for one record, 0 for an
// empty one, and an empty list gives a database without records.
DatabaseFile NewFile(std::string name, std::string type, std::string creator, bool resource,
                     bool gap, const std::vector<std::uint32_t>& lengths) {
  DatabaseFile file =
      FileWithRecords(static_cast<std::uint32_t>(lengths.size()), lengths, resource, gap);
  file.name = std::move(name);
  file.type = std::move(type);
  file.creator = std::move(creator);
  return file;
}

using ImportPlacement = PlacementAndFormat;

// Each placement, and the NOR twin, builds the database where it should and leaves a
// sound heap in which only the new database, the directory size, the free space and the
// date have changed (on a NOR nothing outside the heap but the fields edits keep right).
TEST_P(ImportPlacement, AddsExactlyTheDatabase) {
  const bool trg = Which() == Placement::Trg;
  Load(StorePlan(Which()));
  struct Row {
    DatabaseFile file;
    std::uint32_t position;
  };
  const auto withBlocks = [](DatabaseFile file, std::uint32_t appInfo, std::uint32_t sortInfo) {
    if (appInfo != 0) file.appInfo = PatternRecord(appInfo, 70);
    if (sortInfo != 0) file.sortInfo = PatternRecord(sortInfo, 71);
    return file;
  };
  const std::vector<Row> rows = {
      {NewFile("Delta", "appl", "dddd", true, true, {1, 2, 65535, 77}), 4},
      {NewFile("Notes", "DATA", "cccc", false, false, {9, 10, 11}), 2},
      {NewFile("Last", "zzzz", "zzzz", false, true, {4}), 9},
      {withBlocks(NewFile("Memo", "DATA", "memo", false, true, {30, 0, 5}), 282, 0), 4},
      {withBlocks(NewFile("Sorted", "DATA", "sort", false, false, {7}), 0, 33), 5},
      {withBlocks(NewFile("Both", "rsrc", "both", true, true, {0, 0}), 11, 4), 10},
      {withBlocks(NewFile("Empty", "DATA", "exps", false, true, {}), 392, 0), 4},
      {NewFile("Nothing", "DATA", "none", false, false, {}), 6},
      {NewFile("Levels", "LEVL", "game", false, true, std::vector<std::uint32_t>(1000, 3)), 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.name);
    HeapModel expected = DecodeOpenImage(image);
    const std::uint32_t freeBefore = FreeBytes(image);
    const std::uint32_t space = Space(row.file, trg);
    const std::uint32_t growth = DirectoryGrowth(DatabaseCount(image));

    const ImportResult result =
        ImportDatabase(rom, WriteIn(folder, row.file.name + ".pdb", row.file.Build()));

    EXPECT_EQ(result.outcome, ImportOutcome::Imported);
    EXPECT_EQ(result.position, row.position);
    EXPECT_EQ(result.needed, space);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(rom.modified);
    ASSERT_OPEN_HEAP_OK(image);
    ExpectNorFixedBytesKept();
    EXPECT_EQ(FreeBytes(image), freeBefore - space);
    // A NOR database's size is its chunks; the directory's growth is the store's.
    EXPECT_EQ(DatabaseSize(image, row.position), Nor() ? space - growth : space);
    expected.databases.insert(expected.databases.begin() + (row.position - 1),
                              Imported(row.file, trg));
    expected.directoryChunkSize += growth;
    expected.freeBytes -= space;
    expected.storeCreated = fixedPalmTime;
    EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
  }
}

using ImportHeapPlacement = PlacementAndFormat;

// Where the new chunks lie in a Palm OS 3/4 heap: in a TRG ROM the records, then the
// header, then the free chunk; elsewhere with the directory below, the header, the
// records, the free chunk; with the directory above, the records, the free chunk, the
// header. (A NOR's first fit: ImportNor.)
TEST_P(ImportHeapPlacement, ChunksGoWhereTheFreeChunkWas) {
  Load(StorePlan(Which()));
  const std::uint32_t freeBefore = FreeChunkOffset(image);
  const DatabaseFile file = NewFile("Order", "appl", "dddd", true, false, {5, 6});
  ImportDatabase(rom, WriteIn(folder, "order.prc", file.Build()));
  ASSERT_OPEN_HEAP_OK(image);

  const std::uint32_t h = DatabaseHeaderOffset(image, 4);
  const std::uint32_t first = image.AddressToOffset(EntryChunkField(image, h, 1));
  const std::uint32_t second = image.AddressToOffset(EntryChunkField(image, h, 2));
  const std::uint32_t free = FreeChunkOffset(image);
  EXPECT_EQ(NextChunk(image, first), second);
  switch (Which()) {
    case Placement::Trg:
      EXPECT_EQ(first, freeBefore);
      EXPECT_EQ(NextChunk(image, second), h);
      EXPECT_EQ(NextChunk(image, h), free);
      EXPECT_EQ(ChunkSize(image, h), 8 + 78 + 2 * 10u);  // no record-list gap
      break;
    case Placement::DirectoryBelow:
      // The directory entry's 4 bytes came from the start of the free chunk.
      EXPECT_EQ(h, freeBefore + 4);
      EXPECT_EQ(NextChunk(image, h), first);
      EXPECT_EQ(NextChunk(image, second), free);
      EXPECT_EQ(ChunkSize(image, h), 8 + 78 + 2 * 10u + 2);
      break;
    case Placement::DirectoryAbove:
      EXPECT_EQ(first, freeBefore);
      EXPECT_EQ(NextChunk(image, second), free);
      EXPECT_EQ(NextChunk(image, free), h);
      EXPECT_EQ(ChunkSize(image, h), 8 + 78 + 2 * 10u + 2);
      break;
  }
  // Odd data gets a zero pad byte and flag 1; even data neither.
  EXPECT_EQ(ChunkFlags(image, first), 1);
  EXPECT_EQ(image.Read8(first + 5), 0);
  EXPECT_EQ(ChunkSize(image, first), 8 + 6u);
  EXPECT_EQ(ChunkFlags(image, second), 0);
  EXPECT_EQ(ChunkSize(image, second), 8 + 6u);
  EXPECT_EQ(ChunkOwner(image, h), layout4.headerChunkOwner);
  EXPECT_EQ(ChunkOwner(image, first), layout4.recordChunkOwner);
}

// An import followed by the removal of the same database gives the heap back.
TEST_P(ImportPlacement, RemovalUndoesTheImport) {
  Load(StorePlan(Which()));
  HeapModel before = DecodeOpenImage(image);
  DatabaseFile file = NewFile("Round", "appl", "dddd", false, true, {301, 0, 2, 3});
  file.appInfo = PatternRecord(99, 3);
  file.sortInfo = PatternRecord(12, 4);
  ImportDatabase(rom, WriteIn(folder, "round.pdb", file.Build()));
  RemovalRule(rom, 4);
  ASSERT_OPEN_HEAP_OK(image);
  ExpectNorFixedBytesKept();
  before.storeCreated = fixedPalmTime;
  EXPECT_SAME_HEAP(before, DecodeOpenImage(image));
  EXPECT_TRUE(dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Import, ImportPlacement, EveryPlacementFormatAndNor(),
                         PlacementAndFormatName);
INSTANTIATE_TEST_SUITE_P(Import, ImportHeapPlacement, EveryPlacementAndFormat(),
                         PlacementAndFormatName);

using ImportTest = EditTest;

// The directory stays sorted by the 8-byte type+creator string, compared as unsigned
// bytes; an equal string goes before the databases that have it.
// With the directory below the free chunk, a header field that designates bytes of the
// free chunk (which only a damaged ROM has) moves with the new database by the
// directory's new 4 bytes, as everything between the entry and the free chunk does; the
// import lists the database once it is written, rather than first, to keep it so.
TEST_F(ImportTest, AnAddressIntoTheFreeChunkMovesWithTheNewDatabase) {
  Load(StorePlan(Placement::DirectoryBelow));
  const RomFormat& f = image.Format();
  const std::uint32_t free = FreeChunkOffset(image);
  for (const std::uint32_t into : {free + 1, free + 16, free + 180}) {
    SCOPED_TRACE(into - free);
    Load(StorePlan(Placement::DirectoryBelow));
    image.Write32(f.splashScreenAddress, image.OffsetToAddress(into));
    const DatabaseFile file = NewFile("Moved", "DATA", "move", false, true, {40, 2, 99});
    ASSERT_EQ(ImportDatabase(rom, WriteIn(folder, "moved.pdb", file.Build())).outcome,
              ImportOutcome::Imported);
    EXPECT_EQ(image.AddressToOffset(f.splashScreenAddress), into + 4);
  }
}

// A Palm OS 3/4 directory sorts by type and creator alone, and a NOR's by the name too
// (the heap checker's "directory order" rule judges the whole of it).
TEST_F(ImportTest, DirectoryStaysSorted) {
  struct Row {
    const char* label;
    std::string type;
    std::string creator;
    std::string name;
    std::uint32_t position;
    std::uint32_t norPosition;
  };
  const std::vector<Row> rows = {
      {"before all", "AAAA", "zzzz", "New One", 1, 1},
      {"zero bytes sort first", std::string("DATA\0\0\0\0", 8), "", "New One", 1, 1},
      {"equal to the first", "DATA", "aaaa", "New One", 1, 2},
      {"equal to the first, a name before its", "DATA", "aaaa", "Aardvark", 1, 1},
      {"equal to a later one", "appl", "gggg", "New One", 4, 5},
      {"equal to a later one, a name before its", "appl", "gggg", "Delta", 4, 4},
      {"between two", "appl", "cccc", "New One", 4, 4},
      {"high bytes sort last", "\xE4\xE4\xE4\xE4", "zzzz", "New One", 7, 7},
      {"after all", "zzzz", "zzzz", "New One", 7, 7},
  };
  for (const RomFormat* layout : {&palmOs4Format, &palmOs5Format}) {
    format = layout;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.label) + ", " + layout->name);
      Load(StorePlan(Placement::DirectoryBelow));
      DatabaseFile file = NewFile(row.name, row.type, row.creator, false, false, {4});
      ImportDatabase(rom, WriteIn(folder, "new.pdb", file.Build()));
      ASSERT_EQ(DatabaseCount(image), 7u);
      EXPECT_EQ(
          ReadName(image, DatabaseHeaderOffset(image, Nor() ? row.norPosition : row.position)),
          row.name);
      for (std::uint32_t k = 1; k < DatabaseCount(image); ++k) {
        EXPECT_LE(TypeCreator(image, DatabaseHeaderOffset(image, k)),
                  TypeCreator(image, DatabaseHeaderOffset(image, k + 1)));
      }
      EXPECT_OPEN_HEAP_OK(image);
    }
  }
}

// A NOR import takes the lowest free chunk that holds all of the database, wherever that
// chunk lies: the store's free space is in several chunks, and one database is never
// split across them. A free chunk of exactly the space needed is enough, and is used up.
TEST_F(ImportTest, NorFirstFitAndExactFit) {
  format = &palmOs5Format;
  const RomPlan plan = StorePlan(Placement::DirectoryAbove);
  // Data offsets of the free chunks: 4096 bytes low in the heap, the rest in the middle,
  // 64 bytes higher up.
  const Os5Layout layout = BuildOs5Rom(NorTwinOf(plan)).layout;
  ASSERT_EQ(layout.gaps.size(), 3u);
  Load(plan);
  // The NOR offsets of every chunk of database `position`, by the store's own fields.
  const auto chunksOf = [&](std::uint32_t position) {
    const Bytes nor = ImageBytes();
    const auto at = [&](std::uint32_t offset) {
      return GetLittleEndianOrZero(nor, offset, 4) - os5::cardBase;
    };
    const std::uint32_t directory = at(os5::store + os5::storeDirectory);
    const std::uint32_t header = at(directory + os5::directoryEntries + 4 * (position - 1));
    std::vector<std::uint32_t> chunks = {header};
    const bool resource = (GetLittleEndianOrZero(nor, header + 0x20, 2) & 1) != 0;
    const std::uint32_t entry = resource ? os5::resourceEntrySize : os5::recordEntrySize;
    const std::uint32_t count = GetLittleEndianOrZero(nor, header + os5::dbCount, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t field = header + os5::dbEntries + entry * i + (resource ? 8 : 0);
      if (GetLittleEndianOrZero(nor, field, 4) != 0) chunks.push_back(at(field));
    }
    for (const std::uint32_t field : {os5::dbAppInfo, os5::dbSortInfo}) {
      if (GetLittleEndianOrZero(nor, header + field, 4) != 0) chunks.push_back(at(header + field));
    }
    return chunks;
  };
  struct Row {
    const char* label = "";
    DatabaseFile file;
    std::uint32_t gap = 0;  // the free chunk it goes into
  };
  const Row rows[] = {
      {"a small one, low", NewFile("Small", "DATA", "ssss", false, true, {100, 0, 900}), 0},
      {"one that only the middle holds", NewFile("Large", "DATA", "llll", true, true, {5000}), 1},
      {"the rest of the low one", NewFile("Rest", "appl", "rrrr", true, true, {2800}), 0},
      {"what the low one no longer holds", NewFile("More", "appl", "mmmm", true, true, {300}), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ImportResult result =
        ImportDatabase(rom, WriteIn(folder, row.file.name + ".pdb", row.file.Build()));
    ASSERT_EQ(result.outcome, ImportOutcome::Imported) << result.detail;
    const std::uint32_t start = layout.gaps[row.gap] - 8;
    const std::uint32_t end = row.gap == 0 ? start + 4096 : layout.gaps[2] - 8;
    for (const std::uint32_t chunk : chunksOf(result.position)) {
      EXPECT_GE(chunk, start + 8);
      EXPECT_LT(chunk, end);
    }
    ASSERT_OPEN_HEAP_OK(image);
    ExpectNorFixedBytesKept();
  }

  // One free chunk of exactly the space, the rest of the heap a database's record.
  const DatabaseFile file = NewFile("Fit", "DATA", "ffff", false, false, {101, 20});
  const std::string path = WriteIn(folder, "fit.pdb", file.Build());
  const std::uint32_t needed = NorChunkBytes(file) + DirectoryGrowth(7);
  for (const std::uint32_t shortBy : {8u, 0u}) {
    SCOPED_TRACE(shortBy);
    rom = Rom{};
    dialogs.messages.clear();
    Os5RomPlan exact = NorTwinOf(plan);
    exact.databases.push_back(Db("Filler", "DATA", "fill", Side::Above, false, {8}));
    exact.gaps = {{Os5GapPlan::Kind::Free, needed - shortBy, 0x00, 2},
                  {Os5GapPlan::Kind::Free, {}, 0x00, 6}};
    const Os5Layout rest = BuildOs5Rom(exact).layout;
    exact.databases.back().records[0].data = Pattern(8 + rest.directory - rest.gaps[1], 1);
    exact.gaps.pop_back();
    LoadNor(exact, "exact fit short by " + std::to_string(shortBy));
    const Bytes before = ImageBytes();
    const ImportResult result = ImportDatabase(rom, path);
    EXPECT_EQ(result.needed, needed);
    EXPECT_EQ(result.free, needed - shortBy);
    if (shortBy != 0) {
      EXPECT_EQ(result.outcome, ImportOutcome::NoRoom);
      EXPECT_EQ(dialogs.messages,
                std::vector<std::string>{"Not enough free space to import fit.pdb!"});
      EXPECT_EQ(ImageBytes(), before);
      EXPECT_FALSE(rom.modified);
    } else {
      EXPECT_EQ(result.outcome, ImportOutcome::Imported) << result.detail;
      EXPECT_TRUE(dialogs.messages.empty());
      EXPECT_EQ(FreeBytes(image), 0u);
      EXPECT_EQ(DatabaseCount(image), 8u);
      EXPECT_OPEN_HEAP_OK(image);
      ExpectNorFixedBytesKept();
    }
  }
}

// An import inserts its directory entry, and the stretch between the free chunk and the
// directory above it moves. In a version-5 ROM whose boot code lies there, the image
// offsets at 0, 122 and 170 and the card address at 504 move by the same distance as the
// reset code's card address, and all of them still designate their bytes.
TEST_F(ImportTest, Version5BootPointersMoveWithTheirCode) {
  RomPlan plan = StorePlan(Placement::DirectoryAbove);
  plan.headerVersion = 5;
  SystemChunkPlan boot = SystemChunk(256, Side::Above, {layout4.resetCodeAddress});
  boot.designatedAt = {{layout4.bootEntryOffset, 244}};
  SystemChunkPlan hardware = SystemChunk(30, Side::Above, {layout4.secondStartupCodeAddress});
  hardware.designatedAt = {{layout4.halEntryOffset, 2}, {layout4.secondHalEntryOffset, 14}};
  plan.systemChunks =
      std::vector{SystemChunk(24, Side::Below), boot, hardware,
                  SystemChunk(20, Side::Above, {layout4.thirdStartupCodeAddress}, 6)};
  Load(plan);
  const std::uint32_t fields[] = {layout4.bootEntryOffset, layout4.halEntryOffset,
                                  layout4.secondHalEntryOffset, layout4.thirdStartupCodeAddress,
                                  layout4.resetCodeAddress};
  std::vector<std::uint32_t> before;
  for (const std::uint32_t field : fields) before.push_back(image.Read32(field));
  const HeapModel opened = DecodeOpenImage(image);

  ASSERT_EQ(ImportDatabase(rom, WriteIn(folder, "new.pdb",
                                        NewFile("New", "DATA", "nnnn", false, false, {12}).Build()))
                .outcome,
            ImportOutcome::Imported);
  EXPECT_OPEN_HEAP_OK(image);
  const std::uint32_t moved = image.Read32(layout4.resetCodeAddress) - before.back();
  EXPECT_NE(moved, 0u);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(image.Read32(fields[i]) - before[i], moved) << "the field at " << fields[i];
  }
  EXPECT_EQ(DecodeOpenImage(image).headerAddresses, opened.headerAddresses);
}

// Only the same type+creator string with the same name is a duplicate, on a NOR too.
TEST_F(ImportTest, DuplicateAndNearMisses) {
  struct Row {
    const char* label;
    std::string name;
    std::string type;
    std::string creator;
    bool duplicate;
  };
  const std::vector<Row> rows = {
      {"same all", "Gamma", "appl", "gggg", true},
      {"other creator", "Gamma", "appl", "gggG", false},
      {"other type", "Gamma", "appL", "gggg", false},
      {"name in other case", "gamma", "appl", "gggg", false},
      {"longer name", "Gamma ", "appl", "gggg", false},
      {"shorter name", "Gamm", "appl", "gggg", false},
  };
  for (const RomFormat* layout : {&palmOs4Format, &palmOs5Format}) {
    format = layout;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.label) + ", " + layout->name);
      rom = Rom{};
      dialogs.messages.clear();
      Load(StorePlan(Placement::DirectoryAbove));
      const Bytes before = ImageBytes();
      ImportDatabase(rom,
                     WriteIn(folder, "x.prc",
                             NewFile(row.name, row.type, row.creator, true, false, {8}).Build()));
      if (row.duplicate) {
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Database already exists!"});
        EXPECT_EQ(ImageBytes(), before);
        EXPECT_FALSE(rom.modified);
      } else {
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(DatabaseCount(image), 7u);
        EXPECT_OPEN_HEAP_OK(image);
        // Beside a name of its type and creator, the store still saves and opens again.
        EXPECT_EQ(SavesAndReopensAsTheSameStore(rom, folder.File("Corvale.ROM")), "");
      }
    }
  }
}

// A NOR database taken out and imported again fits where it was: its chunks go back into
// the free chunk they left, and the 8 bytes its removal took off the directory's chunk (an
// odd count of databases to an even one) come back from the last free chunk below the
// directory, which is another one here: 64 bytes between the last database and the
// directory, the store's only other free space. The room test counts the two apart, as
// the placement does: the database's chunks alone exceed no free chunk, though with the
// directory's growth they exceed the largest. (With no free chunk between the database and
// the directory, the removal gives the 8 bytes to the database's own free chunk.)
TEST_F(ImportTest, NorRemovedDatabaseFitsAgainWhereItWas) {
  format = &palmOs5Format;
  // Os5TwinPlan's seven databases, but for Empty a system database whose record takes all
  // the heap the others leave but for the 64 bytes.
  Os5RomPlan plan = Os5TwinPlan();
  std::erase_if(plan.databases, [](const DatabasePlan& db) { return db.name == "Empty"; });
  plan.databases.push_back(Db("Filler", "DATA", "psys", Side::Above, false, {8}));
  plan.gaps = {{Os5GapPlan::Kind::Free, {}, 0x00, 5}, {Os5GapPlan::Kind::Free, 64, 0x00, 6}};
  const Os5Layout rest = BuildOs5Rom(plan).layout;
  const auto after = std::upper_bound(rest.heapOrder.begin(), rest.heapOrder.end(), rest.gaps[0]);
  ASSERT_NE(after, rest.heapOrder.end());
  plan.databases.back().records[0].data = Pattern(8 + *after - rest.gaps[0], 1);
  plan.gaps.erase(plan.gaps.begin());
  LoadNor(plan, "64 bytes free below the directory");
  ASSERT_EQ(DatabaseCount(image), 7u);
  ASSERT_EQ(FreeBytes(image), 64u);
  const std::uint32_t position = 1;
  ASSERT_EQ(ReadName(image, DatabaseHeaderOffset(image, position)), "MemoDB");
  const std::string path = folder.File("MemoDB.pdb").string();
  ASSERT_EQ(ExtractDatabase(image, position, path, false), ExtractOutcome::Written);
  const HeapModel before = DecodeOpenImage(image);

  const RemovalResult removed = RemovalRule(rom, position);
  ASSERT_EQ(removed.outcome, RemovalOutcome::Removed);
  const ImportResult imported = ImportDatabase(rom, path);
  EXPECT_EQ(imported.outcome, ImportOutcome::Imported) << imported.detail;
  EXPECT_EQ(imported.position, position);
  EXPECT_EQ(FreeBytes(image), 64u);
  EXPECT_OPEN_HEAP_OK(image);
  HeapModel expected = before;
  expected.storeCreated = fixedPalmTime;
  EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
}

TEST_F(ImportTest, SameFileTwiceIsADuplicate) {
  Load(StorePlan(Placement::Trg));
  const std::string path =
      WriteIn(folder, "twice.pdb", NewFile("Twice", "DATA", "tttt", false, true, {3}).Build());
  const std::uint32_t first = ImportDatabase(rom, path).position;
  ASSERT_TRUE(dialogs.messages.empty());
  const Bytes before = ImageBytes();
  const ImportResult again = ImportDatabase(rom, path);
  EXPECT_EQ(again.outcome, ImportOutcome::Duplicate);
  EXPECT_EQ(again.existing, first);
  EXPECT_EQ(again.detail, path + ": the store already holds \"Twice\" at #" +
                              std::to_string(first) +
                              ", of the same name, type (DATA) and creator (tttt)");
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Database already exists!"});
  EXPECT_EQ(ImageBytes(), before);
}

// The space test: equal is enough, and the free chunk keeps just its header.
TEST_F(ImportTest, ExactFitAndTooLarge) {
  for (Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    SCOPED_TRACE(PlacementName(placement));
    const bool trg = placement == Placement::Trg;
    const DatabaseFile file = NewFile("Fit", "DATA", "ffff", false, false, {101, 20});
    const std::string path = WriteIn(folder, "fit.pdb", file.Build());
    for (std::uint32_t shortBy : {2u, 0u}) {
      rom = Rom{};
      dialogs.messages.clear();
      RomPlan plan = StorePlan(placement);
      plan.romSize.reset();
      plan.freeBytes = SpaceNeeded(file, trg) - shortBy;
      Load(plan);
      const Bytes before = ImageBytes();
      const ImportResult result = ImportDatabase(rom, path);
      EXPECT_EQ(result.outcome, shortBy != 0 ? ImportOutcome::NoRoom : ImportOutcome::Imported);
      const std::uint32_t needed = SpaceNeeded(file, trg);
      EXPECT_EQ(result.needed, needed);
      EXPECT_EQ(result.free, needed - shortBy);
      if (shortBy != 0) {
        EXPECT_EQ(result.detail, path + ": the database needs " + std::to_string(needed) +
                                     " bytes of the store, 2 more than the " +
                                     std::to_string(needed - 2) + " free");
        EXPECT_EQ(dialogs.messages,
                  std::vector<std::string>{"Not enough free space to import fit.pdb!"});
        EXPECT_EQ(ImageBytes(), before);
        EXPECT_FALSE(rom.modified);
      } else {
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(FreeBytes(image), 0u);
        EXPECT_EQ(DatabaseCount(image), 7u);
        EXPECT_OPEN_HEAP_OK(image);
      }
    }
  }
}

TEST_F(ImportTest, UnreadableFileChangesNothing) {
  Load(StorePlan(Placement::DirectoryBelow));
  const Bytes before = ImageBytes();
  Bytes damaged = NewFile("Bad", "DATA", "bbbb", false, false, {4, 5}).Build();
  damaged.resize(78 + 8 + 3);  // the record list is cut short
  const std::string badPath = WriteIn(folder, "bad.pdb", damaged);
  const ImportResult bad = ImportDatabase(rom, badPath);
  EXPECT_EQ(bad.outcome, ImportOutcome::Unreadable);
  EXPECT_EQ(bad.file.refusedBy, FileCheck::ShorterThanList);
  EXPECT_EQ(bad.detail, badPath +
                            ": the file (89 bytes) is shorter than its list of 2 records of 8 "
                            "bytes, which ends at 94");
  // Files that are not there or are no file say so in the system's words.
  const std::string absentPath = (folder.Path() / "absent.prc").string();
  const ImportResult absent = ImportDatabase(rom, absentPath);
  EXPECT_EQ(absent.outcome, ImportOutcome::Unreadable);
  EXPECT_EQ(absent.file.refusedBy, FileCheck::NotAFile);
  EXPECT_EQ(absent.detail, absentPath + ": cannot read the file: No such file or directory");
  const ImportResult aFolder = ImportDatabase(rom, folder.Path().string());
  EXPECT_EQ(aFolder.detail, folder.Path().string() + ": a folder, not a database file");
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{"Error reading bad.pdb!", "Error reading absent.prc!",
                                      "Error reading " + folder.Path().filename().string() + "!"}));
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_FALSE(rom.modified);
}

// A ROM image is no database, whatever it is named: by its name, by the card signature at
// offset 8, or after the small ROM that a Palm V file carries in front.
TEST_F(ImportTest, ARomImageIsRefusedAsOne) {
  Load(StorePlan(Placement::DirectoryBelow));
  const Bytes before = ImageBytes();
  RomPlan palmV;
  palmV.leadingBlock = true;
  palmV.databases = {Db("Some", "DATA", "ssss", Side::Below, false, {4})};
  const struct {
    const char* name;
    Bytes bytes;
    const char* sign;
  } rows[] = {
      {"palmv.rom", NewFile("Rom", "DATA", "rrrr", false, false, {4}).Build(),
       "the file is named as a ROM image (.rom), not a database"},
      {"plain.bin", BuildRomFile(RomPlan{}),
       "the file holds a ROM image (the card signature 0xFEEDBEEF at offset 8), not a database"},
      {"palmv.img", BuildRomFile(palmV),
       "the file holds a ROM image (the card signature 0xFEEDBEEF at offset 32776, after a "
       "32768-byte small ROM), not a database"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    dialogs.messages.clear();
    const std::string path = WriteIn(folder, row.name, row.bytes);
    const ImportResult result = ImportDatabase(rom, path);
    EXPECT_EQ(result.outcome, ImportOutcome::RomImage);
    EXPECT_EQ(result.detail, path + ": " + row.sign);
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Can't import " + std::string(row.name) +
                                       ": it is a ROM image, not a Palm OS database!"});
  }
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_FALSE(rom.modified);
}

TEST_F(ImportTest, InputOutputErrorReachesTheCallerBeforeTheImageChanges) {
  if (!std::filesystem::is_regular_file("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  Load(StorePlan(Placement::DirectoryAbove));
  const Bytes before = ImageBytes();
  EXPECT_THROW(ImportDatabase(rom, "/proc/self/mem"), std::system_error);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ImageBytes(), before);
  EXPECT_FALSE(rom.modified);
}

// Real files that Palm programs wrote import into every placement.
TEST_F(ImportTest, RealFiles) {
  if (!std::filesystem::is_directory(CORVALE_SHARED_TESTDATA)) {
    GTEST_SKIP() << "no shared test data at " << CORVALE_SHARED_TESTDATA;
  }
  const std::filesystem::path shared(CORVALE_SHARED_TESTDATA);
  for (Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    SCOPED_TRACE(PlacementName(placement));
    rom = Rom{};
    dialogs.messages.clear();
    Load(StorePlan(placement));
    for (const char* name :
         {"BlueBlocks.prc", "OnBoard.prc", "OnBoardHeaderV40.pdb", "MemoDB.pdb", "ToDoDB.pdb",
          "DatebookDB.pdb", "ExpenseDB.pdb", "AddressDB-Palm_V-FR.pdb"}) {
      SCOPED_TRACE(name);
      const Bytes file = ReadFile(shared / name);
      const std::uint32_t appInfo = Get32(file, 52);
      ImportDatabase(rom, (shared / name).string());
      // The AppInfo block came in as a chunk of its own, byte for byte.
      const std::string fileName(reinterpret_cast<const char*>(file.data()),
                                 strnlen(reinterpret_cast<const char*>(file.data()), 32));
      std::uint32_t h = 0;
      for (std::uint32_t k = 1; k <= DatabaseCount(image); ++k) {
        if (ReadName(image, DatabaseHeaderOffset(image, k)) == fileName)
          h = DatabaseHeaderOffset(image, k);
      }
      ASSERT_NE(h, 0u);
      EXPECT_EQ(image.Read32(h + layout4.dbSortInfo), 0u);
      if (appInfo == 0) {
        EXPECT_EQ(image.Read32(h + layout4.dbAppInfo), 0u);
        continue;
      }
      ASSERT_NE(image.Read32(h + layout4.dbAppInfo), 0u);
      const std::uint32_t chunk = image.AddressToOffset(h + layout4.dbAppInfo);
      const std::uint32_t firstRecord =
          RecordCount(image, h) == 0 ? static_cast<std::uint32_t>(file.size()) : Get32(file, 78);
      ASSERT_EQ(ChunkSize(image, chunk) - 8 - ChunkFlags(image, chunk), firstRecord - appInfo);
      EXPECT_TRUE(std::equal(file.begin() + appInfo, file.begin() + firstRecord,
                             WholeImage(image).begin() + chunk));
    }
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
    EXPECT_EQ(DatabaseCount(image), 14u);
    EXPECT_OPEN_HEAP_OK(image);
  }
}

}  // namespace
}  // namespace corvale::testing
