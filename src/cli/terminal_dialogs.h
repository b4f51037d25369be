// The person, as the command line meets them: messages go to standard error as the
// system words them, the few questions are answered by options or on the terminal, and
// the checksum shows a bar only where someone can see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lifecycle/user_dialogs.h"

namespace corvale::cli {

class TerminalDialogs final : public UserDialogs {
 public:
  // Messages shown so far. The operations report a refusal only by a message, so a
  // step that raised this count was refused.
  std::uint32_t MessageCount() const { return messageCount_; }

  // The answer to every "Remove also <name>?" question, when the command line gave one.
  void SetOverlayAnswer(std::optional<Answer> answer) { overlayAnswer_ = answer; }

  void ShowMessage(const std::string& text) override;
  // Answered by the option for its question when there is one, else asked on the
  // terminal when standard input is one, else answered No. The question and its
  // answer are written to standard error either way.
  Answer AskQuestion(const std::string& text, QuestionButtons buttons) override;
  // The command line names every file; it never asks for one.
  std::optional<std::string> ChooseFileToOpen(const FileChoice& choice) override;
  // A progress bar on standard error while the checksum runs, only when standard error
  // is a terminal.
  std::uint16_t ChecksumWithProgress() override;

 private:
  std::uint32_t messageCount_ = 0;
  std::optional<Answer> overlayAnswer_;
};

}  // namespace corvale::cli
