// The relocation range: which stored addresses move after the stretch between the free
// chunk F and the boundary b has moved. F < t <= b when F lies below b, b < t <= F when
// it lies above; nothing when they are equal.
#include "rom/relocation.h"

#include <gtest/gtest.h>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/chunk_by_chunk.h"
#include "support/heap_checker.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale {
namespace {

using testing::DeleteChunk;

using testing::BuildRom;
using testing::BuiltRom;
using testing::LoadOpenForm;
using testing::RomPlan;

TEST(RelocationRange, HoldsTheOffsetsBetweenFreeChunkAndBoundary) {
  struct Case {
    const char* name;
    std::uint32_t t, boundary, free;
    bool in;
  };
  const Case cases[] = {
      {"free below: the boundary itself", 2000, 2000, 1000, true},
      {"free below: one past the boundary", 2001, 2000, 1000, false},
      {"free below: the free chunk itself", 1000, 2000, 1000, false},
      {"free below: one past the free chunk", 1001, 2000, 1000, true},
      {"free above: the boundary itself", 1000, 1000, 2000, false},
      {"free above: one past the boundary", 1001, 1000, 2000, true},
      {"free above: the free chunk itself", 2000, 1000, 2000, true},
      {"free above: one past the free chunk", 2001, 1000, 2000, false},
      {"equal: nothing", 1000, 1000, 1000, false},
      {"an address below the base", 0xFFFFFFFFu, 0xFFFFFFF0u, 1000, false},
      {"unsigned comparison", 0x80000000u, 0x80000001u, 1000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(InRelocationRange(c.t, c.boundary, c.free), c.in) << c.name;
}

// Header addresses set to lie exactly on the edges of the range, for a free chunk on
// either side of the boundary; in version 4 the two plain offsets obey the same rule, in
// version 5 the three plain offsets and the card address at 504 do, in version 3 none of
// them is touched, and the fields of version 5 only in version 5.
TEST(RelocateAddresses, CorrectsHeaderAddressesOnTheEdgesOfTheRange) {
  RomImage image;
  RomPlan plan;  // no databases: only the header fields are looked at
  plan.systemChunks = std::vector{testing::SystemChunk(16, testing::Side::Below),
                                  testing::SystemChunk(80, testing::Side::Below),
                                  testing::SystemChunk(40, testing::Side::Above)};
  for (std::uint16_t version : {3, 4, 5}) {
    plan.headerVersion = version;
    const BuiltRom built = BuildRom(plan);
    for (bool freeBelow : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << "version " << version << (freeBelow ? ", free below" : ", free above"));
      ASSERT_TRUE(LoadOpenForm(image, built.file));
      const std::uint32_t base = image.Read32(layout4.bigRomAddress);
      const std::uint32_t f = FreeChunkOffset(image);
      const std::uint32_t b =
          freeBelow ? built.layout.systemChunks[2] : built.layout.systemChunks[1];
      // The amount the free chunk loses: a deletion above (free below) or below it.
      const std::int32_t change = -24;
      const std::int32_t delta = freeBelow ? 24 : -24;
      image.Write32(layout4.heapListAddress, 0);  // 0 is never changed
      image.Write32(layout4.startupCodeAddress,
                    0xAA000000u | (base + b));  // the boundary, with another top byte
      image.Write32(layout4.secondStartupCodeAddress, base + f);    // the free chunk
      image.Write32(layout4.splashScreenAddress, base + b + 2);     // just above the boundary
      image.Write32(layout4.hardResetScreenAddress, base + f + 2);  // just above the free chunk
      image.Write32(layout4.directoryAddress, 0);                   // no directory to walk
      image.Write32(layout4.resetCodeAddress, base - 2);            // below the base
      image.Write32(layout4.bootEntryOffset, b);
      image.Write32(layout4.halEntryOffset, f);
      image.Write32(layout4.secondHalEntryOffset,
                    b + 2);  // just above the boundary, as a plain offset
      image.Write32(layout4.thirdStartupCodeAddress, base + f);  // the free chunk
      RelocateAddresses(image, b, change);
      const bool boundaryIn = freeBelow;  // F < t <= b
      const bool freeIn = !freeBelow;     // b < t <= F
      EXPECT_EQ(image.Read32(layout4.heapListAddress), 0u);
      EXPECT_EQ(image.Read32(layout4.startupCodeAddress),
                (0xAA000000u | (base + b)) + (boundaryIn ? delta : 0));
      EXPECT_EQ(image.Read32(layout4.secondStartupCodeAddress), base + f + (freeIn ? delta : 0));
      EXPECT_EQ(image.Read32(layout4.splashScreenAddress), base + b + 2 + (freeBelow ? 0 : delta));
      EXPECT_EQ(image.Read32(layout4.hardResetScreenAddress),
                base + f + 2 + (freeBelow ? delta : 0));
      EXPECT_EQ(image.Read32(layout4.resetCodeAddress), base - 2);
      const bool offsets = version >= 4;
      EXPECT_EQ(image.Read32(layout4.bootEntryOffset), b + (offsets && boundaryIn ? delta : 0));
      EXPECT_EQ(image.Read32(layout4.halEntryOffset), f + (offsets && freeIn ? delta : 0));
      EXPECT_EQ(image.Read32(layout4.secondHalEntryOffset),
                b + 2 + (version == 5 && !freeBelow ? delta : 0));
      EXPECT_EQ(image.Read32(layout4.thirdStartupCodeAddress),
                base + f + (version == 5 && freeIn ? delta : 0));
      // The free chunk: resized in place below the boundary, moved with the stretch above.
      EXPECT_EQ(FreeChunkOffset(image), freeBelow ? f : f + delta);
    }
  }
}

// A directory entry of 0 marks a database on its way out: neither the entry nor any
// record entry of that database is visited, even though its chunks have moved.
TEST(RelocateAddresses, PassesOverADirectoryEntryOfZeroWithItsRecords) {
  RomImage image;
  RomPlan plan;
  plan.systemChunks =
      std::vector{testing::SystemChunk(24, testing::Side::Below),
                  testing::SystemChunk(16, testing::Side::Below, {layout4.splashScreenAddress}, 8)};
  testing::DatabasePlan leaving;
  leaving.name = "Leaving";
  leaving.records = {testing::Record(testing::Pattern(30)), testing::Record(testing::Pattern(12))};
  testing::DatabasePlan staying = leaving;
  staying.name = "Staying";
  staying.resource = true;
  staying.records = {testing::Resource("code", 1, testing::Pattern(50))};
  plan.databases = {leaving, staying};
  plan.zeroEntries = {1};
  // With a base whose low 24 bits are 0 an entry of 0 designates image offset 0, whose
  // bytes 76 and 77 (the manufacturer text) would read as thousands of record entries,
  // splashScreenAddress among them.
  plan.romBase = 0x10000000;
  plan.manufacturer = "A maker with a thirty-two chars.";
  const BuiltRom built = BuildRom(plan);
  ASSERT_TRUE(LoadOpenForm(image, built.file));
  const std::uint32_t header = built.layout.databases[0].header;
  const std::uint32_t first = image.Read32(header + layout4.recordList);
  const std::uint32_t second = image.Read32(header + layout4.recordList + layout4.recordEntrySize);
  const testing::HeapModel before = testing::DecodeOpenImage(image);

  // Deleting the first chunk moves everything above it, both databases included.
  const std::uint32_t s = ChunkSize(image, layout4.firstChunkData);
  DeleteChunk(image, layout4.firstChunkData);

  const std::uint32_t moved = header - s;
  EXPECT_EQ(image.Read32(moved + layout4.recordList), first);
  EXPECT_EQ(image.Read32(moved + layout4.recordList + layout4.recordEntrySize), second);
  EXPECT_EQ(image.Read32(DirectoryEntryOffset(image, 1)), 0u);
  EXPECT_OPEN_HEAP_OK(image);
  testing::HeapModel expected = before;
  expected.freeBytes += s;
  EXPECT_SAME_HEAP(expected, testing::DecodeOpenImage(image));
}

}  // namespace
}  // namespace corvale
