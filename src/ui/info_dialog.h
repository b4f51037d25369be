// The Info dialog: card name, manufacturer and creation date, and the store's name,
// database count and free space. It only reads the ROM image.
//
// Object names: "cardHeading", "storeHeading"; for each line a label and its value,
// "cardNameLabel"/"cardNameValue", "manufacturerLabel"/"manufacturerValue",
// "creationDateLabel"/"creationDateValue", "storeNameLabel"/"storeNameValue",
// "databaseCountLabel"/"databaseCountValue", "freeSpaceLabel"/"freeSpaceValue"; and
// "okButton".
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace corvale {

class InfoDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit InfoDialog(QWidget* parent = nullptr);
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
  QLabel* storeHeading_ = nullptr;
  QLabel* storeNameLabel_ = nullptr;
  QLabel* storeNameValue_ = nullptr;
  QLabel* databaseCountLabel_ = nullptr;
  QLabel* databaseCountValue_ = nullptr;
  QLabel* freeSpaceLabel_ = nullptr;
  QLabel* freeSpaceValue_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

// The date of a Palm time given as its four bytes, most significant first: whole days
// since 1904-01-01, the time of day dropped, as "MM/DD/YYYY" whatever the locale.
std::string PalmDateText(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

}  // namespace corvale
