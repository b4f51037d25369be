// corvale-demo-rom [LAYOUT] PATH: writes the demo store to PATH in one of the layouts that
// Corvale opens, so that each can be tried by hand without a ROM of one's own.
#include <cstdio>
#include <cstring>
#include <string>

#include "support/demo_rom.h"
#include "support/os5_rom_builder.h"

namespace {

using corvale::testing::RomPlan;

struct Layout {
  const char* option;
  const char* what;
};

constexpr Layout layouts[] = {
    {"--palm-iii", "header version 3, 1 MB (Palm OS 3.0 to 3.3; the default)"},
    {"--leading-block", "as --palm-iii with a 32 KB small ROM in front (a Palm V-style file)"},
    {"--palm-os-35", "header version 4, 1 MB (Palm OS 3.5)"},
    {"--trg", "a TRGpro ROM: header version 4, card maker TRG Products, 0xFF fill"},
    {"--palm-iiic", "header version 5, 2 MB, company palm, hardware astn (Palm OS 4.0)"},
    {"--m515",
     "header version 5, a 4 MB file with a 64 KB small ROM in front, its store nearly full "
     "(Palm OS 4.1)"},
    {"--os5", "a Palm OS 5 handheld's 8 MiB NOR image"},
};

void Usage(std::FILE* to) {
  std::fprintf(to, "usage: corvale-demo-rom [LAYOUT] PATH\n\nLAYOUT is one of:\n");
  for (const Layout& layout : layouts) std::fprintf(to, "  %-17s %s\n", layout.option, layout.what);
}

bool Known(const std::string& option) {
  for (const Layout& layout : layouts) {
    if (option == layout.option) return true;
  }
  return false;
}

RomPlan PlanFor(const std::string& option) {
  RomPlan plan = corvale::testing::DemoRomPlan();
  if (option == "--leading-block") {
    plan.leadingBlock = true;
  } else if (option == "--palm-os-35") {
    plan.headerVersion = 4;
  } else if (option == "--trg") {
    plan.headerVersion = 4;
    plan.trg = true;
    plan.cardName = "TRGpro";
    plan.manufacturer.reset();  // "TRG Products", by which opening knows the TRG layout
  } else if (option == "--palm-iiic") {
    plan.headerVersion = 5;
    plan.romSize = 2031616;
    plan.hardwareId = "astn";
  } else if (option == "--m515") {
    // The m515's 4 MB file: its big ROM from 0x10C10000 fills the chip but for the
    // last 320 KB, which opening grows it into.
    plan.headerVersion = 5;
    plan.romBase = 0x10C1'0000;
    plan.leadingBlock = true;
    plan.leadingBlockLength = 65536;
    plan.romSize = 3801088;
    plan.freeBytes = 1000;
    plan.extraFileBytes = 4194304 - 65536 - 3801088;
    plan.hardwareId = "m515";
  }
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  const std::string option = argc == 3 ? argv[1] : "";
  if ((argc != 2 && !Known(option)) || (argc == 2 && argv[1][0] == '-')) {
    Usage(stderr);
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
    written = corvale::testing::WriteRom(PlanFor(option), path);
  }
  if (!written) {
    std::fprintf(stderr, "corvale-demo-rom: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
