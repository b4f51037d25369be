// The About dialog: name and version, the authors with a mail link, and the release
// page as a web link.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace corvale {

class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  ~AboutDialog() override;

  QLabel* Title = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* MailTo = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* ReleaseLink = nullptr;
  QPushButton* OKButton = nullptr;

  void MailToClick();
  void ReleaseLinkClick();
  void OKButtonClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The dialog while it is shown, else null.
extern AboutDialog* FAbout;

// Hands a link target to the desktop's default handler: the mail program for a
// "mailto:" target, the web browser for a web address. Nothing is reported when no
// program takes it.
void OpenLink(const char* target);

}  // namespace corvale
