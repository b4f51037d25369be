// The checksum's progress on a terminal: "Checksum [#######.............]  35%", redrawn
// in place only when the shown percentage changes, and wiped when the run ends. It
// appears only once the work has taken half a second, so a quick checksum leaves the
// terminal as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "rom/checksum.h"

namespace corvale::cli {

class TerminalBar final : public ChecksumProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds delay{500};

  // Draws on `out`; the half second is measured from construction on `clock`.
  explicit TerminalBar(std::FILE* out = stderr, Clock clock = &std::chrono::steady_clock::now);
  TerminalBar(const TerminalBar&) = delete;
  TerminalBar& operator=(const TerminalBar&) = delete;
  ~TerminalBar() override;

  void SetMaximum(std::uint32_t value) override { maximum_ = value; }
  void SetPosition(std::uint32_t value) override;

 private:
  std::FILE* out_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  std::uint32_t maximum_ = 0;
  int percent_ = -1;
  bool drawn_ = false;
};

}  // namespace corvale::cli
