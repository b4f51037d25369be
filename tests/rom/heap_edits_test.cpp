// Whole-heap tests of DeleteChunk and ResizeFreeSpace: a real image from the builder,
// the real edit, then the checker over the whole heap and a comparison of the logical
// models, in which only the intended change may appear.
#include "rom/heap_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "support/byte_swap.h"
#include "support/chunk_by_chunk.h"
#include "support/heap_checker.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale {
namespace {

using testing::DeleteChunk;

using testing::BuildRom;
using testing::BuiltRom;
using testing::Bytes;
using testing::DatabasePlan;
using testing::DecodeOpenImage;
using testing::HeapModel;
using testing::LoadOpenForm;
using testing::Pattern;
using testing::Record;
using testing::Resource;
using testing::RomPlan;
using testing::Side;
using testing::SystemChunk;
using testing::WholeImage;

// System chunks that nothing designates are the chunks a test may delete outright.
enum SystemChunkIndex : std::uint32_t {
  spareFarBelow = 0,  // the heap's first chunk
  // These numbers index plan.systemChunks in BothSides, so they must follow its order. The entries
  // they pick, 0, 4 and 7, carry no header field there, and the version 5 changes touch only
  // entries 1, 3 and 6, so the spares stay undesignated in every version.
  spareRightAfterFree = 4,
  spareFurtherAbove = 7,
};

// Chunks on both sides of the free chunk, header addresses in chunks on both sides,
// record and resource databases on both sides.
RomPlan BothSides(std::uint16_t version, bool trg, bool directoryAbove) {
  RomPlan plan;
  plan.headerVersion = version;
  plan.trg = trg;
  plan.directoryAbove = directoryAbove;
  plan.romSize = 262144;
  plan.systemChunks = std::vector{
      SystemChunk(24, Side::Below),
      SystemChunk(80, Side::Below, {layout4.resetCodeAddress}),
      SystemChunk(32, Side::Below, {layout4.heapListAddress, layout4.startupCodeAddress}, 6),
      SystemChunk(20, Side::Below, {layout4.bootEntryOffset}),
      SystemChunk(16, Side::Above),
      SystemChunk(40, Side::Above, {layout4.secondStartupCodeAddress, layout4.halEntryOffset}, 4),
      SystemChunk(19, Side::Above, {layout4.splashScreenAddress, layout4.hardResetScreenAddress},
                  2),
      SystemChunk(30, Side::Above),
  };
  if (version == 5) {
    // The boot code: the reset code and, 244 bytes in, the entry; the fields that only
    // version 5 has on both sides.
    auto& chunks = *plan.systemChunks;
    chunks[1].dataSize = 256;
    chunks[1].designatedAt = {{layout4.bootEntryOffset, 244}};
    chunks[3].designatedBy = {layout4.thirdStartupCodeAddress};
    chunks[6].designatedAt = {{layout4.secondHalEntryOffset, 8}};
  }
  auto db = [](std::string name, bool resource, Side side,
               std::vector<testing::RecordPlan> records) {
    DatabasePlan d;
    d.name = std::move(name);
    d.resource = resource;
    d.type = resource ? "appl" : "DATA";
    d.creator = "test";
    d.side = side;
    d.gap[0] = 0x5A;
    d.records = std::move(records);
    return d;
  };
  plan.databases = {
      db("Below records", false, Side::Below,
         {Record(Pattern(41, 3), 0x40, 1), testing::ChunklessEntry({0x20, 0, 0, 2}),
          Record(Pattern(8, 5), 0, 3)}),
      db("Below resources", true, Side::Below,
         {Resource("code", 1, Pattern(300, 7)), Resource("tAIN", 1000, Pattern(9, 9))}),
      db("Above records", false, Side::Above,
         {Record(Pattern(64, 11), 0, 7), Record(Pattern(3, 13), 0, 8)}),
      db("Above resources", true, Side::Above,
         {Resource("code", 0, Pattern(24, 15)), Resource("code", 1, Pattern(777, 17)),
          Resource("tver", 1, Pattern(5, 19))}),
  };
  return plan;
}

struct Variant {
  const char* name;
  RomPlan plan;
};

// Each layout is a full plan that the tests build and load anew. A chain of three is the free
// chunk and the two chunks listed in plan.chain; the variants ending in a link of 0 have one
// listed chunk and no link to the end marker.
std::vector<Variant> Variants() {
  const auto chained = [](std::uint16_t version) {
    RomPlan plan = BothSides(version, false, true);
    plan.chain = {{24, 2}, {16, 5}};  // between Above chunks, and among the databases
    return plan;
  };
  const auto chainEndsInZero = [](std::uint16_t version) {
    RomPlan plan = BothSides(version, false, false);
    plan.chain = {{12, 1}};
    plan.chainEndsAtEndMarker = false;
    return plan;
  };
  return {
      {"version 3, directory below", BothSides(3, false, false)},
      {"version 4, directory above", BothSides(4, false, true)},
      {"TRG, version 4", BothSides(4, true, true)},
      {"version 4 with a chain of three", chained(4)},
      {"version 3, chain ending in a link of 0", chainEndsInZero(3)},
      {"version 5, directory below", BothSides(5, false, false)},
      {"version 5, directory above", BothSides(5, false, true)},
      {"TRG, version 5", BothSides(5, true, true)},
      {"version 5 with a chain of three", chained(5)},
      {"version 5, chain ending in a link of 0", chainEndsInZero(5)},
  };
}

// Gives the neighbour in the builder's heap order, or 0 when the chunk is the first or isn't
// listed. 0 can't be mistaken for a chunk, because the heap begins at 512.
std::uint32_t ChunkBefore(const BuiltRom& built, std::uint32_t chunk) {
  const auto& order = built.layout.heapOrder;
  const auto it = std::find(order.begin(), order.end(), chunk);
  return it == order.begin() || it == order.end() ? 0 : *(it - 1);
}

// The counterpart of ChunkBefore: 0 when the chunk is the last or isn't listed. The test against
// end() must come first, since it + 1 may not be formed from end().
std::uint32_t ChunkAfter(const BuiltRom& built, std::uint32_t chunk) {
  const auto& order = built.layout.heapOrder;
  const auto it = std::find(order.begin(), order.end(), chunk);
  return it == order.end() || it + 1 == order.end() ? 0 : *(it + 1);
}

// What to delete: a chunk that nothing designates, or a record chunk whose entry is
// cleared first, as a removal does.
struct Deletion {
  const char* name;
  // A function rather than an offset, because the builder places the chunk differently in each
  // variant; it is called with the ROM at hand.
  std::function<std::uint32_t(const BuiltRom&)> chunk;
  int database = -1;  // with `record`: the entry to clear first (from 0)
  // -1 means that there is no entry to clear, as for the spare system chunks.
  int record = -1;
};

const std::vector<Deletion>& Deletions() {
  static const std::vector<Deletion> deletions = {
      {"the first chunk, far below",
       [](const BuiltRom& b) { return b.layout.systemChunks[spareFarBelow]; }},
      {"a record chunk below", [](const BuiltRom& b) { return b.layout.databases[0].records[2]; },
       0, 2},
      {"a resource chunk just below the directory or free chunk",
       [](const BuiltRom& b) { return b.layout.databases[1].records[1]; }, 1, 1},
      {"a spare chunk above",
       [](const BuiltRom& b) { return b.layout.systemChunks[spareRightAfterFree]; }},
      {"a spare chunk further above",
       [](const BuiltRom& b) { return b.layout.systemChunks[spareFurtherAbove]; }},
      {"a record chunk above", [](const BuiltRom& b) { return b.layout.databases[2].records[0]; },
       2, 0},
      {"the last resource chunk above",
       [](const BuiltRom& b) { return b.layout.databases[3].records[2]; }, 3, 2},
  };
  return deletions;
}

TEST(DeleteChunk, GivesTheChunkToTheFreeChunkAndKeepsEveryAddressRight) {
  RomImage image;
  for (const Variant& variant : Variants()) {
    const BuiltRom built = BuildRom(variant.plan);
    ASSERT_FALSE(built.file.empty());
    for (const Deletion& deletion : Deletions()) {
      SCOPED_TRACE(std::string(variant.name) + ": " + deletion.name);
      ASSERT_TRUE(LoadOpenForm(image, built.file));
      HeapModel expected = DecodeOpenImage(image);
      if (deletion.record >= 0) {
        const std::uint32_t header =
            DatabaseHeaderOffset(image, static_cast<std::uint32_t>(deletion.database) + 1);
        image.Write32(
            EntryChunkField(image, header, static_cast<std::uint32_t>(deletion.record) + 1), 0);
        auto& record = expected.databases[static_cast<std::size_t>(deletion.database)]
                           .records[static_cast<std::size_t>(deletion.record)];
        record.hasChunk = false;
        record.data.clear();
      }
      const std::uint32_t chunk = deletion.chunk(built);
      const std::uint32_t size = ChunkSize(image, chunk);
      const std::uint32_t freeBefore = FreeBytes(image);
      DeleteChunk(image, chunk);
      EXPECT_EQ(FreeBytes(image), freeBefore + size);
      EXPECT_OPEN_HEAP_OK(image);
      expected.freeBytes += size;
      EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
    }
  }
}

// Right next to the free chunk the edit moves next to nothing.
TEST(DeleteChunk, NextToTheFreeChunkMovesOnlyWhatItMust) {
  RomImage image;
  for (bool trg : {false, true}) {
    SCOPED_TRACE(trg ? "TRG" : "not TRG");
    RomPlan plan = BothSides(3, trg, true);
    // A spare chunk right below the free chunk: the filler the builder puts there.
    plan.freeBytes = 4000;
    const BuiltRom built = BuildRom(plan);
    const std::uint32_t f = built.layout.freeChunk;
    ASSERT_EQ(ChunkAfter(built, f), built.layout.systemChunks[spareRightAfterFree]);
    ASSERT_NE(built.layout.filler, 0u);
    ASSERT_EQ(ChunkBefore(built, f), built.layout.filler);

    // Directly after: the free chunk grows over it and its bytes become fill bytes.
    ASSERT_TRUE(LoadOpenForm(image, built.file));
    const std::uint8_t fill = FillByte(image);
    const Bytes before(WholeImage(image).begin(), WholeImage(image).end());
    const std::uint32_t after = ChunkAfter(built, f);
    const std::uint32_t s = ChunkSize(image, after);
    DeleteChunk(image, after);
    for (std::uint32_t i = 0; i < romImageCapacity; ++i) {
      if (i >= layout4.ChunkHeaderStart(after) && i < layout4.ChunkHeaderStart(after) + s)
        ASSERT_EQ(image.Read8(i), fill) << i;
      else if (i >= ChunkSizeField(f) && i < ChunkOwnerField(f))
        continue;  // the free chunk's size
      else
        ASSERT_EQ(image.Read8(i), before[i]) << i;
    }
    EXPECT_EQ(FreeBytes(image), 4000 + s);
    EXPECT_OPEN_HEAP_OK(image);

    // Directly below: only the free chunk's 8-byte header moves, s bytes lower.
    ASSERT_TRUE(LoadOpenForm(image, built.file));
    const Bytes before2(WholeImage(image).begin(), WholeImage(image).end());
    const std::uint32_t below = built.layout.filler;
    const std::uint32_t s2 = ChunkSize(image, below);
    DeleteChunk(image, below);
    EXPECT_EQ(FreeChunkOffset(image), below);
    for (std::uint32_t i = 0; i < romImageCapacity; ++i) {
      if (i >= layout4.ChunkHeaderStart(below) && i < below) {
        if (i >= ChunkSizeField(below) && i < ChunkOwnerField(below)) continue;  // grown by s2
        ASSERT_EQ(image.Read8(i),
                  before2[layout4.ChunkHeaderStart(f) + (i - layout4.ChunkHeaderStart(below))])
            << i;
      } else if (i >= below && i < f) {
        ASSERT_EQ(image.Read8(i), fill) << i;
      } else if (i >= layout4.freeChunkWords && i < layout4.freeChunkWords + 4) {
        continue;
      } else {
        ASSERT_EQ(image.Read8(i), before2[i]) << i;
      }
    }
    EXPECT_EQ(FreeBytes(image), 4000 + s2);
    EXPECT_OPEN_HEAP_OK(image);
  }
}

TEST(ResizeFreeSpace, GrowsTheRomAndGivesItBackByteForByte) {
  RomImage image;
  std::vector<Variant> variants = Variants();
  RomPlan small = BothSides(3, false, false);
  small.romSize = 65536;
  variants.push_back({"a 64 KB ROM", small});
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const BuiltRom built = BuildRom(variant.plan);
    ASSERT_TRUE(LoadOpenForm(image, built.file));
    const Bytes rom(WholeImage(image).begin(), WholeImage(image).begin() + image.RomSize());
    const HeapModel before = DecodeOpenImage(image);
    const std::uint32_t r = image.RomSize();
    const auto a = static_cast<std::int32_t>(openRomSize - r);

    ResizeFreeSpace(image, a);
    EXPECT_EQ(image.RomSize(), r + a);
    EXPECT_EQ(image.Read32(layout4.heapSize), before.heapSize + a);
    EXPECT_EQ(FreeBytes(image), before.freeBytes + a);
    EXPECT_OPEN_HEAP_OK(image);
    HeapModel grown = before;
    grown.romSize += a;
    grown.heapSize += a;
    grown.freeBytes += a;
    EXPECT_SAME_HEAP(grown, DecodeOpenImage(image));

    ResizeFreeSpace(image, -a);
    EXPECT_EQ(image.RomSize(), r);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), WholeImage(image).begin()))
        << "the shrunk ROM differs from the original";
  }
}

