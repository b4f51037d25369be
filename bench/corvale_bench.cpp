// The loops a user waits for, against their references. One run prints them all, each
// for a ROM of 2 MB (/2097152, the size of every ROM before Palm OS 4 and of the IIIc's)
// and for one that fills the image (/8388608):
//   BM_ChecksumBytewise  the checksum's definition, one table lookup per byte
//   BM_RomChecksum       the shipped checksum, progress calls included
//   BM_ReadSweep         reading every byte of the ROM once: the limit for any checksum
//   BM_MoveBlock         moving almost the whole ROM by 4 bytes, up and down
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
#include "support/palm_os4_layout.h"

namespace corvale {
namespace {

// The image every benchmark here works on.
RomImage image;

// The ROM sizes measured: 2 MB, and the image's capacity.
constexpr std::int64_t twoMegabytes = 2097152;

// A ROM of the benchmark's size, with random bytes so no path can shortcut; the rest of
// the image is 0.
std::uint32_t FillImage(const benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  image.Clear();
  std::mt19937 random(1);
  for (auto& byte : image.Writable(size)) byte = static_cast<std::uint8_t>(random());
  image.Write32(layout4.romSize, size);
  image.Write32(layout4.manufacturer, 0);  // not a TRG ROM: the mover fills with 0
  return size;
}

void SetBytes(benchmark::State& state, std::size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytesPerIteration));
}

void BM_ChecksumBytewise(benchmark::State& state) {
  const std::uint32_t size = FillImage(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Crc16Bytewise(0, image.Bytes().data(), size));
  }
  SetBytes(state, size);
}
BENCHMARK(BM_ChecksumBytewise)
    ->Arg(twoMegabytes)
    ->Arg(romImageCapacity)
    ->Unit(benchmark::kMicrosecond);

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
  const std::uint32_t size = FillImage(state);
  CountingProgress progress;
  for (auto _ : state) benchmark::DoNotOptimize(RomChecksum(image, progress));
  SetBytes(state, size);
  state.counters["progressCalls"] =
      benchmark::Counter(progress.calls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RomChecksum)->Arg(twoMegabytes)->Arg(romImageCapacity)->Unit(benchmark::kMicrosecond);

// Every byte of the image goes through an XOR, eight at a time with four independent
// accumulators, which the compiler may widen further: as fast as the bytes can arrive.
// The result is consumed, so the reads cannot be dropped.
void BM_ReadSweep(benchmark::State& state) {
  const std::uint32_t size = FillImage(state);
  const std::uint8_t* data = image.Bytes().data();
  for (auto _ : state) {
    // The bytes may have changed since the last sweep: each one reads them all again.
    benchmark::ClobberMemory();
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (std::size_t at = 0; at < size; at += 32) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at + 8 * k, sizeof word);
        sum[k] ^= word;
      }
    }
    benchmark::DoNotOptimize(sum[0] ^ sum[1] ^ sum[2] ^ sum[3]);
  }
  SetBytes(state, size);
}
BENCHMARK(BM_ReadSweep)->Arg(twoMegabytes)->Arg(romImageCapacity)->Unit(benchmark::kMicrosecond);

constexpr std::uint32_t moveDistance = 4;

// Up: toward the end of the ROM, as when the free space grows at opening; down: as when
// it shrinks at saving. Each iteration moves the ROM's size less 4 bytes by 4 and fills 4.
void BM_MoveBlock(benchmark::State& state, bool up) {
  const std::uint32_t size = FillImage(state);
  const std::uint32_t moveLength = size - moveDistance;
  for (auto _ : state) {
    if (up) {
      MoveBlock(image, 0, moveDistance, moveLength, 0x00);
    } else {
      MoveBlock(image, moveDistance, 0, size, 0x00);
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, moveLength);
}
BENCHMARK_CAPTURE(BM_MoveBlock, up, true)
    ->Arg(twoMegabytes)
    ->Arg(romImageCapacity)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MoveBlock, down, false)
    ->Arg(twoMegabytes)
    ->Arg(romImageCapacity)
    ->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::size_t moveLength = size - moveDistance;
  const auto source = std::make_unique<std::uint8_t[]>(size);
  const auto target = std::make_unique<std::uint8_t[]>(size);
  std::memset(source.get(), 0x5A, size);
  std::memset(target.get(), 0, size);
  for (auto _ : state) {
    std::memcpy(target.get(), source.get(), moveLength);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, moveLength);
}
BENCHMARK(BM_Memcpy)->Arg(twoMegabytes)->Arg(romImageCapacity)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvale
