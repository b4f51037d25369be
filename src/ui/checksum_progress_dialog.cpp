/*
 * Runs the checksum behind a modal progress bar. Showing the dialog starts a timer, whose first
 * tick calls run; that computes the checksum on the same thread, with this dialog as its progress
 * receiver, and then accepts. Until the finished flag is set, requests to close are turned away.
 */
#include "ui/checksum_progress_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "ui/form_look.h"
#include "ui/qt_dialogs.h"

namespace corvale {

ChecksumProgressDialog::ChecksumProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("checksumProgressDialog");
  SetUpForm(*this, 177, 81, Border::Dialog);
  setWindowTitle("Checking ROM");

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

  runTimer_ = new QTimer(this);
  runTimer_->setObjectName("runTimer");
  runTimer_->setInterval(1);
  connect(runTimer_, &QTimer::timeout, this, &ChecksumProgressDialog::run);
  CentreOnScreen(*this);
}

ChecksumProgressDialog::~ChecksumProgressDialog() = default;

void ChecksumProgressDialog::SetMaximum(std::uint32_t value) {
  // The bar takes int, so a larger value is capped at 2147483647 instead of turning negative.
  progressBar_->setMaximum(
      static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max())));
}

void ChecksumProgressDialog::SetPosition(std::uint32_t value) {
  progressBar_->setValue(
      static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max())));
  // repaint draws immediately; update would only queue a paint event for the blocked event loop.
  progressBar_->repaint();
}

void ChecksumProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing a finished dialog again keeps its result and starts no second run.
  if (!finished_) runTimer_->start();
}

void ChecksumProgressDialog::run() {
  // The timer repeats, so it is stopped first to keep to one run.
  runTimer_->stop();
  checksum_ = RomChecksum(*this);
  // Result and flag are set before accept ends the modal loop, because ChecksumWithProgress reads
  // both right after exec.
  finished_ = true;
  accept();
}

void ChecksumProgressDialog::reject() {
  if (finished_) QDialog::reject();
}

void ChecksumProgressDialog::closeEvent(QCloseEvent* event) {
  if (finished_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

std::uint16_t ChecksumWithProgress() {
  ChecksumProgressDialog dialog(RunningMainWindow());
  dialog.exec();
  if (dialog.Finished()) return dialog.Checksum();
  // Only an application that is quitting ends the modal loop before the run; the caller
  // still gets the image's checksum, not a stale value.
  NoChecksumProgress unseen;
  return RomChecksum(unseen);
}

}  // namespace corvale
