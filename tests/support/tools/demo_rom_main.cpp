// corvale-demo-rom [--leading-block] PATH: writes the demo ROM image to PATH, with a
// 32768-byte leading block in front of it when asked (as Palm V-style files have).
#include <cstdio>
#include <string>

#include "support/demo_rom.h"

int main(int argc, char** argv) {
  const bool leadingBlock = argc == 3 && std::string(argv[1]) == "--leading-block";
  if (argc != 2 && !leadingBlock) {
    std::fprintf(stderr, "usage: corvale-demo-rom [--leading-block] PATH\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  corvale::testing::RomPlan plan = corvale::testing::DemoRomPlan();
  plan.leadingBlock = leadingBlock;
  if (!corvale::testing::WriteRom(plan, path)) {
    std::fprintf(stderr, "corvale-demo-rom: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
