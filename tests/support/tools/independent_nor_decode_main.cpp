// corvale-nor-decode [--saved] [-d DIR] IMAGE [BEFORE]: the independent NOR decoder on a
// file, for checking by hand what the programs wrote. Prints every rule the image breaks,
// the databases, the free space and what each boot reference designates; with BEFORE also
// the bytes outside the heap that changed but should not; with -d writes every database
// into DIR as the .prc/.pdb it decodes to. --saved: the file was written by the program,
// whose free space is free chunks only. Exits 1 when a rule is broken.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/independent_nor_decoder.h"

namespace {

using corvale::testing::independent::FileBytes;

bool Read(const std::string& path, FileBytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace nor = corvale::testing::independent;
  nor::NorDecodingRules rules;
  std::string folder;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--saved") {
      rules.slackIsFault = true;
    } else if (arg == "-d" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty() || paths.size() > 2) {
    std::fprintf(stderr, "usage: corvale-nor-decode [--saved] [-d DIR] IMAGE [BEFORE]\n");
    return 2;
  }
  FileBytes image;
  if (!Read(paths[0], image)) {
    std::fprintf(stderr, "%s: cannot read\n", paths[0].c_str());
    return 2;
  }
  const nor::NorDecoding decoded = nor::DecodeNor(image, rules);
  std::printf(
      "%zu databases, %u free chunks (%u right after another), %u free bytes, %u slack chunks\n",
      decoded.databases.size(), decoded.freeChunks, decoded.adjacentFreeChunks, decoded.freeBytes,
      decoded.slackChunks);
  for (const nor::NorDatabase& db : decoded.databases)
    std::printf("  %-32s %s %s %s %zu entries, file %zu bytes, pad 0x%04X, header at 0x%X\n",
                db.name.c_str(), nor::FourCharacters(db.type).c_str(),
                nor::FourCharacters(db.creator).c_str(), db.resource ? "prc" : "pdb",
                db.entries.size(), db.file.size(), db.pad, db.headerOffset);
  for (const auto& [field, target] : decoded.bootTargets)
    std::printf("  %-10s -> %s\n", field.c_str(), target.c_str());
  std::vector<std::string> faults = decoded.faults;
  if (paths.size() == 2) {
    FileBytes before;
    if (!Read(paths[1], before)) {
      std::fprintf(stderr, "%s: cannot read\n", paths[1].c_str());
      return 2;
    }
    for (const std::string& change : nor::FixedBytesChanged(before, image))
      faults.push_back("outside the heap: " + change);
  }
  if (!folder.empty()) {
    std::filesystem::create_directories(folder);
    for (const nor::NorDatabase& db : decoded.databases) {
      std::ofstream out(std::filesystem::path(folder) / (db.name + (db.resource ? ".prc" : ".pdb")),
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(db.file.data()),
                static_cast<std::streamsize>(db.file.size()));
    }
  }
  for (const std::string& fault : faults) std::printf("FAULT %s\n", fault.c_str());
  return faults.empty() ? 0 : 1;
}
