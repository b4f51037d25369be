/*
 * Answers the program's dialogs for the command line, with nothing here going to standard output.
 * A question passes through AskQuestion, which tries the stored overlay answer, then a prompt on
 * the terminal, then falls back to No. ChecksumWithProgress hands RomChecksum either a TerminalBar
 * or a silent receiver, and the bar lives exactly as long as that one call.
 */
#include "cli/terminal_dialogs.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "rom/checksum.h"

namespace corvale::cli {
namespace {

const char* AnswerWord(Answer answer) {
  switch (answer) {
    case Answer::Yes:
      return "yes";
    case Answer::No:
      return "no";
    case Answer::Cancel:
      return "cancel";
  }
  return "cancel";
}

// Reads answers from the terminal until one is understood; the end of input cancels.
Answer AskOnTerminal(const std::string& text, QuestionButtons buttons) {
  const bool withCancel = buttons == QuestionButtons::YesNoCancel;
  for (;;) {
    std::fprintf(stderr, "%s [%s] ", text.c_str(), withCancel ? "y/n/c" : "y/n");
    std::fflush(stderr);
    std::string reply;
    if (!std::getline(std::cin, reply)) {
      // Nobody pressed Enter here, so this newline ends the prompt's line. A question that offers
      // no cancel gets No instead.
      std::fputs("\n", stderr);
      return withCancel ? Answer::Cancel : Answer::No;
    }
    if (reply == "y" || reply == "Y" || reply == "yes") return Answer::Yes;
    if (reply == "n" || reply == "N" || reply == "no") return Answer::No;
    // To a yes/no question "c" is not an answer, so the prompt is printed again.
    if (withCancel && (reply == "c" || reply == "C" || reply == "cancel")) return Answer::Cancel;
  }
}

// "Checksum [#######.............]  35%", redrawn in place on standard error only when
// the shown percentage changes, and wiped when the run ends. It appears only once the
// work has taken half a second: a quick checksum leaves the terminal as it was.
class TerminalBar final : public ChecksumProgress {
 public:
  TerminalBar() = default;
  TerminalBar(const TerminalBar&) = delete;
  TerminalBar& operator=(const TerminalBar&) = delete;
  ~TerminalBar() override {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  void SetMaximum(std::uint32_t value) override { maximum_ = value; }
  void SetPosition(std::uint32_t value) override {
    if (!drawn_ && std::chrono::steady_clock::now() - started_ < delay) return;
    // The product is 64-bit because a position above 42,949,672 times 100 overflows 32 bits. A
    // maximum of 0 counts as done, which also avoids dividing by zero; 3 of 8 gives 37.
    const auto percent =
        maximum_ == 0 ? 100 : static_cast<int>(std::uint64_t{value} * 100 / maximum_);
    if (percent == percent_) return;
    percent_ = percent;
    constexpr int width = 40;
    char bar[width + 1];
    // Rounds down: 35% fills 14 of the 40 cells.
    const int filled = percent * width / 100;
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\rChecksum [%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
  }

 private:
  static constexpr std::chrono::milliseconds delay{500};
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::uint32_t maximum_ = 0;
  // No percentage equals -1, so the first call past the delay draws even 0%.
  int percent_ = -1;
  bool drawn_ = false;
};

}  // namespace

void TerminalDialogs::ShowMessage(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

Answer TerminalDialogs::AskQuestion(const Question& question) {
  const std::string& text = question.text;
  if (overlayAnswer_ && question.topic == QuestionTopic::RemoveOverlayToo) {
    std::fprintf(stderr, "%s %s (--overlays)\n", text.c_str(), AnswerWord(*overlayAnswer_));
    return *overlayAnswer_;
  }
  if (::isatty(STDIN_FILENO) == 1) return AskOnTerminal(text, question.buttons);
  std::fprintf(stderr, "%s no (standard input is not a terminal)\n", text.c_str());
  return Answer::No;
}

std::optional<std::string> TerminalDialogs::ChooseFileToOpen(const FileChoice& /*choice*/) {
  return std::nullopt;
}

std::uint16_t TerminalDialogs::ChecksumWithProgress() {
  if (::isatty(STDERR_FILENO) == 1) {
    // The bar is destroyed after RomChecksum has returned, so its line is wiped before the caller
    // can print.
    TerminalBar bar;
    return RomChecksum(bar);
  }
  NoChecksumProgress none;
  return RomChecksum(none);
}

}  // namespace corvale::cli
