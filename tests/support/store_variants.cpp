#include "support/store_variants.h"

#include <optional>

#include "support/demo_rom.h"

namespace corvale::testing {

std::vector<StoreVariant> StoreVariants() {
  static const char* names[3][3] = {{"TrgV3", "TrgV4", "TrgV5"},
                                    {"DirectoryBelowV3", "DirectoryBelowV4", "DirectoryBelowV5"},
                                    {"DirectoryAboveV3", "DirectoryAboveV4", "DirectoryAboveV5"}};
  std::vector<StoreVariant> variants;
  for (Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    for (std::uint16_t version : {std::uint16_t{3}, std::uint16_t{4}, std::uint16_t{5}}) {
      RomPlan plan = StorePlan(placement);
      plan.headerVersion = version;
      variants.push_back({names[static_cast<int>(placement)][version - 3], plan});
    }
  }
  RomPlan chain = StorePlan(Placement::DirectoryBelow);
  chain.chain = {ChainChunkPlan{24, 1}, ChainChunkPlan{40, 3}};
  chain.leadingBlock = true;
  // The highest ROM base that opening accepts: everything an import adds lies just below
  // 16 MB in the low 24 bits of its card address.
  chain.romBase = 0x10E0'7FFA;
  variants.push_back({"LeadingBlockChainHighBase", chain});
  // A TRG store whose free chain runs through a dozen chunks among those above the free
  // chunk, from a ROM base of 0.
  RomPlan trgChain = StorePlan(Placement::Trg);
  for (std::uint32_t i = 0; i < 12; ++i) trgChain.chain.push_back(ChainChunkPlan{8 + 4 * i, i / 3});
  trgChain.romBase = 0;
  variants.push_back({"TrgLongChainBaseZero", trgChain});
  variants.push_back({"Demo", DemoRomPlan()});
  // The m515's layout: a 64 KB small ROM in front of a full 3801088-byte version-5 ROM
  // from 0x10C10000, grown at opening to fill its 4 MB chip, whose end marker lies past
  // 16 MB in the low 24 bits of the card addresses.
  RomPlan m515 = StorePlan(Placement::DirectoryAbove);
  m515.headerVersion = 5;
  m515.romBase = 0x10C1'0000;
  m515.leadingBlock = true;
  m515.leadingBlockLength = 65536;
  m515.romSize = 3801088;
  m515.freeBytes = 1000;
  variants.push_back({"M515", m515});
  return variants;
}

Os5RomPlan NorTwinOf(const RomPlan& plan) {
  Os5RomPlan nor;
  std::vector<DatabasePlan> below;
  std::vector<DatabasePlan> above;
  std::optional<DatabasePlan> system;
  for (const DatabasePlan& db : plan.databases) {
    const bool boot = db.creator == "psys" && db.resource &&
                      (!system || (db.name == "Boot" && system->name != "Boot"));
    if (boot) {
      if (system) (system->side == Side::Below ? below : above).push_back(*system);
      system = db;
    } else {
      (db.side == Side::Below ? below : above).push_back(db);
    }
  }
  if (!system) system = Os5BootDatabase();
  // The heap's first chunk is the last entry of the first database: 'boot' 19000.
  for (const DatabasePlan& designated : {Os5BootDatabase(), Os5Dal()}) {
    for (const RecordPlan& r : designated.records) system->records.push_back(r);
  }
  nor.databases.push_back(*system);
  nor.databases.insert(nor.databases.end(), below.begin(), below.end());
  nor.databases.insert(nor.databases.end(), above.begin(), above.end());
  const auto lastBelow = static_cast<int>(below.size());
  nor.gaps = {{Os5GapPlan::Kind::Slack, 4096, 0x00, -1},
              {Os5GapPlan::Kind::Free, {}, 0x00, lastBelow}};
  if (!above.empty()) nor.gaps.push_back({Os5GapPlan::Kind::Free, 64, 0x00, lastBelow + 1});
  return nor;
}

std::vector<Os5StoreVariant> Os5StoreVariants() {
  Os5RomPlan scattered = Os5TwinPlan();
  scattered.gaps = {{Os5GapPlan::Kind::Slack, 4096, 0x00, -1},
                    {Os5GapPlan::Kind::Free, 64, 0x00, 1},
                    {Os5GapPlan::Kind::Slack, 2048, 0xFF, 2},
                    {Os5GapPlan::Kind::Free, {}, 0x00, 3},
                    {Os5GapPlan::Kind::Free, 24, 0x00, 5}};
  // Little room, in three free chunks: a system database's record takes the rest of the
  // heap, so that imports fill the store and meet a heap whose free space no one chunk holds.
  Os5RomPlan full = Os5TwinPlan();
  full.databases.push_back(Db("Filler", "DATA", "psys", Side::Above, false, {8}));
  full.gaps = {{Os5GapPlan::Kind::Free, 3000, 0x00, -1},
               {Os5GapPlan::Kind::Free, 1200, 0x00, 2},
               {Os5GapPlan::Kind::Free, 6000, 0x00, 4},
               {Os5GapPlan::Kind::Free, {}, 0x00, 7}};
  const Os5Layout rest = BuildOs5Rom(full).layout;
  full.databases.back().records[0].data = Pattern(8 + rest.directory - rest.gaps[3], 1);
  full.gaps.pop_back();
  return {{"NorStore", NorTwinOf(StorePlan(Placement::DirectoryAbove))},
          {"NorTwin", Os5TwinPlan()},
          {"NorScattered", scattered},
          {"NorLittleRoom", full}};
}

}  // namespace corvale::testing
