// Every kind of ROM the builder makes goes through opening, saving and opening again and
// comes out as it went in, in the Palm OS 3/4 layout and in the byte-swapped test layout,
// and so do the Palm OS 5 NOR twins.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "lifecycle/lifecycle_fixture.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/saving.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/byte_swap.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/store_variants.h"

namespace corvale::testing {
namespace {

struct Variant {
  std::uint16_t version;
  bool trg;
  bool leadingBlock;
  bool directoryAbove;  // a TRG ROM always has its directory above the free chunk
  // The highest base from which the grown ROM still ends below 16 MB in the low 24 bits
  // of its card addresses, where they wrap.
  bool highBase = false;
  // The m515's layout: a 3801088-byte ROM behind a 64 KB small ROM, from 0x10C10000,
  // grown to fill its 4 MB chip (4128768 bytes).
  bool m515 = false;
};

// A variant in one of the layouts of testFormats.
using VariantAndFormat = std::tuple<Variant, const RomFormat*>;

std::string VariantName(const ::testing::TestParamInfo<VariantAndFormat>& row) {
  const Variant& v = std::get<0>(row.param);
  const bool swapped = std::get<1>(row.param)->byteOrder != ByteOrder::BigEndian;
  return std::string(swapped ? "ByteSwapped" : "") + "V" + std::to_string(v.version) +
         (v.trg ? "Trg" : "") + (v.leadingBlock ? "LeadingBlock" : "") +
         (v.directoryAbove ? "DirectoryAbove" : "DirectoryBelow") + (v.highBase ? "HighBase" : "") +
         (v.m515 ? "M515" : "");
}

std::vector<Variant> AllVariants() {
  std::vector<Variant> variants;
  for (const std::uint16_t version : {3, 4, 5}) {
    for (const bool leadingBlock : {false, true}) {
      variants.push_back({version, false, leadingBlock, false});
      variants.push_back({version, false, leadingBlock, true});
      variants.push_back({version, true, leadingBlock, true});
    }
  }
  variants.push_back({4, false, true, false, true});
  variants.push_back({3, true, false, true, true});
  variants.push_back({5, false, true, false, true});
  variants.push_back({5, false, true, false, false, true});
  variants.push_back({5, false, true, true, false, true});
  return variants;
}

// Each variant in each layout.
std::vector<VariantAndFormat> EveryLayout() {
  std::vector<VariantAndFormat> rows;
  for (const RomFormat* format : testFormats) {
    for (const Variant& v : AllVariants()) rows.emplace_back(v, format);
  }
  return rows;
}

class RoundTrip : public LifecycleTest, public ::testing::WithParamInterface<VariantAndFormat> {};

TEST_P(RoundTrip, SavedFileIsTheRomThatWasOpened) {
  const Variant& v = std::get<0>(GetParam());
  const RomFormat& format = *std::get<1>(GetParam());
  formats = testFormats;
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = v.version;
  plan.trg = v.trg;
  plan.leadingBlock = v.leadingBlock;
  plan.directoryAbove = v.directoryAbove;
  if (v.highBase) plan.romBase = 0x10E0'7FFA;
  std::uint32_t grown = openRomSize;
  if (v.m515) {
    plan.romBase = 0x10C1'0000;
    plan.leadingBlockLength = 65536;
    plan.romSize = 3801088;
    grown = 4128768;
  }
  plan.chain = {ChainChunkPlan{24, 1}};  // a chain of two, across a database
  const BuiltRom built = BuildRom(plan);
  ASSERT_FALSE(built.file.empty()) << built.error;
  ASSERT_TRUE(Open(Place(ToLayout(built.file, format)))) << opening.detail;
  ASSERT_EQ(&image.Format(), &format);
  EXPECT_OPEN_HEAP_OK(image);

  // Saved as an edited image would be: grown space given back, links in file form, the
  // clock's date (which the builder also used) and the checksum. Nothing else changes,
  // so the bytes are those of the ROM without its leading block.
  rom.modified = true;
  ASSERT_EQ(SaveRules{}.Save(rom), Output());
  const Bytes written = ReadFile(Output());
  EXPECT_FILE_HEAP_OK(ToPalmOs4Layout(written, format));
  EXPECT_EQ(written, ToLayout(RomBytesOfFile(built.file), format));

  rom = Rom{};
  ASSERT_TRUE(Open(Output())) << opening.detail;
  ASSERT_EQ(&image.Format(), &format);
  EXPECT_EQ(image.RomSize(), grown);
  EXPECT_SAME_HEAP(GrownModel(built.file, grown), DecodeOpenImage(image));
  EXPECT_FALSE(rom.modified);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, RoundTrip, ::testing::ValuesIn(EveryLayout()), VariantName);

// A Palm OS 5 NOR twin, as built and with its slack turned into free chunks.
struct NorVariant {
  Os5StoreVariant store;
  bool slackFree = false;
};

std::vector<NorVariant> NorVariants() {
  std::vector<NorVariant> variants;
  for (const Os5StoreVariant& store : Os5StoreVariants()) {
    for (const bool slackFree : {false, true}) variants.push_back({store, slackFree});
  }
  return variants;
}

class NorRoundTrip : public LifecycleTest, public ::testing::WithParamInterface<NorVariant> {};

// Saved unedited, a NOR twin is the whole NOR again, as long as it was: the same store,
// nothing outside the heap changed, and where the twin holds no slack (which opening makes
// free chunks) the same bytes; opened again, the same store.
TEST_P(NorRoundTrip, SavedFileIsTheNorThatWasOpened) {
  Os5RomPlan plan = GetParam().store.plan;
  plan.storeCreated = fixedPalmTime;
  if (GetParam().slackFree) {
    for (Os5GapPlan& gap : plan.gaps) gap.kind = Os5GapPlan::Kind::Free;
  }
  const Os5BuiltRom built = BuildOs5Rom(plan);
  ASSERT_FALSE(built.file.empty()) << built.error;
  ASSERT_TRUE(Open(Place(built.file))) << opening.detail;
  ASSERT_TRUE(image.IsNor());
  EXPECT_OPEN_HEAP_OK(image);
  const HeapModel model = DecodeFile(built.file);
  EXPECT_SAME_HEAP(model, DecodeOpenImage(image));

  rom.modified = true;
  ASSERT_EQ(SaveRules{}.Save(rom), Output());
  const Bytes written = ReadFile(Output());
  ASSERT_EQ(written.size(), built.file.size());
  EXPECT_FILE_HEAP_OK(written);
  EXPECT_EQ(Os5FixedBytesChanged(built.file, written), std::vector<std::string>{});
  EXPECT_SAME_HEAP(model, DecodeFile(written));
  if (GetParam().slackFree) {
    EXPECT_TRUE(written == built.file) << "the saved bytes differ";
  }

  rom = Rom{};
  ASSERT_TRUE(Open(Output())) << opening.detail;
  ASSERT_TRUE(image.IsNor());
  EXPECT_SAME_HEAP(model, DecodeOpenImage(image));
  EXPECT_FALSE(rom.modified);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, NorRoundTrip, ::testing::ValuesIn(NorVariants()),
                         [](const ::testing::TestParamInfo<NorVariant>& row) {
                           return std::string(row.param.store.name) +
                                  (row.param.slackFree ? "SlackFree" : "");
                         });

}  // namespace
}  // namespace corvale::testing
