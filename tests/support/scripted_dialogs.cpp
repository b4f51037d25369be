/*
 * Each call is first logged, in its own list and in the shared `shown` list, and only then
 * answered from the front of a queue the test filled beforehand. Questions, single paths and path
 * lists have separate queues, so their scripts advance independently.
 */
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include "rom/checksum.h"

namespace corvale::testing {

ScriptedDialogs::ScriptedDialogs() : previous_(SetDialogs(this)) {}
// Nested instances must end in reverse order of construction, or a destroyed one is put back.
ScriptedDialogs::~ScriptedDialogs() { SetDialogs(previous_); }

void ScriptedDialogs::ShowMessage(const std::string& text) { ShowMessageWithDetail(text, ""); }

void ScriptedDialogs::ShowMessageWithDetail(const std::string& text, const std::string& detail) {
  messages.push_back(text);
  details.push_back(detail);
  shown.push_back("message: " + text);
}

Answer ScriptedDialogs::AskQuestion(const Question& question) {
  questions.push_back(question.text);
  questionButtons.push_back(question.buttons);
  questionTopics.push_back(question.topic);
  details.push_back(question.detail);
  shown.push_back("question: " + question.text);
  // Runs before the queue is checked, so the callback can still push the answer to this very
  // question.
  if (whileAsking) whileAsking();
  if (answers.empty()) {
    if (unscriptedAnswer) return *unscriptedAnswer;
    // This failure is non-fatal, so the caller runs on and still needs an answer.
    ADD_FAILURE() << "unscripted question: " << question.text;
    return Answer::Cancel;
  }
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedDialogs::RecordChoice(const char* kind, const FileChoice& choice) {
  fileChoices.push_back(choice);
  shown.push_back(std::string(kind) + ": " + choice.defaultExtension + " " + choice.initialName +
                  " " + choice.filter);
}

std::optional<std::string> ScriptedDialogs::NextFile() {
  // An empty queue and a queued nullopt both cancel, but the latter uses up a turn: {nullopt, "a"}
  // cancels the first choice and gives "a" to the second.
  if (chosenFiles.empty()) return std::nullopt;
  auto chosen = chosenFiles.front();
  chosenFiles.pop_front();
  return chosen;
}

std::optional<std::string> ScriptedDialogs::ChooseFileToOpen(const FileChoice& choice) {
  RecordChoice("choose file", choice);
  return NextFile();
}

std::vector<std::string> ScriptedDialogs::ChooseFilesToOpen(const FileChoice& choice) {
  RecordChoice("choose files", choice);
  if (chosenFileLists.empty()) return {};
  // Moved out before the pop destroys the front element.
  std::vector<std::string> chosen = std::move(chosenFileLists.front());
  chosenFileLists.pop_front();
  return chosen;
}

std::optional<std::string> ScriptedDialogs::ChooseFileToSave(const FileChoice& choice) {
  RecordChoice("save file", choice);
  return NextFile();
}

std::optional<std::string> ScriptedDialogs::ChooseFolder(const FileChoice& choice) {
  RecordChoice("choose folder", choice);
  return NextFile();
}

std::unique_ptr<ChecksumProgress> ScriptedDialogs::ShowChecksumProgress() {
  ++checksumRuns;
  shown.emplace_back("checksum");
  return std::make_unique<NoChecksumProgress>();
}

}  // namespace corvale::testing
