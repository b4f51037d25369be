// The person, as the command line meets them: messages go to standard error as the
// system words them, the few questions are answered by options or on the terminal, and
// the checksum shows a bar only where someone can see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/user_dialogs.h"

namespace corvale::cli {

class TerminalDialogs final : public UserDialogs {
 public:
  // The answer to every question about removing an overlay too ("Remove also
  // <name>?"), when the command line gave one.
  void SetOverlayAnswer(std::optional<Answer> answer) { overlayAnswer_ = answer; }
  // True once a question about an overlay was answered No for want of anyone to ask:
  // standard input is no terminal and the command line gave no answer.
  bool OverlayAnswerDefaulted() const { return overlayDefaulted_; }

  void ShowMessage(const std::string& text) override;
  // Answered by the option for its question when there is one, else asked on the
  // terminal when standard input is one, else answered No. The question and its
  // answer are written to standard error either way.
  Answer AskQuestion(const Question& question) override;
  // The command line names every file; it never asks for one.
  std::optional<std::string> ChooseFileToOpen(const FileChoice& choice) override;
  std::vector<std::string> ChooseFilesToOpen(const FileChoice& choice) override;
  std::optional<std::string> ChooseFileToSave(const FileChoice& choice) override;
  // A progress bar on standard error while the checksum runs, only when standard error
  // is a terminal.
  std::unique_ptr<ChecksumProgress> ShowChecksumProgress() override;

 private:
  std::optional<Answer> overlayAnswer_;
  bool overlayDefaulted_ = false;
};

}  // namespace corvale::cli
