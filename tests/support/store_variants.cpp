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
  // The highest ROM base that opening accepts: everything an import adds lies just below
  // 16 MB in the low 24 bits of its card address.
  chain.romBase = 0x10E0'7FFA;
  variants.push_back({"LeadingBlockChainHighBase", chain});
  variants.push_back({"Demo", DemoRomSpec()});
  return variants;
}

}  // namespace corvale::testing
