// The same stores in the Palm OS 3/4 layout and in the byte-swapped test layout: opening,
// the listing, extraction, an import, a removal and saving do the same on both, byte for
// byte once the byte order is turned back, and the heap checker finds each sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/rom.h"
#include "lifecycle/save_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "support/byte_swap.h"
#include "support/database_file_builder.h"
#include "support/fixed_clock.h"
#include "support/heap_checker.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"
#include "support/store_variants.h"

namespace corvale::testing {
namespace {

// Empty when the two are equal, else where they first differ.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
  if (a == b) return {};
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "the bytes differ from offset " + std::to_string(i) + " (" + std::to_string(a.size()) +
         " and " + std::to_string(b.size()) + " bytes)";
}

// The image's ROM bytes in the Palm OS 3/4 byte order, but for the stored checksum,
// which is of the bytes in their own order.
Bytes BigEndianRom(const RomImage& image) {
  const auto bytes = image.Bytes().first(image.RomSize());
  Bytes rom(bytes.begin(), bytes.end());
  if (image.Format().byteOrder != ByteOrder::BigEndian) {
    rom = SwapByteOrder(rom, ByteOrder::LittleEndian);
  }
  rom.at(layout4.checksumField) = 0;
  rom.at(layout4.checksumField + 1) = 0;
  return rom;
}

class RomFormats : public ::testing::TestWithParam<StoreVariant> {
 protected:
  // Opens the variant's file in both layouts; false when either is refused.
  void OpenBoth() {
    const Bytes file = BuildRomFile(GetParam().plan);
    ASSERT_FALSE(file.empty());
    const Bytes swapped = ToLayout(file, byteSwappedTestFormat);
    WriteFile(folder.File("big.rom"), file);
    WriteFile(folder.File("swapped.rom"), swapped);
    const OpenReport big = OpenRom(roms[0], folder.File("big.rom").string(), testFormats);
    const OpenReport little = OpenRom(roms[1], folder.File("swapped.rom").string(), testFormats);
    ASSERT_EQ(big.refusedBy, OpenCheck::Accepted) << big.detail;
    ASSERT_EQ(little.refusedBy, OpenCheck::Accepted) << little.detail;
    ASSERT_EQ(&roms[0].image.Format(), &palmOs4Format);
    ASSERT_EQ(&roms[1].image.Format(), &byteSwappedTestFormat);
    EXPECT_EQ(big.trgRepaired, little.trgRepaired);
    EXPECT_EQ(big.grown, little.grown);
  }
  // Both images hold the same store: the same bytes once in one byte order, a sound heap.
  void ExpectTheSame(const char* after) {
    SCOPED_TRACE(after);
    const Bytes big = BigEndianRom(roms[0].image);
    EXPECT_TRUE(HeapIsSound(VerifyHeap(big, LinkForm::Open)));
    EXPECT_EQ(FirstDifference(BigEndianRom(roms[1].image), big), "");
    EXPECT_EQ(ListedDatabases(roms[1].image), ListedDatabases(roms[0].image));
    EXPECT_EQ(roms[1].modified, roms[0].modified);
  }

  FixedClock clock;
  ScriptedDialogs dialogs;
  ScratchFolder folder;
  Rom roms[2];
};

TEST_P(RomFormats, OpenImportRemoveExtractAndSaveAgree) {
  OpenBoth();
  if (HasFatalFailure()) return;
  ExpectTheSame("opening");

  // Every database extracts to the same file.
  for (std::uint32_t p = 1; p <= DatabaseCount(roms[0].image); ++p) {
    EXPECT_EQ(
        FirstDifference(DatabaseFileBytes(roms[1].image, p), DatabaseFileBytes(roms[0].image, p)),
        "")
        << p;
  }

  // An import of a resource and of a record database, with blocks and an empty record.
  DatabaseFile resources = FileWithRecords(3, {40, 0, 7}, true, true);
  resources.name = "Imported Code";
  resources.type = "appl";
  resources.creator = "impt";
  resources.appInfo = PatternRecord(11, 3);
  DatabaseFile records = FileWithRecords(2, {9, 300}, false, false);
  records.name = "Imported Data";
  records.creator = "impd";
  records.sortInfo = PatternRecord(6, 5);
  for (const DatabaseFile* file : {&resources, &records}) {
    const std::string path = WriteIn(folder, file->name + ".pdb", file->Build());
    const ImportResult big = ImportDatabase(roms[0], path);
    const ImportResult little = ImportDatabase(roms[1], path);
    ASSERT_EQ(big.outcome, ImportOutcome::Imported) << big.detail;
    EXPECT_EQ(little.outcome, big.outcome) << little.detail;
    EXPECT_EQ(little.position, big.position);
    EXPECT_EQ(FirstDifference(DatabaseFileBytes(roms[1].image, big.position),
                              DatabaseFileBytes(roms[0].image, big.position)),
              "");
    ExpectTheSame("an import");
  }

  // A removal of the first database the rule lets go, its overlays answered No.
  std::uint32_t removed = 0;
  for (std::uint32_t p = 1; p <= DatabaseCount(roms[0].image) && removed == 0; ++p) {
    if (!ProtectionOf(roms[0].image, p).Protected()) removed = p;
  }
  ASSERT_NE(removed, 0u);
  dialogs.unscriptedAnswer = Answer::No;
  const RemovalResult big = RemovalRule(roms[0], static_cast<std::uint16_t>(removed));
  const RemovalResult little = RemovalRule(roms[1], static_cast<std::uint16_t>(removed));
  ASSERT_EQ(big.outcome, RemovalOutcome::Removed) << big.detail;
  EXPECT_EQ(little.removed, big.removed);
  ExpectTheSame("a removal");

  // Saving writes the same file, and the byte-swapped one opens again as it was saved.
  ASSERT_TRUE(SaveRom(roms[0].image, folder.File("big-saved.rom").string()));
  ASSERT_TRUE(SaveRom(roms[1].image, folder.File("swapped-saved.rom").string()));
  const Bytes savedBig = ReadFile(folder.File("big-saved.rom"));
  EXPECT_FILE_HEAP_OK(savedBig);
  Bytes savedLittle =
      SwapByteOrder(ReadFile(folder.File("swapped-saved.rom")), ByteOrder::LittleEndian);
  FixChecksum(savedLittle);
  EXPECT_EQ(FirstDifference(savedLittle, savedBig), "");
  Rom reopened;
  const OpenReport again =
      OpenRom(reopened, folder.File("swapped-saved.rom").string(), testFormats);
  ASSERT_EQ(again.refusedBy, OpenCheck::Accepted) << again.detail;
  EXPECT_EQ(ListedDatabases(reopened.image), ListedDatabases(roms[0].image));
}

INSTANTIATE_TEST_SUITE_P(Formats, RomFormats, ::testing::ValuesIn(StoreVariants()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvale::testing
