// corvale-bench-rom PATH: writes the demo store as a ROM of the largest size, 2097152
// bytes, for timing corvale-cli verify against corvale-readfile on a full-size file.
#include <cstdio>

#include "rom/layout.h"
#include "support/demo_rom.h"
#include "support/rom_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: corvale-bench-rom PATH\n", stderr);
    return 2;
  }
  corvale::testing::RomPlan plan = corvale::testing::DemoRomPlan();
  plan.romSize = corvale::romImageCapacity;
  plan.freeBytes.reset();
  const corvale::testing::Bytes file = corvale::testing::BuildRomFile(plan);
  if (file.size() != corvale::romImageCapacity) {
    std::fprintf(stderr, "corvale-bench-rom: the layout gave %zu bytes\n", file.size());
    return 1;
  }
  corvale::testing::WriteFile(argv[1], file);
  return 0;
}
