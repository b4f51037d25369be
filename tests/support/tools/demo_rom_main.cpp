// corvale-demo-rom PATH: writes the demo ROM image to PATH.
#include <cstdio>

#include "support/demo_rom.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvale-demo-rom PATH\n");
    return 2;
  }
  if (!corvale::testing::WriteDemoRom(argv[1])) {
    std::fprintf(stderr, "corvale-demo-rom: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