// Random sequences of the deletions a removal makes (records first, then the header
// behind a directory entry of 0) and of growing and shrinking, each step checked.
TEST(HeapEdits, RandomSequencesKeepTheHeapSound) {
  RomImage image;
  std::mt19937 random(20261222);
  for (int round = 0; round < 24; ++round) {
    RomPlan plan =
        BothSides(static_cast<std::uint16_t>(3 + round % 3), round % 4 == 0, round % 4 < 2);
    if (round % 5 == 0) plan.chain = {{20, static_cast<std::uint32_t>(round % 6)}};
    const BuiltRom built = BuildRom(plan);
    ASSERT_TRUE(LoadOpenForm(image, built.file));
    HeapModel expected = DecodeOpenImage(image);
    for (int step = 0; step < 10; ++step) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", step " << step);
      const int what = static_cast<int>(random() % 4);
      if (what == 0) {
        const std::int32_t a =
            2 * static_cast<std::int32_t>(random() % 4096) - (step % 2 == 0 ? 0 : 4096);
        if (static_cast<std::int64_t>(image.RomSize()) + a > romImageCapacity ||
            (a < 0 && static_cast<std::uint32_t>(-a) > FreeBytes(image)))
          continue;
        ResizeFreeSpace(image, a);
        expected.romSize += a;
        expected.heapSize += a;
        expected.freeBytes += a;
      } else {
        // A database still listed, and one of its records or, when none is left, itself.
        std::vector<std::uint32_t> listed;
        for (std::uint32_t k = 1; k <= DatabaseCount(image); ++k) {
          if (image.Read32(DirectoryEntryOffset(image, k)) != 0) listed.push_back(k);
        }
        if (listed.empty()) continue;
        const std::uint32_t k = listed[random() % listed.size()];
        const std::uint32_t header = DatabaseHeaderOffset(image, k);
        std::vector<std::uint32_t> records;
        for (std::uint32_t i = 1; i <= RecordCount(image, header); ++i) {
          if (image.Read32(EntryChunkField(image, header, i)) != 0) records.push_back(i);
        }
        testing::DatabaseModel& db = expected.databases[k - 1];
        std::uint32_t chunk = 0;
        if (!records.empty()) {
          const std::uint32_t i = records[random() % records.size()];
          chunk = image.AddressToOffset(EntryChunkField(image, header, i));
          image.Write32(EntryChunkField(image, header, i), 0);
          db.records[i - 1].hasChunk = false;
          db.records[i - 1].data.clear();
        } else {
          chunk = header;
          image.Write32(DirectoryEntryOffset(image, k), 0);
          db = testing::DatabaseModel{};
        }
        const std::uint32_t size = ChunkSize(image, chunk);
        DeleteChunk(image, chunk);
        expected.freeBytes += size;
      }
      ASSERT_OPEN_HEAP_OK(image);
      EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The chunks an import writes at the free chunk's start, all at once, against carving them
// one at a time as the definition does: the free chunk's header moved behind each new
// chunk, then the chunk's header, bytes and pad written. Empty pieces take no chunk, odd
// lengths a pad byte. In both layouts, and in one whose chunk owner leaves a bit of its
// word to the bytes found there, which the headers keep alike both ways.
TEST(WriteChunksAtFreeStart, GivesTheBytesOfCarvingEachChunkInTurn) {
  static constexpr RomFormat ownerOfSevenBits = [] {
    RomFormat format = palmOs4Format;
    format.chunkOwner.mask = 0x7F;
    return format;
  }();
  const std::vector<Bytes> pieces = {Pattern(7, 1),   {}, Pattern(40, 2), Pattern(1, 3),
                                     Pattern(300, 4), {}, Pattern(2, 5)};
  const std::vector<std::span<const std::uint8_t>> spans(pieces.begin(), pieces.end());
  const Bytes file = testing::BuildRomFile(BothSides(4, false, false));
  ASSERT_FALSE(file.empty());
  for (const RomFormat* format :
       {&palmOs4Format, &testing::byteSwappedTestFormat, &ownerOfSevenBits}) {
    SCOPED_TRACE(format->name);
    RomImage carved;
    RomImage written;
    for (RomImage* image : {&carved, &written}) {
      image->SetFormat(palmOs4Format);
      ASSERT_TRUE(LoadOpenForm(*image, file));
      const Bytes bytes(image->Bytes().begin(), image->Bytes().end());
      const Bytes ordered = format->byteOrder == ByteOrder::BigEndian
                                ? bytes
                                : testing::SwapByteOrder(bytes, ByteOrder::BigEndian);
      image->SetFormat(*format);
      std::copy(ordered.begin(), ordered.end(), WholeImage(*image).begin());
      // Free bytes may hold anything: where a header leaves bits to them, they show.
      const std::uint32_t free = FreeChunkOffset(*image);
      std::fill_n(WholeImage(*image).begin() + free, FreeBytes(*image), std::uint8_t{0xA5});
    }
    std::vector<std::uint32_t> expected;
    for (const std::span<const std::uint8_t> piece : spans) {
      if (piece.empty()) {
        expected.push_back(0);
        continue;
      }
      const std::uint32_t free = FreeChunkOffset(carved);
      const auto length = static_cast<std::uint32_t>(piece.size());
      const std::uint32_t size = length + length % 2 + format->chunkHeaderSize;
      ChangeChunkSize(carved, free, -static_cast<std::int32_t>(size));
      WriteChunkHeader(carved, free + size, ChunkFlags(carved, free), ChunkSize(carved, free),
                       ChunkOwner(carved, free), ChunkLink(carved, free));
      carved.Add32(format->freeChunkWords, static_cast<std::int32_t>(size / 2));
      WriteChunkHeader(carved, free, static_cast<std::uint8_t>(length % 2), size, 0xF2, 0);
      for (std::uint32_t i = 0; i < length; ++i) carved.Write8(free + i, piece[i]);
      if (length % 2 != 0) carved.Write8(free + length, 0);
      expected.push_back(carved.OffsetToAddress(free));
    }
    EXPECT_EQ(WriteChunksAtFreeStart(written, spans, 0xF2), expected);
    EXPECT_TRUE(std::equal(carved.Bytes().begin(), carved.Bytes().end(), written.Bytes().begin()));
  }
}
}  // namespace
}  // namespace corvale
