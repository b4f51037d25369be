// The person, as the web page meets them: the page asks its questions before it calls,
// so every answer is handed in with the call, and every message the logic shows is
// collected and returned with the call's result, for the page to show in its own
// dialogs. Nothing here waits for the person: a module call runs to its end at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/user_dialogs.h"
#include "rom/checksum.h"

namespace corvale::web {

class WebDialogs final : public UserDialogs {
 public:
  // Called with the position and the maximum while the checksum runs.
  using ChecksumSink = std::function<void(std::uint32_t position, std::uint32_t maximum)>;

  // Forgets the messages and the question of the call before, and sets the answer to
  // "Remove also <name>?" for this call (none: the question is noted and answered
  // Cancel, so that nothing changes and the page can ask it).
  void BeginCall(std::optional<Answer> overlayAnswer);
  // A message and the reason shown under it (empty when it came without one).
  struct Message {
    std::string text;
    std::string detail;
  };
  // The messages shown since BeginCall, in order.
  const std::vector<Message>& Messages() const { return messages_; }
  // The question that had no answer handed in, if any.
  const std::optional<Question>& UnansweredQuestion() const { return unanswered_; }
  void SetChecksumSink(ChecksumSink sink) { checksumSink_ = std::move(sink); }

  void ShowMessage(const std::string& text) override;
  void ShowMessageWithDetail(const std::string& text, const std::string& detail) override;
  Answer AskQuestion(const Question& question) override;
  // The page reads files through the browser's own chooser before it calls.
  std::optional<std::string> ChooseFileToOpen(const FileChoice& choice) override;
  std::vector<std::string> ChooseFilesToOpen(const FileChoice& choice) override;
  // The page offers every file it makes as a download of its own.
  std::optional<std::string> ChooseFileToSave(const FileChoice& choice) override;
  // The sink hands each position to the page's function, when it set one.
  std::unique_ptr<ChecksumProgress> ShowChecksumProgress() override;

 private:
  std::vector<Message> messages_;
  std::optional<Answer> overlayAnswer_;
  std::optional<Question> unanswered_;
  ChecksumSink checksumSink_;
};

}  // namespace corvale::web
