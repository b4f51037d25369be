// corvale-web-fixtures: the files the browser tests hand to the page, and the heap
// checker for what the page saves.
//   corvale-web-fixtures DIR     writes into DIR: Demo.rom (the demo store), M515.rom (the
//                                demo's databases in the m515's 4 MB layout, with its 64 KB
//                                small ROM in front), Notes.pdb (a sound record database
//                                that the demo store lacks), Cut.pdb (a file cut short
//                                inside its record list, which the reader refuses) and
//                                bench/ with 25 application files of 4 to 28 KB
//   corvale-web-fixtures --check FILE
//                                checks the whole heap of a saved ROM file (a leading
//                                block dropped) and its checksum; prints each problem
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/database_file_builder.h"
#include "support/demo_rom.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/store_variants.h"

namespace {

using namespace corvale::testing;

int Check(const std::string& path) {
  const Bytes file = ReadFile(path);
  if (file.empty()) {
    std::fprintf(stderr, "corvale-web-fixtures: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<std::string> problems = VerifyFile(file);
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  if (problems.empty()) std::printf("%s: the heap is sound and the checksum right\n", path.c_str());
  return problems.empty() ? 0 : 1;
}

RomPlan M515Plan() {
  RomPlan plan;
  for (const StoreVariant& variant : StoreVariants()) {
    if (std::string(variant.name) == "M515") plan = variant.plan;
  }
  plan.databases = DemoRomPlan().databases;
  plan.cardName = "Demo m515";
  plan.storeName = "ROM Store";
  plan.freeBytes.reset();
  return plan;
}

DatabaseFile Application(const std::string& name, const std::string& creator, std::uint32_t size,
                         std::uint8_t seed) {
  DatabaseFile file;
  file.name = name;
  file.type = "appl";
  file.creator = creator;
  file.resource = true;
  file.gap = true;
  file.records = {Pattern(size, seed), Pattern(64, static_cast<std::uint8_t>(seed + 1))};
  return file;
}

int Write(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "bench");
  if (!WriteDemoRom(folder / "Demo.rom") || !WriteRom(M515Plan(), folder / "M515.rom")) {
    std::fprintf(stderr, "corvale-web-fixtures: the ROM layouts failed\n");
    return 1;
  }
  DatabaseFile notes;
  notes.name = "Notes";
  notes.creator = "note";
  notes.gap = true;
  notes.appInfo = Pattern(40, 3);
  notes.records = {TextBytes("first note"), TextBytes("second note"), {}, Pattern(300, 5)};
  WriteFile(folder / "Notes.pdb", notes.Build());
  // Cut inside the record list: the list of 5 entries ends at 118.
  DatabaseFile cut = FileWithRecords(5, {10, 10, 10, 10, 10}, false, true);
  cut.name = "Cut";
  Bytes cutBytes = cut.Build();
  cutBytes.resize(100);
  WriteFile(folder / "Cut.pdb", cutBytes);
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    char creator[8];
    std::snprintf(name, sizeof name, "Bench %02d", i);
    std::snprintf(creator, sizeof creator, "B%03d", i);
    char file[32];
    std::snprintf(file, sizeof file, "Bench%02d.prc", i);
    WriteFile(folder / "bench" / file,
              Application(name, creator, 4096 * static_cast<std::uint32_t>(1 + i % 7),
                          static_cast<std::uint8_t>(i))
                  .Build());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
  if (argc == 2 && argv[1][0] != '-') return Write(argv[1]);
  std::fputs("usage: corvale-web-fixtures DIR | --check FILE\n", stderr);
  return 2;
}
