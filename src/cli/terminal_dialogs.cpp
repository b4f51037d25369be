#include "cli/terminal_dialogs.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/terminal_bar.h"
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
  if (question.topic == QuestionTopic::RemoveOverlayToo) overlayDefaulted_ = true;
  return Answer::No;
}

std::optional<std::string> TerminalDialogs::ChooseFileToOpen(const FileChoice& /*choice*/) {
  return std::nullopt;
}

std::vector<std::string> TerminalDialogs::ChooseFilesToOpen(const FileChoice& /*choice*/) {
  return {};
}

std::optional<std::string> TerminalDialogs::ChooseFileToSave(const FileChoice& /*choice*/) {
  return std::nullopt;
}

std::unique_ptr<ChecksumProgress> TerminalDialogs::ShowChecksumProgress() {
  if (::isatty(STDERR_FILENO) == 1) return std::make_unique<TerminalBar>();
  return std::make_unique<NoChecksumProgress>();
}

}  // namespace corvale::cli
