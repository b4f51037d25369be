// The About dialog: name and version, the authors with a mail link, and the release
// page as a web link.
//
// Object names: "aboutDialog", "titleLabel", "writtenByLabel", "mailLink",
// "releaseLabel", "releaseLink", "okButton".
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace corvale {

class AboutDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AboutDialog)

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  ~AboutDialog() override;

 protected:
  // A click on a link label opens its target.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* titleLabel_ = nullptr;
  QLabel* writtenByLabel_ = nullptr;
  QLabel* mailLink_ = nullptr;
  QLabel* releaseLabel_ = nullptr;
  QLabel* releaseLink_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

// Hands a link target to the desktop's default handler: the mail program for a
// "mailto:" target, the web browser for a web address. Nothing is reported when no
// program takes it.
void OpenLink(const char* target);

}  // namespace corvale
