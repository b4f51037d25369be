// The one way the logic below the forms talks to the person. The window implements it
// with Qt dialogs, the command line with the terminal, the tests with a scripted double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

enum class Answer { Yes, No, Cancel };
enum class QuestionButtons { YesNoCancel, YesNo };

// What a question is about, so that a front end can answer it by an option of its own
// instead of by its words.
enum class QuestionTopic {
  ReplaceOutput,       // "Do you want to replace <file name>?"
  RemoveOverlayToo,    // "Remove also <name>?"
  CloseWithoutSaving,  // "Close without saving?"
};

struct Question {
  QuestionTopic topic;
  std::string text;
  QuestionButtons buttons = QuestionButtons::YesNoCancel;
};

// What a file dialog starts with. The filter is one entry in the form
// "Description|*.a;*.b"; each front end writes it in its toolkit's own syntax.
struct FileChoice {
  std::string defaultExtension;  // ".rom", ".prc"
  std::string initialName;       // the name offered; empty for a file to open
  std::string filter;
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A plain message with an OK button, captioned with the application title.
  virtual void ShowMessage(const std::string& text) = 0;
  // A warning question with its text and buttons. Dismissing it without a button
  // answers Cancel.
  virtual Answer AskQuestion(const Question& question) = 0;
  // A single existing-or-typed file; nothing when the person cancels.
  virtual std::optional<std::string> ChooseFileToOpen(const FileChoice& choice) = 0;
  // Existing files, several at once, in the order chosen; none when the person cancels.
  virtual std::vector<std::string> ChooseFilesToOpen(const FileChoice& choice) = 0;
  // A file to write, offering `choice.initialName`; nothing when the person cancels. The
  // front end asks before an existing file is replaced.
  virtual std::optional<std::string> ChooseFileToSave(const FileChoice& choice) = 0;
  // The ROM image's checksum, computed while the person sees its progress.
  virtual std::uint16_t ChecksumWithProgress() = 0;
};

// The front end in use. Installed once by the program (or by a test); the logic reaches
// the person only through it.
UserDialogs& Dialogs();
void SetDialogs(UserDialogs* dialogs);

}  // namespace corvale
