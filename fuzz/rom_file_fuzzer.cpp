/*
 * Runs each input as a ROM file, keeping no result from it.
 */
#include "support/hostile_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvale::testing::ExerciseRomFile({data, size});
  return 0;
}
