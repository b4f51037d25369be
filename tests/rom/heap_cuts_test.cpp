// The one-pass removal against its definition, the chunk-by-chunk removal: the whole
// image must come out byte for byte the same, for every database of every store
// variant, with the record entries in either order or their high bytes varied, and with
// header addresses that designate any part of what goes (which only a damaged image has,
// and where the outcome depends on the order of the steps).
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
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"
#include "support/store_variants.h"

namespace corvale {
namespace {

using testing::DeleteChunksAndEntry;

using testing::Bytes;

// The ROM's bytes: nothing beyond them moves. A copy of the whole image per case would
// cost more than the removals.
Bytes Image(const RomImage& image) {
  return Bytes(image.Bytes().begin(), image.Bytes().begin() + image.RomSize());
}
void SetImage(RomImage& image, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.Writable(bytes.size()).begin());
}

// Reverses the chunk addresses of database `position`'s record entries, so that the
// chunks are deleted against their order in the heap.
void ReverseRecordEntries(RomImage& image, std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  const std::uint32_t records = RecordCount(image, header);
  for (std::uint32_t a = 1, b = records; a < b; ++a, --b) {
    const std::uint32_t first = image.Read32(EntryChunkField(image, header, a));
    image.Write32(EntryChunkField(image, header, a),
                  image.Read32(EntryChunkField(image, header, b)));
    image.Write32(EntryChunkField(image, header, b), first);
  }
}

// Changes the high byte of every third of database `position`'s record entries: a card
// address designates its chunk by its low 24 bits alone, so the chunks stay the same,
// but a run of them is no longer one run of equal fields.
void VaryHighBytes(RomImage& image, std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  for (std::uint32_t i = 1; i <= RecordCount(image, header); i += 3) {
    const std::uint32_t field = EntryChunkField(image, header, i);
    if (image.Read32(field) != 0) image.Write32(field, image.Read32(field) ^ 0x01000000u);
  }
}

// The forms a database's record entries are tried in.
enum class Entries { AsBuilt, Reversed, HighBytesVaried };
constexpr Entries entryForms[] = {Entries::AsBuilt, Entries::Reversed, Entries::HighBytesVaried};
const char* Words(Entries entries) {
  switch (entries) {
    case Entries::AsBuilt:
      break;
    case Entries::Reversed:
      return ", entries reversed";
    case Entries::HighBytesVaried:
      return ", high bytes varied";
  }
  return "";
}
void Prepare(RomImage& image, std::uint32_t position, Entries entries) {
  if (entries == Entries::Reversed) ReverseRecordEntries(image, position);
  if (entries == Entries::HighBytesVaried) VaryHighBytes(image, position);
}

TEST(HeapCuts, EveryDatabaseOfEveryVariantAsChunkByChunk) {
  RomImage image;
  for (const testing::StoreVariant& variant : testing::StoreVariants()) {
    ASSERT_TRUE(testing::LoadOpenForm(image, testing::BuildRomFile(variant.plan))) << variant.name;
    const Bytes loaded = Image(image);
    const std::uint32_t count = DatabaseCount(image);
    for (const Entries entries : entryForms) {
      for (std::uint32_t p = 1; p <= count; ++p) {
        SCOPED_TRACE(std::string(variant.name) + ", database " + std::to_string(p) +
                     Words(entries));
        SetImage(image, loaded);
        Prepare(image, p, entries);
        EXPECT_EQ(testing::OnePassDiffersFromChunkByChunk(image, p), "");
        const std::uint32_t size = DatabaseSize(image, p);
        ASSERT_EQ(DeleteChunksAndEntry(image, testing::ChunksOfDatabase(image, p), p), size);
        EXPECT_OPEN_HEAP_OK(image);
      }
    }
  }
}

// A header address set to every position around the chunks that go, the directory
// entry and the free chunk, in each placement, for a card address and for a version-4
// offset.
TEST(HeapCuts, HeaderAddressesIntoWhatGoesAsChunkByChunk) {
  RomImage image;
  for (const testing::StoreVariant& variant : testing::StoreVariants()) {
    const std::string name = variant.name;
    if (name.find("V4") == std::string::npos && name.find("V5") == std::string::npos) continue;
    ASSERT_TRUE(testing::LoadOpenForm(image, testing::BuildRomFile(variant.plan))) << name;
    const Bytes loaded = Image(image);
    const std::uint32_t base = image.Read32(layout4.bigRomAddress);
    const std::uint32_t count = DatabaseCount(image);
    for (std::uint32_t p = 1; p <= count; ++p) {
      SetImage(image, loaded);
      std::vector<std::uint32_t> targets;
      const auto around = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t t = from; t <= to; t += 2) targets.push_back(t);
      };
      for (const std::uint32_t chunk : testing::ChunksOfDatabase(image, p)) {
        around(chunk - 10, chunk + 4);
        around(chunk + ChunkSize(image, chunk) - 12, chunk + ChunkSize(image, chunk) + 2);
      }
      const std::uint32_t entry = DirectoryEntryOffset(image, p);
      around(DirectoryOffset(image) - 2, DirectoryOffset(image) + 8);
      around(entry - 4, entry + 8);
      around(FreeChunkOffset(image) - 10, FreeChunkOffset(image) + 4);
      for (const std::uint32_t target : targets) {
        for (const bool offsetField : {false, true}) {
          SCOPED_TRACE(name + ", database " + std::to_string(p) + ", " +
                       (offsetField ? "cardOffset122" : "storeAddress342") + " at " +
                       std::to_string(target));
          SetImage(image, loaded);
          if (offsetField) {
            image.Write32(layout4.halEntryOffset, target);
          } else {
            image.Write32(layout4.splashScreenAddress, base + target);
          }
          ASSERT_EQ(testing::OnePassDiffersFromChunkByChunk(image, p), "");
        }
      }
    }
  }
}

