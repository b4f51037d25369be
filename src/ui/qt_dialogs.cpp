#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include "ui/checksum_progress_dialog.h"
#include "ui/form_look.h"
#include "ui/main_window.h"

namespace corvale {

// Searches the live top-level widgets instead of keeping a pointer, so there is nothing to clear
// when the window is destroyed.
QWidget* RunningMainWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* main = qobject_cast<MainWindow*>(window)) return main;
  }
  return nullptr;
}

// An open modal dialog wins over the main window, so a message raised during a dialog stacks on
// top of it.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return RunningMainWindow();
}

namespace {

// A box with a detail line is made wide enough for a path and a reason to read as one
// or two lines, instead of the narrow box that breaks them at every slash.
void WidenForDetail(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int width = box.fontMetrics().averageCharWidth() * 88;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

void RunMessageBox(QMessageBox::Icon icon, const QString& title, const std::string& text,
                   const std::string& detail = {}) {
  QMessageBox box(icon, title, DisplayText(text), QMessageBox::Ok, DialogParent());
  // File and database names are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  // The reason, as rich text of its own: names in it are never read as markup, and its
  // spaces stay spaces, where a long line breaks (not the path's slashes alone).
  if (!detail.empty()) {
    box.setInformativeText(Qt::convertFromPlainText(DisplayText(detail), Qt::WhiteSpaceNormal));
    WidenForDetail(box);
  }
  box.exec();
}

// A file dialog that opens in `lastFolder` and leaves there the folder of the file chosen.
std::vector<std::string> RunFileDialog(QString& lastFolder, const FileChoice& choice,
                                       QFileDialog::FileMode mode,
                                       QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen) {
  QFileDialog dialog(DialogParent());
  dialog.setObjectName(accept == QFileDialog::AcceptOpen ? "openFileDialog" : "saveFileDialog");
  if (!choice.title.empty()) dialog.setWindowTitle(QString::fromStdString(choice.title));
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (!choice.filter.empty()) dialog.setNameFilter(QtNameFilter(choice.filter));
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  QString suffix = QString::fromStdString(choice.defaultExtension);
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  // The folder the logic asks for, else where the last dialog was left; a folder that
  // has gone since is not offered.
  const QString folder =
      choice.folder.empty() ? lastFolder : QFile::decodeName(choice.folder.c_str());
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  if (!choice.initialName.empty()) dialog.selectFile(QFile::decodeName(choice.initialName.c_str()));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  lastFolder = QFileInfo(files.front()).absolutePath();
  std::vector<std::string> chosen;
  for (const QString& file : files) chosen.push_back(QFile::encodeName(file).toStdString());
  return chosen;
}

}  // namespace

void QtUserDialogs::ShowMessage(const std::string& text) {
  // Every message of the logic tells of a refusal or a failure.
  RunMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), text);
}

void QtUserDialogs::ShowMessageWithDetail(const std::string& text, const std::string& detail) {
  RunMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), text, detail);
}

Answer QtUserDialogs::AskQuestion(const Question& question) {
  // Each kind of question as the button that answers Yes, the one that answers No, and
  // the one, if any, that answers Cancel (as Esc and the close box do then).
  struct Offer {
    QMessageBox::StandardButton yes, no, cancel;
  };
  Offer offer{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
  switch (question.buttons) {
    case QuestionButtons::YesNoCancel:
      break;
    case QuestionButtons::YesNo:
      offer.cancel = QMessageBox::NoButton;
      break;
    case QuestionButtons::SaveDiscardCancel:
      offer = {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel};
      break;
    case QuestionButtons::ReplaceOk:
      // A refusal first: OK, the button that changes nothing, is the default and Esc.
      offer = {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::NoButton};
      break;
  }
  const bool refusal = question.buttons == QuestionButtons::ReplaceOk;
  QMessageBox box(QMessageBox::Warning,
                  refusal ? QCoreApplication::applicationName() : QMessageBox::tr("Warning"),
                  DisplayText(question.text), QMessageBox::NoButton, DialogParent());
  box.setTextFormat(Qt::PlainText);
  QAbstractButton* yes = box.addButton(offer.yes);
  QAbstractButton* no = box.addButton(offer.no);
  QAbstractButton* cancel =
      offer.cancel != QMessageBox::NoButton ? box.addButton(offer.cancel) : nullptr;
  if (refusal) {
    yes->setText(QStringLiteral("&Replace"));
    box.setDefaultButton(offer.no);
    box.setEscapeButton(no);
  } else {
    box.setDefaultButton(offer.yes);
    // With Cancel offered, Esc and the close box answer Cancel; a Yes/No box can only be
    // answered with one of its buttons.
    if (cancel != nullptr) box.setEscapeButton(cancel);
  }
  if (!question.detail.empty()) {
    box.setInformativeText(
        Qt::convertFromPlainText(DisplayText(question.detail), Qt::WhiteSpaceNormal));
    WidenForDetail(box);
  }
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked == yes) return Answer::Yes;
  if (clicked == no) return Answer::No;
  return cancel != nullptr ? Answer::Cancel : Answer::No;
}

std::optional<std::string> QtUserDialogs::ChooseFileToOpen(const FileChoice& choice) {
  // A typed name is taken whether or not such a file exists; the logic then reports it.
  std::vector<std::string> files = RunFileDialog(lastFolder_, choice, QFileDialog::AnyFile);
  if (files.empty()) return std::nullopt;
  return std::move(files.front());
}

std::vector<std::string> QtUserDialogs::ChooseFilesToOpen(const FileChoice& choice) {
  return RunFileDialog(lastFolder_, choice, QFileDialog::ExistingFiles);
}

std::optional<std::string> QtUserDialogs::ChooseFileToSave(const FileChoice& choice) {
  // The dialog itself asks before an existing file is replaced.
  std::vector<std::string> files =
      RunFileDialog(lastFolder_, choice, QFileDialog::AnyFile, QFileDialog::AcceptSave);
  if (files.empty()) return std::nullopt;
  return std::move(files.front());
}

std::optional<std::string> QtUserDialogs::ChooseFolder(const FileChoice& choice) {
  std::vector<std::string> folders = RunFileDialog(lastFolder_, choice, QFileDialog::Directory);
  if (folders.empty()) return std::nullopt;
  return std::move(folders.front());
}

std::string QtUserDialogs::ByteCountText(std::uint64_t bytes) {
  return NumberText(bytes).toStdString();
}

std::unique_ptr<ChecksumProgress> QtUserDialogs::ShowChecksumProgress() {
  auto dialog = std::make_unique<ChecksumProgressDialog>(RunningMainWindow());
  dialog->ShowForTheRun();
  return dialog;
}

// "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb" becomes "Palm OS Files (*.prc, *.pdb) (*.prc *.pdb)".
// Without a bar the whole text is the description and the pattern is "*".
QString QtNameFilter(const std::string& filter) {
  const QString text = QString::fromStdString(filter);
  const qsizetype bar = text.indexOf('|');
  const QString description = bar < 0 ? text : text.left(bar);
  const QString patterns = bar < 0 ? QStringLiteral("*") : text.mid(bar + 1);
  return description + QStringLiteral(" (") + patterns.split(';', Qt::SkipEmptyParts).join(' ') +
         QStringLiteral(")");
}

void ShowErrorReport(const std::string& what) {
  RunMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), what);
}

}  // namespace corvale
