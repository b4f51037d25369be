// The one way the logic below the forms talks to the person. The window implements it
// with Qt dialogs, the command line with the terminal, the tests with a scripted double.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rom/checksum.h"

namespace corvale {

enum class Answer { Yes, No, Cancel };
// The buttons of a question. SaveDiscardCancel answers Yes for Save and No for Discard;
// ReplaceOk, a refusal that offers a way round it, Yes for Replace and No for OK (as do
// Esc and the close box).
enum class QuestionButtons { YesNoCancel, YesNo, SaveDiscardCancel, ReplaceOk };

// What a question is about, so that a front end can answer it by an option of its own
// instead of by its words.
enum class QuestionTopic {
  ReplaceOutput,       // "Do you want to replace <file name>?"
  RemoveOverlayToo,    // "Remove also <name>?"
  SaveChanges,         // "Save the changes to <ROM> before closing?"
  WriteOverOpenedRom,  // Save As chose the file that was opened
  KeepSmallRom,        // Save As of a ROM whose file held a small ROM in front
  ReplaceDatabase,     // "Database already exists!", with Replace beside OK
};

struct Question {
  QuestionTopic topic;
  std::string text;
  QuestionButtons buttons = QuestionButtons::YesNoCancel;
  // The line or two under the question that say what its answers do; may be empty.
  std::string detail = {};
};

// What a file dialog starts with. The filter is one entry in the form
// "Description|*.a;*.b"; each front end writes it in its toolkit's own syntax.
struct FileChoice {
  std::string defaultExtension;  // ".rom", ".prc"
  std::string initialName;       // the name offered; empty for a file to open
  std::string filter;
  // The dialog's caption; empty for the front end's own ("Open", "Save As").
  std::string title = {};
  // The folder the dialog starts in (the opened ROM's, for Add and Extract); empty for
  // the one the last file dialog was left in.
  std::string folder = {};
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A plain message with an OK button, captioned with the application title.
  virtual void ShowMessage(const std::string& text) = 0;
  // A message with the reason under it (the full path, the figures, the rule that
  // refused): the window shows it as the box's informative text. A front end that prints
  // the reason itself (the command line, after a refused step) shows only the text.
  virtual void ShowMessageWithDetail(const std::string& text, const std::string& detail) {
    (void)detail;
    ShowMessage(text);
  }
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
  // A folder (for several files written at once); nothing when the person cancels. A
  // front end that cannot ask answers nothing.
  virtual std::optional<std::string> ChooseFolder(const FileChoice& choice) {
    (void)choice;
    return std::nullopt;
  }
  // A count of bytes in a question or message of the logic, written as this front end
  // writes figures: the window in the locale's grouping ("65,536"), the command line and
  // the tests in plain digits, as the command line prints every figure.
  virtual std::string ByteCountText(std::uint64_t bytes) { return std::to_string(bytes); }
  // Where the person sees the progress of a checksum that the caller computes while it
  // holds the sink (RomChecksum(image, *Dialogs().ShowChecksumProgress())); the progress goes
  // when the sink is destroyed.
  virtual std::unique_ptr<ChecksumProgress> ShowChecksumProgress() = 0;
};

// The front end in use; the logic reaches the person only through it. A program hands
// its dialogs in at start-up through Surroundings (surroundings.h), a test its own.
UserDialogs& Dialogs();
// Puts `dialogs` in place (null: none) and returns the ones it replaces.
UserDialogs* SetDialogs(UserDialogs* dialogs);

}  // namespace corvale
