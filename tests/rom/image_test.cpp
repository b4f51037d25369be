// Field access, address conversion and the values derived from the image.
#include "rom/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "rom/directory.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "rom/store_date.h"
#include "support/fixed_clock.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale {
namespace {

using testing::Bytes;

class ImageTest : public ::testing::Test {
 protected:
  void PutText(std::uint32_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      image.Write8(offset + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
  }

  RomImage image;
};

TEST_F(ImageTest, FieldsAreBigEndian) {
  image.Write32(200, 0x11223344);
  EXPECT_EQ(image.Read8(200), 0x11);
  EXPECT_EQ(image.Read8(203), 0x44);
  EXPECT_EQ(image.Read16(201), 0x2233u);
  EXPECT_EQ(image.Read24(201), 0x223344u);
  image.Write24(300, 0xAABBCCDD);  // only the low 24 bits
  EXPECT_EQ(image.Read32(299), 0x00BBCCDDu);
  image.Write16(400, 0x12345);
  EXPECT_EQ(image.Read24(400), 0x234500u);
  image.Write32(500, 2);
  image.Add32(500, -3);  // modulo 2^32
  EXPECT_EQ(image.Read32(500), 0xFFFFFFFFu);
}

// A corrupt stored address can send any access anywhere; the image is the only memory
// touched, and a read or write beyond it behaves as if the image were surrounded by 0.
TEST_F(ImageTest, AccessBeyondTheImageReadsZeroAndWritesNothing) {
  const std::uint32_t last = romImageCapacity - 1;
  image.Write8(last, 0xAB);
  EXPECT_EQ(image.Read32(last), 0xAB000000u);
  EXPECT_EQ(image.Read24(last - 1), 0x00AB00u);
  EXPECT_EQ(image.Read16(romImageCapacity), 0u);
  EXPECT_EQ(image.Read32(0xFFFFFFFFu), 0u);  // offset + width wraps in 32 bits
  EXPECT_EQ(image.Read32(0xFFFFFFFEu), 0u);

  image.Write32(last - 1, 0x11223344);  // the bytes inside are written, the rest dropped
  EXPECT_EQ(image.Read8(last - 1), 0x11);
  EXPECT_EQ(image.Read8(last), 0x22);
  EXPECT_EQ(image.Read8(0), 0x00);  // nothing wrapped round to the start

  const std::vector<std::uint8_t> before(image.Bytes().begin(), image.Bytes().end());
  for (std::uint32_t offset : {romImageCapacity, romImageCapacity + 1, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
    image.Write8(offset, 1);
    image.Write16(offset, 0xFFFF);
    image.Write24(offset, 0xFFFFFF);
    image.Write32(offset, 0xFFFFFFFF);
    image.Add32(offset, 5);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), image.Bytes().begin()));
}

TEST_F(ImageTest, AddressToOffsetUsesTheLow24BitsOfAddressAndBase) {
  image.Write32(layout4.bigRomAddress, 0x10C00000);
  struct Case {
    std::uint32_t stored;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {0x10C00000, 0},
      {0x10C0022A, 554},
      {0xEEC0022A, 554},  // top byte ignored
      {0x00C0022A, 554},
      {0x10BFFFFF, 0xFFFFFFFFu},  // one below the base
      {0x10500000, 0xFF900000u},
      // Past 16 MB, where the low 24 bits begin again: within the image's reach (its
      // capacity and an end marker) from the base, the offset counted on.
      {0x11000004, 0x400004u},
      {0x11400004, romImageCapacity + 4},
      {0x11400005, 0xFF800005u},
  };
  for (const Case& c : cases) {
    image.Write32(600, c.stored);
    EXPECT_EQ(image.AddressToOffset(600), c.offset) << std::hex << c.stored;
  }
  image.Write32(layout4.bigRomAddress, 0xFFC00000);  // the base's top byte takes no part either
  image.Write32(600, 0x10C00010);
  EXPECT_EQ(image.AddressToOffset(600), 16u);
  EXPECT_EQ(image.OffsetToAddress(16), 0xFFC00010u);
}

TEST_F(ImageTest, ReadNameStopsAtZeroOrAfter32Bytes) {
  EXPECT_EQ(ReadName(image, 700), "");
  PutText(700, "Memo Pad");
  EXPECT_EQ(ReadName(image, 700), "Memo Pad");
  const std::string full(32, 'N');
  PutText(800, full + "overflow");
  EXPECT_EQ(ReadName(image, 800), full);
  image.Write8(900, 0);
  PutText(901, "hidden");
  EXPECT_EQ(ReadName(image, 900), "");
  PutText(romImageCapacity - 3, "abc");  // the image's end ends the name
  EXPECT_EQ(ReadName(image, romImageCapacity - 3), "abc");
}

TEST_F(ImageTest, TypeCreatorKeepsZeroBytes) {
  const std::uint32_t h = 1000;
  PutText(h + layout4.dbType, "ab");
  PutText(h + layout4.dbCreator, std::string_view("c\0de", 4));
  EXPECT_EQ(TypeCreator(image, h), std::string("ab\0\0c\0de", 8));
  EXPECT_EQ(TypeCreator(image, h).size(), 8u);
}

TEST_F(ImageTest, TrgRomIsExactlyTheWholeManufacturerText) {
  struct Case {
    const char* text;
    bool trg;
  };
  const Case cases[] = {{"TRG Products", true},  {"TRG PRODUCTS", false},
                        {"trg products", false}, {"TRG Products Inc", false},
                        {"TRG Product", false},  {"", false}};
  for (const Case& c : cases) {
    for (std::uint32_t i = 0; i < 32; ++i) image.Write8(layout4.manufacturer + i, 0);
    PutText(layout4.manufacturer, c.text);
    EXPECT_EQ(IsTrgRom(image), c.trg) << c.text;
    EXPECT_EQ(FillByte(image), c.trg ? 0xFF : 0x00) << c.text;
    EXPECT_EQ(RecordListGap(image), c.trg ? 0u : 2u) << c.text;
  }
}

TEST_F(ImageTest, DatabaseSizeCountsHeaderRecordsAndEntry) {
  testing::RomPlan plan;
  testing::DatabasePlan empty;
  empty.name = "Empty";
  testing::DatabasePlan records;
  records.name = "Records";
  records.records = {testing::Record(testing::Pattern(10)), testing::ChunklessEntry(),
                     testing::Record(testing::Pattern(7))};
  testing::DatabasePlan resources;
  resources.name = "Resources";
  resources.resource = true;
  resources.records = {testing::Resource("code", 1, testing::Pattern(3)),
                       testing::ChunklessEntry()};
  plan.databases = {empty, records, resources};
  for (bool trg : {false, true}) {
    plan.trg = trg;
    const std::uint32_t gap = trg ? 0 : 2;
    ASSERT_TRUE(testing::LoadOpenForm(image, testing::BuildRomFile(plan)));
    EXPECT_EQ(DatabaseSize(image, 1), 8 + 78 + gap + 4);
    // Records of 10 and 7 (+1 pad) bytes; the entry without a chunk counts nothing.
    EXPECT_EQ(DatabaseSize(image, 2), (8 + 78 + 3 * 8 + gap + 4) + (8 + 10) + (8 + 8));
    EXPECT_EQ(DatabaseSize(image, 3), (8 + 78 + 2 * 10 + gap + 4) + (8 + 4));
    EXPECT_TRUE(IsResourceDatabase(image, DatabaseHeaderOffset(image, 3)));
    EXPECT_FALSE(IsResourceDatabase(image, DatabaseHeaderOffset(image, 2)));
    EXPECT_EQ(EntryChunkField(image, DatabaseHeaderOffset(image, 3), 2),
              DatabaseHeaderOffset(image, 3) + 94);
    EXPECT_EQ(EntryChunkField(image, DatabaseHeaderOffset(image, 2), 2),
              DatabaseHeaderOffset(image, 2) + 86);
  }
}

TEST_F(ImageTest, StampStoreDateWritesLocalPalmTime) {
  struct Case {
    const char* name = "";
    LocalDateTime when;
    std::uint32_t palm = 0;
  };
  const Case cases[] = {
      {"the epoch", {1904, 1, 1, 0, 0, 0}, 0},
      {"leap day 1904", {1904, 2, 29, 0, 0, 1}, 59 * 86400 + 1},
      {"noon", {2026, 12, 22, 12, 0, 0}, 0xE75016C0},
      {"last second before the wrap", {2040, 2, 6, 6, 28, 15}, 0xFFFFFFFF},
      {"the wrap", {2040, 2, 6, 6, 28, 16}, 0},
      {"after the wrap", {2040, 2, 6, 6, 30, 0}, 104},
  };
  for (const Case& c : cases) {
    const testing::FixedClock clock(c.when);
    StampStoreDate(image);
    EXPECT_EQ(image.Read32(layout4.storeCreated), c.palm) << c.name;
    EXPECT_EQ(image.Read8(layout4.storeCreated), c.palm >> 24) << c.name;  // big-endian
  }
}

// The system clock gives whole seconds: the stored value is that of the second the
// stamp ran in, whatever fraction of it had passed.
TEST_F(ImageTest, StampStoreDateWithTheSystemClockDropsFractions) {
  const std::uint32_t before = PalmTime(SystemLocalTime());
  StampStoreDate(image);
  const std::uint32_t after = PalmTime(SystemLocalTime());
  EXPECT_GE(image.Read32(layout4.storeCreated), before);
  EXPECT_LE(image.Read32(layout4.storeCreated), after);
}

}  // namespace
}  // namespace corvale
