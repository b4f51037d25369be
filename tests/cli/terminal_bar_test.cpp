// The checksum's bar on a terminal, on a clock the test moves: nothing in the first half
// second, then a line redrawn when its percentage changes, wiped at the end.
#include "cli/terminal_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace corvale::cli {
namespace {

using namespace std::chrono_literals;

// What the bar wrote, read back from a temporary file.
class Written {
 public:
  Written() : file_(std::tmpfile()) {}
  ~Written() { std::fclose(file_); }
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;
  std::FILE* File() { return file_; }
  std::string Text() {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

std::string Line(int percent) {
  std::string bar(40, '.');
  std::fill_n(bar.begin(), percent * 40 / 100, '#');
  char text[80];
  std::snprintf(text, sizeof text, "\rChecksum [%s] %3d%%", bar.c_str(), percent);
  return text;
}

TEST(TerminalBar, AppearsOnlyAfterHalfASecondAndIsWipedAtTheEnd) {
  Written out;
  std::chrono::steady_clock::time_point now{};
  const auto clock = [&now] { return now; };
  {
    TerminalBar bar(out.File(), clock);
    bar.SetMaximum(1000);
    bar.SetPosition(100);
    now += TerminalBar::delay - 1ms;
    bar.SetPosition(200);
    EXPECT_EQ(out.Text(), "");
    now += 1ms;
    bar.SetPosition(250);
    bar.SetPosition(259);  // still 25 %: not drawn again
    now = {};              // once shown, the bar stays whatever the clock says
    bar.SetPosition(999);
    EXPECT_EQ(out.Text(), Line(25) + Line(99));
  }
  EXPECT_EQ(out.Text(), Line(25) + Line(99) + "\r\033[K");
}

TEST(TerminalBar, AQuickRunLeavesTheTerminalAsItWas) {
  Written out;
  std::chrono::steady_clock::time_point now{};
  {
    TerminalBar bar(out.File(), [&now] { return now; });
    bar.SetMaximum(0);
    bar.SetPosition(0);
    now += 499ms;
    bar.SetPosition(0);
  }
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace corvale::cli
