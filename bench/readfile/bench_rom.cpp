// corvale-bench-rom PATH [SIZE]: writes the demo store as a ROM of SIZE bytes (2097152,
// the largest ROM before Palm OS 4, when not given; at most the image's 8388608), for
// timing corvale-cli verify against corvale-readfile on a full-size file.
#include <cstdio>
#include <cstdlib>

#include "rom/layout.h"
#include "support/demo_rom.h"
#include "support/rom_builder.h"

int main(int argc, char** argv) {
  const unsigned long size = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 2097152;
  if ((argc != 2 && argc != 3) || size < corvale::shortestRomFile ||
      size > corvale::romImageCapacity || size % 2 != 0) {
    std::fputs("usage: corvale-bench-rom PATH [SIZE]  (an even SIZE, 33281..8388608)\n", stderr);
    return 2;
  }
  corvale::testing::RomPlan plan = corvale::testing::DemoRomPlan();
  plan.romSize = static_cast<std::uint32_t>(size);
  // From 0x10000000, a ROM of any size the image holds ends below 16 MB in its low 24 bits.
  if (size > 2097152) plan.romBase = 0x1000'0000;
  plan.freeBytes.reset();
  const corvale::testing::Bytes file = corvale::testing::BuildRomFile(plan);
  if (file.size() != size) {
    std::fprintf(stderr, "corvale-bench-rom: the layout gave %zu bytes\n", file.size());
    return 1;
  }
  corvale::testing::WriteFile(argv[1], file);
  return 0;
}
