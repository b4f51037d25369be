// The person's side of the user-dialog seam, in Qt: message boxes, warning questions,
// the file dialogs and the checksum progress dialog.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/user_dialogs.h"

class QWidget;

namespace corvale {

class QtUserDialogs final : public UserDialogs {
 public:
  void ShowMessage(const std::string& text) override;
  // The detail as the box's informative text, under the message.
  void ShowMessageWithDetail(const std::string& text, const std::string& detail) override;
  Answer AskQuestion(const Question& question) override;
  // Each file dialog opens where the last one of these dialogs was left.
  std::optional<std::string> ChooseFileToOpen(const FileChoice& choice) override;
  std::vector<std::string> ChooseFilesToOpen(const FileChoice& choice) override;
  std::optional<std::string> ChooseFileToSave(const FileChoice& choice) override;
  // A folder, existing or new: the dialog's New Folder button makes one.
  std::optional<std::string> ChooseFolder(const FileChoice& choice) override;
  // In the locale's grouping, as every figure of the window (NumberText).
  std::string ByteCountText(std::uint64_t bytes) override;
  // The progress dialog over the main window.
  std::unique_ptr<ChecksumProgress> ShowChecksumProgress() override;

 private:
  // The folder of the last file chosen, where the next file dialog opens.
  QString lastFolder_;
};

// A filter "Description|*.a;*.b" in Qt's syntax. The description is shown as it
// stands, the patterns in Qt's own parentheses after it (hidden in the dialog).
QString QtNameFilter(const std::string& filter);

// The program's main window, else null (before it exists and after it is gone).
QWidget* RunningMainWindow();
// Message boxes and dialogs belong to the window in front: the main window, or the
// dialog that is open over it.
QWidget* DialogParent();

// The report of a failure that escaped a command, for instance an input/output error
// while a file is read: its text in a message box captioned with the program's title.
void ShowErrorReport(const std::string& what);

}  // namespace corvale
