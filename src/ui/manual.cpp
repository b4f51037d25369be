/*
 * Finds the installed manual page and shows it as fixed-width text in a modal dialog, after
 * running it through man and col.
 */
#include "ui/manual.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QVBoxLayout>

#include "lifecycle/file_layer.h"
#include "ui/form_look.h"

namespace corvale {

std::string InstalledManual() {
  // The compressed page wins when both are installed.
  for (const char* name : {"/man1/corvale.1.gz", "/man1/corvale.1"}) {
    std::string path = std::string(CORVALE_MANDIR) + name;
    if (IsExistingFile(path)) return path;
  }
  return {};
}

void ShowManual(QWidget* parent) {
  const std::string page = InstalledManual();
  if (page.empty()) return;
  // man formats it for 80 columns; col takes out the overstrikes it uses for bold.
  QProcess man;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("MANWIDTH", "80");
  man.setProcessEnvironment(environment);
  // The path travels as $1, not inside the command text, so spaces or quotes in it reach man
  // unchanged; the second "sh" fills $0.
  man.start("sh",
            {"-c", "man -l \"$1\" 2>/dev/null | col -bx", "sh", QFile::decodeName(page.c_str())});
  // Blocks the caller for up to 20 seconds; if the shell cannot start, the output stays empty and
  // the message below replaces it.
  man.waitForFinished(20000);
  QString text = QString::fromLocal8Bit(man.readAllStandardOutput());
  if (text.trimmed().isEmpty()) text = QStringLiteral("The manual page could not be formatted.");

  QDialog dialog(parent);
  dialog.setObjectName("manualDialog");
  dialog.setWindowTitle("Corvale Manual");
  auto* view = new QPlainTextEdit(text, &dialog);
  view->setObjectName("manualText");
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close has the reject role, so it arrives as rejected, not accepted.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(view);
  layout->addWidget(buttons);
  dialog.resize(Px(720), Px(560));
  dialog.exec();
}

}  // namespace corvale
