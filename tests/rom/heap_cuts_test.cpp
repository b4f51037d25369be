// The one-pass removal against its definition, the chunk-by-chunk removal: the whole
// image must come out byte for byte the same, for every database of every store
// variant, with the record entries in either order, and with header addresses that
// designate any part of what goes (which only a damaged image has, and where the
// outcome depends on the order of the steps).
#include "rom/heap_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/chunk_by_chunk.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/store_variants.h"

namespace corvale {
namespace {

using testing::Bytes;

// The ROM's bytes: nothing beyond them moves. A copy of the whole image per case would
// cost more than the removals.
Bytes Image() { return Bytes(RomImageBytes().begin(), RomImageBytes().begin() + RomSize()); }
void SetImage(const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), WritableImage(bytes.size()).begin());
}

// Reverses the chunk addresses of database `position`'s record entries, so that the
// chunks are deleted against their order in the heap.
void ReverseRecordEntries(std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(position);
  const std::uint32_t records = RecordCount(header);
  for (std::uint32_t a = 1, b = records; a < b; ++a, --b) {
    const std::uint32_t first = Read32(EntryChunkField(header, a));
    Write32(EntryChunkField(header, a), Read32(EntryChunkField(header, b)));
    Write32(EntryChunkField(header, b), first);
  }
}

TEST(HeapCuts, EveryDatabaseOfEveryVariantAsChunkByChunk) {
  for (const testing::StoreVariant& variant : testing::StoreVariants()) {
    ASSERT_TRUE(testing::LoadOpenForm(testing::BuildRomFile(variant.plan))) << variant.name;
    const Bytes loaded = Image();
    const std::uint32_t count = DatabaseCount();
    for (const bool reversed : {false, true}) {
      for (std::uint32_t p = 1; p <= count; ++p) {
        SCOPED_TRACE(std::string(variant.name) + ", database " + std::to_string(p) +
                     (reversed ? ", entries reversed" : ""));
        SetImage(loaded);
        if (reversed) ReverseRecordEntries(p);
        EXPECT_EQ(testing::OnePassDiffersFromChunkByChunk(p), "");
        const std::uint32_t size = DatabaseSize(p);
        ASSERT_EQ(DeleteChunksAndEntry(testing::ChunksOfDatabase(p), p), size);
        EXPECT_OPEN_HEAP_OK();
      }
    }
  }
}

// A header address set to every position around the chunks that go, the directory
// entry and the free chunk, in each placement, for a card address and for a version-4
// offset.
TEST(HeapCuts, HeaderAddressesIntoWhatGoesAsChunkByChunk) {
  for (const testing::StoreVariant& variant : testing::StoreVariants()) {
    const std::string name = variant.name;
    if (name.find("V4") == std::string::npos && name.find("V5") == std::string::npos) continue;
    ASSERT_TRUE(testing::LoadOpenForm(testing::BuildRomFile(variant.plan))) << name;
    const Bytes loaded = Image();
    const std::uint32_t base = Read32(romBase);
    const std::uint32_t count = DatabaseCount();
    for (std::uint32_t p = 1; p <= count; ++p) {
      SetImage(loaded);
      std::vector<std::uint32_t> targets;
      const auto around = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t t = from; t <= to; t += 2) targets.push_back(t);
      };
      for (const std::uint32_t chunk : testing::ChunksOfDatabase(p)) {
        around(chunk - 10, chunk + 4);
        around(chunk + ChunkSize(chunk) - 12, chunk + ChunkSize(chunk) + 2);
      }
      const std::uint32_t entry = DirectoryEntryOffset(p);
      around(DirectoryOffset() - 2, DirectoryOffset() + 8);
      around(entry - 4, entry + 8);
      around(FreeChunkOffset() - 10, FreeChunkOffset() + 4);
      for (const std::uint32_t target : targets) {
        for (const bool offsetField : {false, true}) {
          SCOPED_TRACE(name + ", database " + std::to_string(p) + ", " +
                       (offsetField ? "cardOffset122" : "storeAddress342") + " at " +
                       std::to_string(target));
          SetImage(loaded);
          if (offsetField) {
            Write32(cardOffset122, target);
          } else {
            Write32(storeAddress342, base + target);
          }
          ASSERT_EQ(testing::OnePassDiffersFromChunkByChunk(p), "");
        }
      }
    }
  }
}

// The stretches are the chunks' bytes, joined wherever one chunk ends where another
// begins: an offset is designated exactly when a chunk holds its byte or has its data
// there, and no two stretches touch (else a large database would cost one cut per record
// again).
TEST(HeapCuts, GathersTheChunksIntoStretchesThatDoNotTouch) {
  for (const testing::StoreVariant& variant : testing::StoreVariants()) {
    ASSERT_TRUE(testing::LoadOpenForm(testing::BuildRomFile(variant.plan))) << variant.name;
    const Bytes loaded = Image();
    for (const bool reversed : {false, true}) {
      for (std::uint32_t p = 1; p <= DatabaseCount(); ++p) {
        SCOPED_TRACE(std::string(variant.name) + ", database " + std::to_string(p) +
                     (reversed ? ", entries reversed" : ""));
        SetImage(loaded);
        if (reversed) ReverseRecordEntries(p);
        const ChunkCuts cuts = ChunkCuts::OfDatabase(p);
        ASSERT_TRUE(cuts.Sound());
        const auto stretches = cuts.Stretches();
        for (std::size_t i = 1; i < stretches.size(); ++i) {
          EXPECT_LT(stretches[i - 1].end, stretches[i].begin);
        }
        std::vector<bool> held(RomSize(), false);
        for (const std::uint32_t chunk : testing::ChunksOfDatabase(p)) {
          const std::uint32_t begin = chunk - chunkHeaderSize;
          std::fill_n(held.begin() + begin, ChunkSize(chunk), true);
          held.at(chunk) = true;
        }
        for (std::uint32_t offset = 0; offset < RomSize(); ++offset) {
          ASSERT_EQ(cuts.Designated(offset), held[offset]) << "offset " << offset;
        }
      }
    }
  }
}

// What opening refuses is refused here too, and changes nothing.
TEST(HeapCuts, RefusesChunksThatAreNotApart) {
  const testing::StoreVariant variant = testing::StoreVariants().front();
  ASSERT_TRUE(testing::LoadOpenForm(testing::BuildRomFile(variant.plan)));
  const Bytes loaded = Image();
  const std::uint32_t header = DatabaseHeaderOffset(1);
  const std::vector<std::vector<std::uint32_t>> refused = {
      {header, header},
      {FreeChunkOffset()},
      {DirectoryOffset()},
      {header + 2},
  };
  for (const auto& chunks : refused) {
    EXPECT_EQ(DeleteChunksAndEntry(chunks, 1), 0u);
    EXPECT_EQ(Image(), loaded);
  }
  EXPECT_EQ(DeleteChunksAndEntry(testing::ChunksOfDatabase(1), DatabaseCount() + 1), 0u);
  EXPECT_EQ(Image(), loaded);
}

}  // namespace
}  // namespace corvale
