// The About dialog: name and version, the authors, and where the manual page is
// installed a link that shows it (the program names no web address of its own).
//
// Object names: "aboutDialog", "titleLabel", "writtenByLabel", "authorLabel",
// "manualLabel", "manualLink" (both hidden without an installed manual), "okButton".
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
  QLabel* authorLabel_ = nullptr;
  QLabel* manualLabel_ = nullptr;
  QLabel* manualLink_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

}  // namespace corvale
