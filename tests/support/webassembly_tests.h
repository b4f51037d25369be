// Read before every test source of the WebAssembly build, which runs under node on the
// real file system, with two differences from a native process that the tests must not
// trip over:
// - There are no child processes: a test that needs one (a step that ends the process,
//   or a child with its own file limits) is skipped there from that step on, and says
//   why. The native builds run it whole.
// - Emscripten starts a process with a umask of 0777, which would create every file
//   with no permissions at all: the tests run with the usual 022, as a shell gives.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#if !GTEST_HAS_DEATH_TEST
namespace testing {
struct ExitedWithCode {
  explicit ExitedWithCode(int /*code*/) {}
};
}  // namespace testing
// The statement is compiled, never run.
#define EXPECT_EXIT(statement, predicate, matcher) \
  if (::testing::internal::AlwaysFalse()) {        \
    statement;                                     \
  } else                                           \
    GTEST_SKIP() << "needs a child process, which WebAssembly has not: " #statement
#endif

namespace corvale_webassembly {
inline const bool usualUmask = (::umask(022), true);
}  // namespace corvale_webassembly
