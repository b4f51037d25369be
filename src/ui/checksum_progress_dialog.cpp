/*
 * Puts a fixed-size modal window with a progress bar on screen and lets a running calculation move
 * the bar by direct calls. ShowForTheRun comes first, then SetMaximum, then SetPosition as the
 * work advances. Neither Esc nor the close box takes the window away.
 */
#include "ui/checksum_progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <limits>

#include "ui/form_look.h"

namespace corvale {

ChecksumProgressDialog::ChecksumProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("checksumProgressDialog");
  SetUpForm(*this, 177, 81, Border::Dialog);
  setWindowTitle("Checking ROM");
  setModal(true);

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("progressBar");
  progressBar_->setGeometry(PxRect(8, 24, 161, 17));
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);

  waitLabel_ = new QLabel("Please wait...", this);
  waitLabel_->setObjectName("waitLabel");
  waitLabel_->setGeometry(PxRect(8, 56, 153, 13));
  waitLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  CentreOnScreen(*this);
}

ChecksumProgressDialog::~ChecksumProgressDialog() = default;

void ChecksumProgressDialog::ShowForTheRun() {
  show();
  // The window system's answer to the show (its first drawing) comes as events; what the
  // person does meanwhile waits until the run is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

void ChecksumProgressDialog::SetMaximum(std::uint32_t value) {
  // QProgressBar counts in int, so a larger value is held at 2147483647 instead of turning
  // negative in the cast.
  progressBar_->setMaximum(
      static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max())));
}

void ChecksumProgressDialog::SetPosition(std::uint32_t value) {
  // QProgressBar ignores a value above its maximum, so SetMaximum has to come first; the same cap
  // here keeps a full run at the bar's end.
  progressBar_->setValue(
      static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max())));
  progressBar_->repaint();
}

void ChecksumProgressDialog::reject() {}

void ChecksumProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace corvale
