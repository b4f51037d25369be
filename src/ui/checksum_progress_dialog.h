// The checksum progress dialog: shows a bar while the checksum of the whole ROM image is
// computed inside its first timer tick, then closes itself.
//
// Object names: "checksumProgressDialog", "progressBar", "waitLabel", "runTimer".
#pragma once

#include <QDialog>
#include <cstdint>

#include "rom/checksum.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace corvale {

class ChecksumProgressDialog final : public QDialog, public ChecksumProgress {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ChecksumProgressDialog)

 public:
  explicit ChecksumProgressDialog(QWidget* parent = nullptr);
  ~ChecksumProgressDialog() override;

  // Driven by RomChecksum between two bytes; the event loop does not run meanwhile, so
  // the bar draws each new position at once.
  void SetMaximum(std::uint32_t value) override;
  void SetPosition(std::uint32_t value) override;

  bool Finished() const { return finished_; }
  // The checksum of the run; 0 until it has finished.
  std::uint16_t Checksum() const { return checksum_; }

 public slots:
  // A close request before the run has finished would return no checksum: the dialog
  // stays until it has closed itself.
  void reject() override;

 protected:
  // The first show starts the run.
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  // The run timer's tick: computes the checksum, then closes the dialog.
  void run();

 private:
  QProgressBar* progressBar_ = nullptr;
  QLabel* waitLabel_ = nullptr;
  QTimer* runTimer_ = nullptr;
  bool finished_ = false;
  std::uint16_t checksum_ = 0;
};

// Shows a fresh progress dialog over the window in front, computes the checksum in its
// first tick, and returns it once the dialog is gone.
std::uint16_t ChecksumWithProgress();

}  // namespace corvale