// The cuts are the chunks' bytes, joined wherever one chunk ends where another begins: an
// offset is designated exactly when a chunk holds its byte or has its data there, and no
// two cuts touch (else a large database would cost one cut per record again).
TEST(HeapCuts, GathersTheChunksIntoCutsThatDoNotTouch) {
  RomImage image;
  for (const testing::StoreVariant& variant : testing::StoreVariants()) {
    ASSERT_TRUE(testing::LoadOpenForm(image, testing::BuildRomFile(variant.plan))) << variant.name;
    const Bytes loaded = Image(image);
    for (const Entries entries : entryForms) {
      for (std::uint32_t p = 1; p <= DatabaseCount(image); ++p) {
        SCOPED_TRACE(std::string(variant.name) + ", database " + std::to_string(p) +
                     Words(entries));
        SetImage(image, loaded);
        Prepare(image, p, entries);
        const ChunkCuts cuts = ChunkCuts::OfDatabase(image, p);
        ASSERT_TRUE(cuts.Sound());
        const auto runs = cuts.Cuts();
        for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_LT(runs[i - 1].end, runs[i].begin);
        std::vector<bool> held(image.RomSize(), false);
        for (const std::uint32_t chunk : testing::ChunksOfDatabase(image, p)) {
          const std::uint32_t begin = chunk - layout4.chunkHeaderSize;
          std::fill_n(held.begin() + begin, ChunkSize(image, chunk), true);
          held.at(chunk) = true;
        }
        for (std::uint32_t offset = 0; offset < image.RomSize(); ++offset) {
          ASSERT_EQ(cuts.Designated(offset), held[offset]) << "offset " << offset;
        }
      }
    }
  }
}

// What opening refuses is refused here too, and changes nothing.
TEST(HeapCuts, RefusesChunksThatAreNotApart) {
  RomImage image;
  const testing::StoreVariant variant = testing::StoreVariants().front();
  ASSERT_TRUE(testing::LoadOpenForm(image, testing::BuildRomFile(variant.plan)));
  const Bytes loaded = Image(image);
  const std::uint32_t header = DatabaseHeaderOffset(image, 1);
  const std::vector<std::vector<std::uint32_t>> refused = {
      {header, header},
      {FreeChunkOffset(image)},
      {DirectoryOffset(image)},
      {header + 2},
  };
  for (const auto& chunks : refused) {
    EXPECT_EQ(DeleteChunksAndEntry(image, chunks, 1), 0u);
    EXPECT_EQ(Image(image), loaded);
  }
  EXPECT_EQ(
      DeleteChunksAndEntry(image, testing::ChunksOfDatabase(image, 1), DatabaseCount(image) + 1),
      0u);
  EXPECT_EQ(Image(image), loaded);
}

}  // namespace
}  // namespace corvale
