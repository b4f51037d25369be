/*
 * Runs each fuzz input as a database file; a returned fault aborts.
 */
#include "fuzz_report.h"
#include "support/hostile_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corvale::fuzz::Report(corvale::testing::ExerciseDatabaseFile({data, size}));
}
