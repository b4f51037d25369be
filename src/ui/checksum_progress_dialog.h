// The checksum progress dialog: a bar that follows a checksum run of the whole ROM image.
// It is the progress sink the logic computes the checksum into: opened before the run,
// moved between two bytes, and gone when it is destroyed after the run.
//
// Object names: "checksumProgressDialog", "progressBar", "waitLabel".
#pragma once

#include <QDialog>
#include <cstdint>

#include "rom/checksum.h"

class QLabel;
class QProgressBar;

namespace corvale {

class ChecksumProgressDialog final : public QDialog, public ChecksumProgress {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ChecksumProgressDialog)

 public:
  explicit ChecksumProgressDialog(QWidget* parent = nullptr);
  ~ChecksumProgressDialog() override;

  // Shows the dialog, modal, and draws it before the run starts.
  void ShowForTheRun();

  // Called by RomChecksum between two bytes; the event loop does not run meanwhile, so
  // the bar draws each new position at once.
  void SetMaximum(std::uint32_t value) override;
  void SetPosition(std::uint32_t value) override;

 public slots:
  // A close request before the run has ended would leave the bar's owner without its
  // dialog: the dialog stays until it is destroyed.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QProgressBar* progressBar_ = nullptr;
  QLabel* waitLabel_ = nullptr;
};

}  // namespace corvale
