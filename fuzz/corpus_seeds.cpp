// corvale-fuzz-seeds FOLDER: writes the seed inputs of the fuzz targets, one folder per
// target, from the ROM image and database file builders. Small on purpose: the fuzzer
// mutates them, so each seed stands for a shape of input, not for a size.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "databases/staging_area.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/database_file_builder.h"
#include "support/hostile_input.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"
#include "support/store_variants.h"

namespace corvale::testing {
namespace {

namespace fs = std::filesystem;

// The smallest ROM that the builder can lay out a store in and that opening accepts
// by length.
constexpr std::uint32_t seedRomSize = 36864;

RomPlan SmallStore() {
  RomPlan plan = StorePlan(Placement::DirectoryBelow);
  plan.romSize = seedRomSize;
  return plan;
}

struct RomSeed {
  std::string name;
  RomPlan plan;
  // Made to fail the stored checksum (odd length: the harness keeps it as it is).
  bool oddLength = false;
  std::map<std::uint32_t, std::uint32_t> damage;
};

std::vector<RomSeed> RomSeeds() {
  std::vector<RomSeed> seeds;
  for (Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    for (std::uint16_t version : {std::uint16_t{3}, std::uint16_t{4}, std::uint16_t{5}}) {
      RomPlan plan = StorePlan(placement);
      plan.romSize = seedRomSize;
      plan.headerVersion = version;
      seeds.push_back({std::string(PlacementName(placement)) + "-v" + std::to_string(version),
                       plan,
                       false,
                       {}});
    }
  }
  RomPlan chain = SmallStore();
  chain.chain = {ChainChunkPlan{24, 1}, ChainChunkPlan{40, 3}};
  seeds.push_back({"chain", chain, false, {}});
  RomPlan leading = SmallStore();
  leading.leadingBlock = true;
  seeds.push_back({"leading-block", leading, false, {}});
  // The m515's 64 KB small ROM in front of a version-5 store, from its ROM base.
  RomPlan smallRom = SmallStore();
  smallRom.headerVersion = 5;
  smallRom.romBase = 0x10C1'0000;
  smallRom.leadingBlock = true;
  smallRom.leadingBlockLength = 65536;
  seeds.push_back({"small-rom-64k-v5", smallRom, false, {}});
  RomPlan chainToZero = SmallStore();
  chainToZero.chain = {ChainChunkPlan{24, 0}};
  chainToZero.chainEndsAtEndMarker = false;
  seeds.push_back({"chain-ends-in-zero", chainToZero, false, {}});
  RomPlan empty = SmallStore();
  empty.databases.clear();
  seeds.push_back({"empty-store", empty, false, {}});
  // The ROM bases at both ends of what opening accepts: 0, and the highest, from which
  // everything an import adds lies just below 16 MB in the low 24 bits of its address.
  RomPlan baseZero = SmallStore();
  baseZero.romBase = 0;
  seeds.push_back({"rom-base-0", baseZero, false, {}});
  RomPlan highBase = SmallStore();
  highBase.romBase = 0x10E0'7FFA;
  seeds.push_back({"rom-base-near-16mb", highBase, false, {}});
  // An odd ROM size, which opening refuses; one byte more or less away from a store.
  seeds.push_back({"odd-rom-size", SmallStore(), false, {{layout4.romSize, seedRomSize - 1}}});
  // A TRG store whose free chain runs through a dozen chunks among the databases above
  // the free chunk.
  RomPlan trgChain = StorePlan(Placement::Trg);
  trgChain.romSize = seedRomSize;
  for (std::uint32_t i = 0; i < 12; ++i) trgChain.chain.push_back(ChainChunkPlan{8 + 4 * i, i / 3});
  seeds.push_back({"trg-long-chain", trgChain, false, {}});
  // A TRG ROM whose stored checksum only matches once the repair has rebuilt the header
  // addresses that such files carry wrong.
  RomPlan trg = StorePlan(Placement::Trg);
  trg.romSize = seedRomSize;
  seeds.push_back({"trg-needs-repair",
                   trg,
                   true,
                   {{layout4.resetCodeAddress, 0}, {layout4.heapListAddress, 0}}});
  return seeds;
}

void Write(const fs::path& path, const Bytes& bytes) {
  WriteFile(path, bytes);
  std::printf("%s: %zu bytes\n", path.string().c_str(), bytes.size());
}

void WriteRomSeeds(const fs::path& folder) {
  for (const RomSeed& seed : RomSeeds()) {
    Bytes file = BuildRomFile(seed.plan);
    if (file.empty()) continue;
    const std::size_t start =
        seed.plan.leadingBlock ? std::size_t{seed.plan.leadingBlockLength} : 0;
    for (const auto& [at, value] : seed.damage)
      Put32(file, static_cast<std::uint32_t>(start + at), value);
    if (seed.oddLength) file.push_back(0);
    Write(folder / (seed.name + ".rom"), file);
  }
}

void WriteDatabaseSeeds(const fs::path& folder) {
  struct Seed {
    const char* name;
    DatabaseFile file;
  };
  std::vector<Seed> seeds;
  seeds.push_back({"records", FileWithRecords(3, {5, 12, 1}, false, false)});
  seeds.push_back({"records-gap", FileWithRecords(2, {7, 30}, false, true)});
  seeds.push_back({"resources", FileWithRecords(3, {9, 2, 40}, true, false)});
  seeds.push_back({"resources-gap", FileWithRecords(1, {64}, true, true)});
  seeds.push_back({"many-records", FileWithRecords(60, {1, 2, 3}, false, false)});
  for (const Seed& seed : seeds)
    Write(folder / (std::string(seed.name) + ".pdb"), seed.file.Build());
}

// A script of edits: the variant, then operations (imports of built files and of raw
// bytes, removals) with their arguments.
void WriteEditSeeds(const fs::path& folder) {
  std::mt19937 random(20261222);
  const auto variants = StoreVariants().size();
  for (std::size_t variant = 0; variant < variants; ++variant) {
    for (int copy = 0; copy < 2; ++copy) {
      Bytes script{static_cast<std::uint8_t>(variant)};
      const std::size_t length = copy == 0 ? 24 : 96;
      while (script.size() < length) script.push_back(static_cast<std::uint8_t>(random()));
      Write(folder / ("variant" + std::to_string(variant) + "-" + std::to_string(copy) + ".edits"),
            script);
    }
  }
  // The NOR twins, picked from firstNorVariantPick on.
  for (std::size_t variant = 0; variant < Os5StoreVariants().size(); ++variant) {
    for (int copy = 0; copy < 2; ++copy) {
      Bytes script{static_cast<std::uint8_t>(firstNorVariantPick + variant)};
      const std::size_t length = copy == 0 ? 24 : 96;
      while (script.size() < length) script.push_back(static_cast<std::uint8_t>(random()));
      Write(folder / ("nor" + std::to_string(variant) + "-" + std::to_string(copy) + ".edits"),
            script);
    }
  }
}

}  // namespace
}  // namespace corvale::testing

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvale-fuzz-seeds FOLDER\n");
    return 2;
  }
  // A folder that cannot be made or written throws; its reason is the message.
  try {
    const fs::path root = argv[1];
    for (const char* target : {"rom_file", "database_file", "edit_sequence"})
      fs::create_directories(root / target);
    corvale::testing::WriteRomSeeds(root / "rom_file");
    corvale::testing::WriteDatabaseSeeds(root / "database_file");
    corvale::testing::WriteEditSeeds(root / "edit_sequence");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "corvale-fuzz-seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
