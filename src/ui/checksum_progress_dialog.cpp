#include "ui/checksum_progress_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "ui/form_look.h"
#include "ui/main_window.h"

namespace corvale {

ChecksumProgressDialog* FCRC = nullptr;

namespace {
// The result of the last run; 0 while a run has not finished.
std::uint16_t lastChecksum = 0;
}  // namespace

ChecksumProgressDialog::ChecksumProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("FCRC");
  SetUpForm(*this, 177, 81, Border::Dialog);
  setWindowTitle("Checking ROM");

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(8, 24, 161, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  Label1 = new QLabel("Please wait...", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 56, 153, 13);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &ChecksumProgressDialog::Timer1Timer);
  CentreOnScreen(*this);
}

ChecksumProgressDialog::~ChecksumProgressDialog() = default;

void ChecksumProgressDialog::SetMaximum(std::uint32_t value) {
  ProgressBar1->setMaximum(
      static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max())));
}

void ChecksumProgressDialog::SetPosition(std::uint32_t value) {
  ProgressBar1->setValue(
      static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max())));
  ProgressBar1->repaint();
}

void ChecksumProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!finished_) Timer1->start();
}

void ChecksumProgressDialog::Timer1Timer() {
  Timer1->stop();
  lastChecksum = 0;
  lastChecksum = RomChecksum(*this);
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
  {
    ChecksumProgressDialog dialog(FCorvale);
    FCRC = &dialog;
    dialog.exec();
    FCRC = nullptr;
    // Only an application that is quitting ends the modal loop before the run; the
    // caller still gets the image's checksum, not a stale value.
    if (!dialog.Finished()) {
      NoChecksumProgress unseen;
      lastChecksum = RomChecksum(unseen);
    }
  }
  return lastChecksum;
}

}  // namespace corvale
