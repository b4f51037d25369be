/*
 * Stands in for the person during one module call. BeginCall clears what the call before left and
 * takes the one answer that can be given ahead; messages and an unanswered question then pile up
 * here for WebSession to collect. File choices come back empty, as if cancelled.
 */
#include "web/web_dialogs.h"

#include "rom/checksum.h"

namespace corvale::web {
namespace {

class SinkProgress final : public ChecksumProgress {
 public:
  explicit SinkProgress(const WebDialogs::ChecksumSink& sink) : sink_(sink) {}
  void SetMaximum(std::uint32_t value) override { maximum_ = value; }
  void SetPosition(std::uint32_t value) override { sink_(value, maximum_); }

 private:
  // A reference to the sink WebDialogs holds, so the progress object must not outlive it. The
  // maximum has to be set before the first position, or the sink is told 0.
  const WebDialogs::ChecksumSink& sink_;
  std::uint32_t maximum_ = 0;
};

}  // namespace

void WebDialogs::BeginCall(std::optional<Answer> overlayAnswer) {
  messages_.clear();
  unanswered_.reset();
  overlayAnswer_ = overlayAnswer;
}

void WebDialogs::ShowMessage(const std::string& text) { messages_.push_back({text, {}}); }

void WebDialogs::ShowMessageWithDetail(const std::string& text, const std::string& detail) {
  messages_.push_back({text, detail});
}

Answer WebDialogs::AskQuestion(const Question& question) {
  // The answer handed in serves this topic alone and is not used up, so it holds for each overlay
  // asked about in the call.
  if (question.topic == QuestionTopic::RemoveOverlayToo && overlayAnswer_) return *overlayAnswer_;
  // Cancel changes nothing, whatever was asked; the page asks and calls again.
  unanswered_ = question;
  return Answer::Cancel;
}

std::optional<std::string> WebDialogs::ChooseFileToOpen(const FileChoice& /*choice*/) {
  return std::nullopt;
}

std::vector<std::string> WebDialogs::ChooseFilesToOpen(const FileChoice& /*choice*/) { return {}; }

std::optional<std::string> WebDialogs::ChooseFileToSave(const FileChoice& /*choice*/) {
  return std::nullopt;
}

std::unique_ptr<ChecksumProgress> WebDialogs::ShowChecksumProgress() {
  if (checksumSink_) return std::make_unique<SinkProgress>(checksumSink_);
  return std::make_unique<NoChecksumProgress>();
}

}  // namespace corvale::web
