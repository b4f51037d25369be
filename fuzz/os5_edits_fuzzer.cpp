/*
 * Feeds each libFuzzer input to ExerciseOs5Edits and aborts when it returns a fault.
 */
#include "fuzz_report.h"
#include "support/os5_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corvale::fuzz::Report(corvale::testing::ExerciseOs5Edits({data, size}));
}
