#include "cli/terminal_bar.h"

#include <utility>

namespace corvale::cli {

TerminalBar::TerminalBar(std::FILE* out, Clock clock)
    : out_(out), clock_(std::move(clock)), started_(clock_()) {}

TerminalBar::~TerminalBar() {
  if (drawn_) std::fputs("\r\033[K", out_);
}

void TerminalBar::SetPosition(std::uint32_t value) {
  if (!drawn_ && clock_() - started_ < delay) return;
  const auto percent =
      maximum_ == 0 ? 100 : static_cast<int>(std::uint64_t{value} * 100 / maximum_);
  if (percent == percent_) return;
  percent_ = percent;
  constexpr int width = 40;
  char bar[width + 1];
  const int filled = percent * width / 100;
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(out_, "\rChecksum [%s] %3d%%", bar, percent);
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace corvale::cli
