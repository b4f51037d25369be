// The Info dialog: card name, manufacturer and creation date (and for a version-5 card
// its company and hardware IDs and build text), and the ROM's store name, database
// count, free space, header version, size, stored and computed checksum and the small
// ROM the file held in front. It only reads the ROM image and what opening saw.
//
// Object names: "cardHeading", "storeHeading"; for each line a label and its value,
// "cardNameLabel"/"cardNameValue", "manufacturerLabel"/"manufacturerValue",
// "creationDateLabel"/"creationDateValue", "companyIdLabel"/"companyIdValue",
// "hardwareIdLabel"/"hardwareIdValue", "buildLabel"/"buildValue" (shown only for a
// version-5 card), "storeNameLabel"/"storeNameValue",
// "databaseCountLabel"/"databaseCountValue", "freeSpaceLabel"/"freeSpaceValue",
// "headerVersionLabel"/"headerVersionValue", "romSizeLabel"/"romSizeValue",
// "checksumLabel"/"checksumValue", "smallRomLabel"/"smallRomValue" (shown only when the
// file held a small ROM in front); and "okButton".
#pragma once

#include <QDialog>

#include "lifecycle/open_report.h"
#include "lifecycle/rom.h"
#include "rom/image.h"

class QLabel;
class QPushButton;

namespace corvale {

class InfoDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(InfoDialog)

 public:
  // Shows the ROM in `image`, which must outlive the dialog.
  // `opened` is what opening saw of the file: its checksums, its ROM size, its small ROM.
  explicit InfoDialog(const RomImage& image, OpenReport opened = {}, QWidget* parent = nullptr);
  explicit InfoDialog(const Rom& rom, QWidget* parent = nullptr)
      : InfoDialog(rom.image, rom.opened, parent) {}
  ~InfoDialog() override;

 protected:
  // The values are read from the ROM image each time the dialog is shown.
  void showEvent(QShowEvent* event) override;

 private:
  void showValues();

  QLabel* cardHeading_ = nullptr;
  QLabel* cardNameLabel_ = nullptr;
  QLabel* cardNameValue_ = nullptr;
  QLabel* manufacturerLabel_ = nullptr;
  QLabel* manufacturerValue_ = nullptr;
  QLabel* creationDateLabel_ = nullptr;
  QLabel* creationDateValue_ = nullptr;
  QLabel* companyIdLabel_ = nullptr;
  QLabel* companyIdValue_ = nullptr;
  QLabel* hardwareIdLabel_ = nullptr;
  QLabel* hardwareIdValue_ = nullptr;
  QLabel* buildLabel_ = nullptr;
  QLabel* buildValue_ = nullptr;
  QLabel* storeHeading_ = nullptr;
  QLabel* storeNameLabel_ = nullptr;
  QLabel* storeNameValue_ = nullptr;
  QLabel* databaseCountLabel_ = nullptr;
  QLabel* databaseCountValue_ = nullptr;
  QLabel* freeSpaceLabel_ = nullptr;
  QLabel* freeSpaceValue_ = nullptr;
  QLabel* headerVersionLabel_ = nullptr;
  QLabel* headerVersionValue_ = nullptr;
  QLabel* romSizeLabel_ = nullptr;
  QLabel* romSizeValue_ = nullptr;
  QLabel* checksumLabel_ = nullptr;
  QLabel* checksumValue_ = nullptr;
  QLabel* smallRomLabel_ = nullptr;
  QLabel* smallRomValue_ = nullptr;
  QPushButton* okButton_ = nullptr;
  const RomImage& image_;
  OpenReport opened_;
};

}  // namespace corvale
