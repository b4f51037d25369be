// The loops a user waits for, against their references. One run prints them all:
//   BM_ChecksumBytewise  the checksum's definition, one table lookup per byte
//   BM_RomChecksum       the shipped checksum, progress calls included
//   BM_ReadSweep         reading every byte of the image once: the limit for any checksum
//   BM_MoveBlock         moving almost the whole image by 4 bytes, up and down
//   BM_Memcpy            copying as many bytes between two separate buffers
// and, where the tests' ROM builder is built, BM_RelocateAddresses (relocation_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "rom/block_mover.h"
#include "rom/checksum.h"
#include "rom/crc16.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

// A ROM that fills the whole image, with random bytes so no path can shortcut.
void FillImage() {
  std::mt19937 random(1);
  for (auto& byte : RomImage()) byte = static_cast<std::uint8_t>(random());
  Write32(romSize, romImageCapacity);
  Write32(manufacturer, 0);  // not a TRG ROM: the mover fills with 0
}

void SetBytes(benchmark::State& state, std::size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytesPerIteration));
}

void BM_ChecksumBytewise(benchmark::State& state) {
  FillImage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Crc16Bytewise(0, RomImage().data(), romImageCapacity));
  }
  SetBytes(state, romImageCapacity);
}
BENCHMARK(BM_ChecksumBytewise)->Unit(benchmark::kMicrosecond);

// Counts what the progress dialog would draw, through the same virtual calls.
class CountingProgress final : public ChecksumProgress {
 public:
  void SetMaximum(std::uint32_t value) override { maximum = value; }
  void SetPosition(std::uint32_t value) override {
    position = value;
    ++calls;
  }
  std::uint32_t maximum = 0;
  std::uint32_t position = 0;
  std::uint32_t calls = 0;
};

void BM_RomChecksum(benchmark::State& state) {
  FillImage();
  CountingProgress progress;
  for (auto _ : state) benchmark::DoNotOptimize(RomChecksum(progress));
  SetBytes(state, romImageCapacity);
  state.counters["progressCalls"] =
      benchmark::Counter(progress.calls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RomChecksum)->Unit(benchmark::kMicrosecond);

// Every byte of the image goes through an XOR, eight at a time with four independent
// accumulators, which the compiler may widen further: as fast as the bytes can arrive.
// The result is consumed, so the reads cannot be dropped.
void BM_ReadSweep(benchmark::State& state) {
  FillImage();
  for (auto _ : state) {
    const std::uint8_t* data = RomImage().data();
    benchmark::DoNotOptimize(data);
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (std::size_t at = 0; at < romImageCapacity; at += 32) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at + 8 * k, sizeof word);
        sum[k] ^= word;
      }
    }
    benchmark::DoNotOptimize(sum[0] ^ sum[1] ^ sum[2] ^ sum[3]);
  }
  SetBytes(state, romImageCapacity);
}
BENCHMARK(BM_ReadSweep)->Unit(benchmark::kMicrosecond);

constexpr std::uint32_t moveDistance = 4;
constexpr std::uint32_t moveLength = romImageCapacity - moveDistance;

// Up: toward the end of the image, as when the free space grows at opening; down: as
// when it shrinks at saving. Each iteration moves moveLength bytes by 4 and fills 4.
void BM_MoveBlock(benchmark::State& state, bool up) {
  FillImage();
  for (auto _ : state) {
    if (up) {
      MoveBlock(0, moveDistance, moveLength);
    } else {
      MoveBlock(moveDistance, 0, romImageCapacity);
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, moveLength);
}
BENCHMARK_CAPTURE(BM_MoveBlock, up, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MoveBlock, down, false)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  const auto source = std::make_unique<std::uint8_t[]>(romImageCapacity);
  const auto target = std::make_unique<std::uint8_t[]>(romImageCapacity);
  std::memset(source.get(), 0x5A, romImageCapacity);
  std::memset(target.get(), 0, romImageCapacity);
  for (auto _ : state) {
    std::memcpy(target.get(), source.get(), moveLength);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, moveLength);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvale

BENCHMARK_MAIN();
