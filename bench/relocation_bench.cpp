// BM_RelocateAddresses: one relocation over a store of 500 databases with 5000 records,
// the directory and every database above the free chunk. The free space shrinks and
// grows again by 4 bytes in turns, as saving and opening do: everything above the free
// chunk moves, so every listed address is in the range and changes, which is the most a
// relocation ever writes. Only the relocation is timed, not the move before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale {
namespace {

constexpr int databases = 500;
constexpr int recordsEach = 10;

testing::Bytes LargeStoreFile() {
  testing::RomPlan plan;
  plan.romSize = openRomSize;  // the size of an opened image
  plan.directoryAbove = true;
  for (int d = 0; d < databases; ++d) {
    testing::DatabasePlan database;
    char name[32];
    std::snprintf(name, sizeof name, "Bench database %03d", d);
    database.name = name;
    database.side = testing::Side::Above;
    for (int r = 0; r < recordsEach; ++r) {
      database.records.push_back(
          testing::Record(testing::Pattern(16, static_cast<std::uint8_t>(r + 1))));
    }
    plan.databases.push_back(std::move(database));
  }
  return testing::BuildRomFile(plan);
}

// The move of ResizeFreeSpace: everything after the free chunk, up to the end of
// the ROM, by `amount`, with the ROM and heap sizes. Returns the boundary to relocate at.
std::uint32_t MoveAboveFreeChunk(RomImage& image, std::int32_t amount) {
  const std::uint32_t above = NextChunk(image, FreeChunkOffset(image)) - layout4.chunkHeaderSize;
  const std::uint32_t size = image.RomSize();
  MoveBlock(image, above, above + static_cast<std::uint32_t>(amount), size, 0x00);
  image.Add32(layout4.romSize, amount);
  image.Add32(layout4.heapSize, amount);
  return size + 4;
}

void BM_RelocateAddresses(benchmark::State& state) {
  static const testing::Bytes file = LargeStoreFile();
  RomImage image;
  if (file.empty() || !testing::LoadOpenForm(image, file)) {
    state.SkipWithError("the store could not be built");
    return;
  }
  const std::vector<std::uint8_t> before(image.Bytes().begin(), image.Bytes().end());
  std::int32_t amount = -4;
  for (auto _ : state) {
    const std::uint32_t boundary = MoveAboveFreeChunk(image, amount);
    const auto start = std::chrono::steady_clock::now();
    RelocateAddresses(image, boundary, -amount);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    amount = -amount;
  }
  if (amount > 0) RelocateAddresses(image, MoveAboveFreeChunk(image, amount), -amount);
  // Shrinking and growing by the same amount gives back every byte.
  if (!std::equal(before.begin(), before.end(), image.Bytes().begin())) {
    state.SkipWithError("shrinking and growing again did not restore the image");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          (databases + databases * recordsEach));
}
BENCHMARK(BM_RelocateAddresses)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvale
