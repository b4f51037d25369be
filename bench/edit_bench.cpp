// The edits that move the most, against a plain memmove of the bytes they take in or out:
//   BM_RemoveLargeDatabase  removing a database of 20,000 records (1 MB in the heap) from
//                           the bottom of the heap as the window and the command line do
//                           (the removal rule first): the 0.7 MB of databases above it move
//                           down, and the directory's addresses are corrected
//   BM_ImportLargeDatabase  importing a 1 MB file of 383 records
//   BM_RemovalMoveAndFill   only the bytes that removal changes: the 0.7 MB above the
//                           database moved down over it and the bytes it frees filled
//   BM_GatherLargeDatabase  only finding the database's chunks: its record entries and
//                           the header of each chunk
//   BM_ReadLargeDatabaseFile, BM_ImportStagedLargeDatabase
//                           the import's two halves: reading the file into the staging
//                           area, and the import of what it staged
//   BM_Memmove              memmove of as many bytes as the large database occupies
// With CORVALE_BENCH_CHUNK_BY_CHUNK=1 in the environment also
//   BM_RemoveLargeDatabaseChunkByChunk  the same removal one chunk at a time, as it was
//                                       done before: seconds per removal
// Only the edit is timed, not the copy that restores the image before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "databases/database_file_reader.h"
#include "databases/import.h"
#include "databases/removal.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/heap_cuts.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "support/chunk_by_chunk.h"
#include "support/database_file_builder.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"

namespace corvale {
namespace {

// The ROM every benchmark here edits, as the window holds the one it shows.
Rom rom;
RomImage& image = rom.image;

constexpr std::uint32_t largeRecords = 20000;
constexpr std::uint32_t largeRecordLength = 36;  // 44-byte chunks: 880,000 bytes of records
constexpr int otherDatabases = 70;
constexpr int otherRecords = 10;
constexpr std::uint32_t otherRecordLength = 1000;
// The ROM size of an opened image.
constexpr std::uint32_t openedRomSize = openRomSize;

// The large database first, at the bottom of the heap, then the others and the
// directory, all below the free chunk.
testing::Bytes LargeStoreFile() {
  testing::RomPlan plan;
  plan.romSize = openedRomSize;
  testing::DatabasePlan large;
  large.name = "Large";
  large.creator = "LRGE";
  large.records.reserve(largeRecords);
  for (std::uint32_t r = 0; r < largeRecords; ++r) {
    large.records.push_back(
        testing::Record(testing::Pattern(largeRecordLength, static_cast<std::uint8_t>(r))));
  }
  plan.databases.push_back(std::move(large));
  for (int d = 0; d < otherDatabases; ++d) {
    testing::DatabasePlan other;
    char name[32];
    std::snprintf(name, sizeof name, "Other %02d", d);
    other.name = name;
    other.creator = "OTHR";
    for (int r = 0; r < otherRecords; ++r) {
      other.records.push_back(
          testing::Record(testing::Pattern(otherRecordLength, static_cast<std::uint8_t>(d + r))));
    }
    plan.databases.push_back(std::move(other));
  }
  return testing::BuildRomFile(plan);
}

// The ROM's bytes of the loaded store, to put back before each edit.
struct LoadedStore {
  std::vector<std::uint8_t> rom;
  std::uint32_t largeSize = 0;  // what the large database occupies, its entry included
  bool loaded = false;
};

const LoadedStore& Store() {
  static const LoadedStore store = [] {
    LoadedStore loaded;
    const testing::Bytes file = LargeStoreFile();
    if (file.empty() || file.size() > romImageCapacity || !testing::LoadOpenForm(image, file)) {
      return loaded;
    }
    loaded.rom.assign(image.Bytes().begin(), image.Bytes().begin() + image.RomSize());
    loaded.largeSize = DatabaseSize(image, 1);
    loaded.loaded = true;
    return loaded;
  }();
  return store;
}

// The loaded store; none, with the benchmark skipped, when it could not be built.
const LoadedStore* StoreFor(benchmark::State& state) {
  const LoadedStore& store = Store();
  if (store.loaded) return &store;
  state.SkipWithError("the store could not be built");
  return nullptr;
}

void Restore(const LoadedStore& store) {
  std::copy(store.rom.begin(), store.rom.end(), image.Writable(store.rom.size()).begin());
}

template <typename Edit>
void TimeEdits(benchmark::State& state, const LoadedStore& store, Edit edit) {
  for (auto _ : state) {
    Restore(store);
    const auto start = std::chrono::steady_clock::now();
    edit();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * store.largeSize);
}

void BM_RemoveLargeDatabase(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const LoadedStore& store = *loaded;
  testing::ScriptedDialogs dialogs;
  Restore(store);
  const std::uint32_t count = DatabaseCount(image);
  TimeEdits(state, store, [] { RemovalRule(rom, 1); });
  if (DatabaseCount(image) != count - 1) state.SkipWithError("the database was not removed");
}
BENCHMARK(BM_RemoveLargeDatabase)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RemoveLargeDatabaseChunkByChunk(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const LoadedStore& store = *loaded;
  TimeEdits(state, store, [] { testing::RemoveChunkByChunk(image, 1); });
}
[[maybe_unused]] const bool chunkByChunkRegistered = [] {
  const char* wanted = std::getenv("CORVALE_BENCH_CHUNK_BY_CHUNK");
  if (wanted == nullptr || std::strcmp(wanted, "1") != 0) return false;
  benchmark::RegisterBenchmark("BM_RemoveLargeDatabaseChunkByChunk",
                               BM_RemoveLargeDatabaseChunkByChunk)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

// The store with its large database (the first) taken out: the room the import
// benchmarks fill again. The person's dialogs must be in place.
LoadedStore WithoutTheLargeDatabase(const LoadedStore& store) {
  Restore(store);
  testing::RemoveWithoutTheRule(rom, 1);
  LoadedStore emptied;
  emptied.rom.assign(image.Bytes().begin(), image.Bytes().begin() + image.RomSize());
  emptied.largeSize = store.largeSize;
  return emptied;
}

void BM_ImportLargeDatabase(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const LoadedStore& store = *loaded;
  // The large database goes first, to make room; the import fills it again.
  testing::ScriptedDialogs dialogs;
  LoadedStore emptied = WithoutTheLargeDatabase(store);
  const testing::ScratchFolder folder;
  const testing::DatabaseFile file =
      testing::FileWithRecords(383, {store.largeSize / 383 - 16}, false, false);
  const std::string path = testing::WriteIn(folder, "Large.pdb", file.Build());
  emptied.largeSize = static_cast<std::uint32_t>(file.Build().size());
  Restore(emptied);
  const std::uint32_t count = DatabaseCount(image);
  TimeEdits(state, emptied, [&path] { ImportDatabase(rom, path); });
  if (DatabaseCount(image) != count + 1 || !dialogs.messages.empty()) {
    state.SkipWithError("the database was not imported");
  }
}
BENCHMARK(BM_ImportLargeDatabase)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The file BM_ImportLargeDatabase imports, written once.
const std::string& LargeFilePath(const LoadedStore& store) {
  static const testing::ScratchFolder folder;
  static const std::string path = testing::WriteIn(
      folder, "Large.pdb",
      testing::FileWithRecords(383, {store.largeSize / 383 - 16}, false, false).Build());
  return path;
}

// The first half of the import: the file's test, its system calls and its bytes brought
// into the staging area, one copy of them.
void BM_ReadLargeDatabaseFile(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const std::string& path = LargeFilePath(*loaded);
  for (auto _ : state) {
    const std::optional<StagingArea> staged = ReadDatabaseFile(path);
    if (!staged) {
      state.SkipWithError("the file was not read");
      return;
    }
    benchmark::DoNotOptimize(staged->body.get());
  }
}
BENCHMARK(BM_ReadLargeDatabaseFile)->Unit(benchmark::kMicrosecond);

// The second half: the staged file imported into the room the removal leaves, its bytes
// copied into the image, the other copy.
void BM_ImportStagedLargeDatabase(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const LoadedStore& store = *loaded;
  testing::ScriptedDialogs dialogs;
  const LoadedStore emptied = WithoutTheLargeDatabase(store);
  const std::string& path = LargeFilePath(store);
  const std::optional<StagingArea> staged = ReadDatabaseFile(path);
  if (!staged) {
    state.SkipWithError("the file was not read");
    return;
  }
  const std::uint32_t count = DatabaseCount(image);
  TimeEdits(state, emptied, [&] { ImportStagedDatabase(rom, *staged, path); });
  if (DatabaseCount(image) != count + 1 || !dialogs.messages.empty()) {
    state.SkipWithError("the database was not imported");
  }
}
BENCHMARK(BM_ImportStagedLargeDatabase)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The bytes the removal has to change and nothing else: what lies between the large
// database and the free chunk moved down over it, and the bytes it leaves filled, with one
// memmove and one memset, after the same restore. No chunk is found and no address
// corrected: the least any removal of this database can cost.
void BM_RemovalMoveAndFill(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const LoadedStore& store = *loaded;
  Restore(store);
  const ChunkCuts cuts = ChunkCuts::OfDatabase(image, 1);
  // The database's header and record chunks lie together.
  if (cuts.Cuts().size() != 1) {
    state.SkipWithError("the large database is not one cut");
    return;
  }
  const std::uint32_t begin = cuts.Cuts().front().begin;
  const std::uint32_t end = cuts.Cuts().front().end;
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t gone = end - begin;
  const std::uint8_t fill = FillByte(image);
  TimeEdits(state, store, [=] {
    std::uint8_t* bytes = image.Writable(free).data();
    std::memmove(bytes + begin, bytes + end, free - end);
    std::memset(bytes + free - gone, fill, gone);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RemovalMoveAndFill)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Finding what the removal takes out and nothing else: reading the large database's
// 20,000 record entries and the header of each chunk they designate, into the cuts the
// chunks make. The headers lie 44 bytes apart, so this reads nearly every byte of the
// database once.
void BM_GatherLargeDatabase(benchmark::State& state) {
  const LoadedStore* const loaded = StoreFor(state);
  if (loaded == nullptr) return;
  const LoadedStore& store = *loaded;
  Restore(store);
  for (auto _ : state) {
    const ChunkCuts cuts = ChunkCuts::OfDatabase(image, 1);
    benchmark::DoNotOptimize(cuts.Cuts().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * store.largeSize);
}
BENCHMARK(BM_GatherLargeDatabase)->Unit(benchmark::kMicrosecond);

void BM_Memmove(benchmark::State& state) {
  const LoadedStore& store = Store();
  const std::size_t bytes = store.loaded ? store.largeSize : 1048576;
  // Within the image, by a distance that does not divide evenly, as an edit's moves are.
  std::uint8_t* data = image.Writable(bytes + 4098).data();
  for (auto _ : state) {
    std::memmove(data + 4098, data + 2, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Memmove)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvale
