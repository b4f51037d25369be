#include "fuzz_report.h"
#include "support/hostile_input.h"

// The store variants are built and opened once per process, on the first script. That
// takes longer than a script, and on a busy machine longer than the 1 s an input may
// take: done here, it is counted against no input.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  (void)corvale::testing::ExerciseEdits({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corvale::fuzz::Report(corvale::testing::ExerciseEdits({data, size}));
}
