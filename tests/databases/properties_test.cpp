#include "databases/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databases/listing.h"
#include "edit_fixture.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

using PropertiesTest = EditTest;

// Setting attributes and the version changes those two header fields and the store date,
// nothing else of the heap, on either side of the free chunk and in a TRG ROM; the saved
// file opens again with them.
TEST_F(PropertiesTest, ChangesOnlyTheTwoHeaderFields) {
  for (const Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    for (const std::uint32_t p : {1u, 4u}) {  // Alpha below the free chunk, Gamma above it
      SCOPED_TRACE(std::string(PlacementName(placement)) + " #" + std::to_string(p));
      rom = Rom{};
      Load(StorePlan(placement));
      HeapModel expected = DecodeOpenImage(image);
      const std::uint16_t before = ListedDatabaseAt(image, p).attributes;
      PropertyChange change;
      change.attributes = ParseAttributeChanges("+backup,+hidden,-copy-protected");
      change.version = 0x1234;

      const PropertyResult result = SetDatabaseProperties(rom, p, change);

      ASSERT_EQ(result.outcome, PropertyOutcome::Changed) << result.problem;
      const auto after = static_cast<std::uint16_t>((before | 0x0108) & ~0x0040);
      EXPECT_EQ(result.attributesBefore, before);
      EXPECT_EQ(result.attributesAfter, after);
      EXPECT_EQ(result.versionAfter, 0x1234);
      EXPECT_TRUE(rom.modified);
      ASSERT_OPEN_HEAP_OK(image);
      Bytes& header = expected.databases[p - 1].header;
      header[layout4.dbAttributes] = static_cast<std::uint8_t>(after >> 8);
      header[layout4.dbAttributes + 1] = static_cast<std::uint8_t>(after);
      header[layout4.dbVersion] = 0x12;
      header[layout4.dbVersion + 1] = 0x34;
      expected.storeCreated = fixedPalmTime;
      EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));

      const std::string saved = (folder.Path() / "saved.rom").string();
      ASSERT_TRUE(SaveRom(image, saved));
      rom = Rom{};
      ASSERT_EQ(OpenRom(rom, saved).refusedBy, OpenCheck::Accepted);
      EXPECT_EQ(ListedDatabaseAt(image, p).attributes, after);
      EXPECT_EQ(ListedDatabaseAt(image, p).version, 0x1234);
    }
  }
}

// What is refused changes nothing; asking for what is there already changes nothing.
TEST_F(PropertiesTest, RefusalsAndNoChange) {
  Load(StorePlan(Placement::DirectoryBelow));  // #6 Boot is a system database
  const Bytes before = ImageBytes();
  struct Row {
    const char* label;
    std::uint32_t position;
    const char* attributes;
    PropertyOutcome outcome;
    const char* problem;
  };
  const Row rows[] = {
      {"recyclable, a system database", 6, "+recyclable", PropertyOutcome::Refused,
       "\"Boot\" cannot be made recyclable: the handheld deletes such a database once it is "
       "closed, and the removal rule keeps this one: system database (creator psys)"},
      {"an unknown word", 1, "+fast", PropertyOutcome::Refused, "no attribute \"fast\""},
      {"the resource bit", 1, "+resource", PropertyOutcome::Refused,
       "the resource attribute stays"},
      {"what is there already", 1, "-hidden", PropertyOutcome::Unchanged, ""},
      {"no such position", 7, "+backup", PropertyOutcome::NotListed, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const PropertyResult result =
        SetDatabaseProperties(rom, row.position, {ParseAttributeChanges(row.attributes), {}});
    EXPECT_EQ(result.outcome, row.outcome);
    EXPECT_TRUE(result.problem.starts_with(row.problem)) << result.problem;
    EXPECT_EQ(ImageBytes(), before);
    EXPECT_FALSE(rom.modified);
  }
  // Other bits of a system database may change: the boot code never reads them.
  EXPECT_EQ(SetDatabaseProperties(rom, 6, {ParseAttributeChanges("+backup"), {}}).outcome,
            PropertyOutcome::Changed);
  EXPECT_OPEN_HEAP_OK(image);
}

}  // namespace
}  // namespace corvale::testing
