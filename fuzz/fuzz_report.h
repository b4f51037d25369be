// What a fuzz target does with a fault that the exercise found without crashing: says
// what it was and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvale::fuzz {

inline int Report(const std::string& fault) {
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace corvale::fuzz
