// The checksum progress dialog: shows a bar while the checksum of the whole ROM image is
// computed inside its first timer tick, then closes itself.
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

 public:
  explicit ChecksumProgressDialog(QWidget* parent = nullptr);
  ~ChecksumProgressDialog() override;

  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Label1 = nullptr;
  QTimer* Timer1 = nullptr;

  // Driven by RomChecksum between two bytes; the event loop does not run meanwhile, so
  // the bar draws each new position at once.
  void SetMaximum(std::uint32_t value) override;
  void SetPosition(std::uint32_t value) override;

  void Timer1Timer();
  bool Finished() const { return finished_; }

 public slots:
  // A close request before the run has finished would return no checksum: the dialog
  // stays until it has closed itself.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void closeEvent(QCloseEvent* event) override;

 private:
  bool finished_ = false;
};

// The dialog while it runs, else null.
extern ChecksumProgressDialog* FCRC;

// Shows a fresh progress dialog, computes the checksum in its first tick, and returns it
// once the dialog is gone.
std::uint16_t ChecksumWithProgress();

}  // namespace corvale
