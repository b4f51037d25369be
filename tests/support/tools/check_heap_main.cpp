// corvale-check-heap [--describe] FILE...: checks each ROM file's whole heap with the
// tests' own reading of the format (support/heap_checker.h), which shares no code with the
// program, and prints each problem; --describe also prints the file's store as the checker
// reads it, one line per item, for comparing two files with diff.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/heap_checker.h"

int main(int argc, char** argv) {
  bool describe = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--describe") == 0) {
      describe = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: corvale-check-heap [--describe] FILE...\n");
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: corvale-check-heap [--describe] FILE...\n");
    return 2;
  }
  int status = 0;
  for (const char* path : paths) {
    const corvale::testing::Bytes file = corvale::testing::ReadFile(path);
    if (file.empty()) {
      std::fprintf(stderr, "%s: cannot read the file, or it is empty\n", path);
      status = 1;
      continue;
    }
    const std::vector<std::string> problems = corvale::testing::VerifyFile(file);
    if (problems.empty()) {
      std::printf("%s: sound\n", path);
    } else {
      status = 1;
      for (const std::string& problem : problems) std::printf("%s: %s\n", path, problem.c_str());
    }
    if (describe)
      std::fputs(corvale::testing::Describe(corvale::testing::DecodeFile(file)).c_str(), stdout);
  }
  return status;
}
