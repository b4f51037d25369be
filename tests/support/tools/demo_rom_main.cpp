// corvale-demo-rom [--leading-block | --os5] PATH: writes the demo ROM image to PATH, with a
// 32768-byte leading block in front of it when asked (as Palm V-style files have), or a
// twin of a Palm OS 5 handheld's 8 MiB NOR image.
#include <cstdio>
#include <string>

#include "support/demo_rom.h"
#include "support/os5_rom_builder.h"

int main(int argc, char** argv) {
  const std::string option = argc == 3 ? argv[1] : "";
  if (argc != 2 && option != "--leading-block" && option != "--os5") {
    std::fprintf(stderr, "usage: corvale-demo-rom [--leading-block | --os5] PATH\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  bool written = false;
  if (option == "--os5") {
    const corvale::testing::Os5BuiltRom built =
        corvale::testing::BuildOs5Rom(corvale::testing::Os5TwinPlan());
    corvale::testing::WriteFile(path, built.file);
    written = !built.file.empty() && corvale::testing::ReadFile(path) == built.file;
  } else {
    corvale::testing::RomPlan plan = corvale::testing::DemoRomPlan();
    plan.leadingBlock = option == "--leading-block";
    written = corvale::testing::WriteRom(plan, path);
  }
  if (!written) {
    std::fprintf(stderr, "corvale-demo-rom: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
