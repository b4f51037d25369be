// A stand-in for the person: records every text the logic shows or asks, and answers as
// the test scripted. Installed for the lifetime of the object, in place of the dialogs
// that were there before it, which come back after it. The one double of
// UserDialogs: the logic's tests, the regression tests and the fuzz targets all use it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/user_dialogs.h"

namespace corvale::testing {

class ScriptedDialogs : public UserDialogs {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs() override;
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // Everything shown, in order: "message: <text>", "question: <text>",
  // "choose file: <extension> <initial name> <filter>" (the same with "choose files:",
  // "save file:" and "choose folder:"), "checksum".
  std::vector<std::string> shown;
  // Plain messages only, in order.
  std::vector<std::string> messages;
  // The detail of each message and question, in the order shown ("" for none).
  std::vector<std::string> details;
  // Questions only, in order.
  std::vector<std::string> questions;
  std::vector<QuestionButtons> questionButtons;
  std::vector<QuestionTopic> questionTopics;
  std::vector<FileChoice> fileChoices;  // of all three kinds
  std::uint32_t checksumRuns = 0;

  // Answers, taken in order. A question with no scripted answer fails the test and
  // answers Cancel, unless `unscriptedAnswer` is set: it answers that then (for runs on
  // hostile input, where no test knows the questions beforehand). A file choice with no
  // scripted file answers "cancelled". A choice of one file (to open or to save) takes
  // the next of `chosenFiles`, a choice of several the next of `chosenFileLists`.
  std::deque<Answer> answers;
  std::optional<Answer> unscriptedAnswer;
  // Called as each question is asked, before it is answered: what the logic shows the
  // person meanwhile can be read there.
  std::function<void()> whileAsking;
  std::deque<std::optional<std::string>> chosenFiles;
  std::deque<std::vector<std::string>> chosenFileLists;

  void ShowMessage(const std::string& text) override;
  void ShowMessageWithDetail(const std::string& text, const std::string& detail) override;
  Answer AskQuestion(const Question& question) override;
  std::optional<std::string> ChooseFileToOpen(const FileChoice& choice) override;
  std::vector<std::string> ChooseFilesToOpen(const FileChoice& choice) override;
  std::optional<std::string> ChooseFileToSave(const FileChoice& choice) override;
  // Takes the next of `chosenFiles`, as a choice of one file does.
  std::optional<std::string> ChooseFolder(const FileChoice& choice) override;
  std::unique_ptr<ChecksumProgress> ShowChecksumProgress() override;

 private:
  UserDialogs* previous_;

  void RecordChoice(const char* kind, const FileChoice& choice);
  std::optional<std::string> NextFile();
};

}  // namespace corvale::testing
