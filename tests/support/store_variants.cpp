#include "support/store_variants.h"

#include "support/demo_rom.h"

namespace corvale::testing {

std::vector<StoreVariant> StoreVariants() {
  static const char* names[3][2] = {{"TrgV3", "TrgV4"},
                                    {"DirectoryBelowV3", "DirectoryBelowV4"},
                                    {"DirectoryAboveV3", "DirectoryAboveV4"}};
  std::vector<StoreVariant> variants;
  for (Placement placement : {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    for (std::uint16_t version : {std::uint16_t{3}, std::uint16_t{4}}) {
      RomSpec plan = StoreSpec(placement);
      plan.headerVersion = version;
      variants.push_back({names[static_cast<int>(placement)][version - 3], plan});
    }
  }
  RomSpec chain = StoreSpec(Placement::DirectoryBelow);
  chain.chain = {ChainChunkSpec{24, 1}, ChainChunkSpec{40, 3}};
  chain.leadingBlock = true;
  variants.push_back({"LeadingBlockAndChain", chain});
  variants.push_back({"Demo", DemoRomSpec()});
  return variants;
}

}  // namespace corvale::testing
