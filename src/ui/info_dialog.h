// The Info dialog: card name, manufacturer and creation date, and the store's name,
// database count and free space. It only reads the ROM image.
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

  QLabel* CardInfo = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* CName = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Manuf = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* CreationDate = nullptr;
  QLabel* ROMInfo = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* RName = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Databases = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* FreeSpace = nullptr;
  QPushButton* OKButton = nullptr;

  void FormShow();
  void OKButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The dialog while it is shown, else null.
extern InfoDialog* FInfo;

// The date of a Palm time given as its four bytes, most significant first: whole days
// since 1904-01-01, the time of day dropped, as "MM/DD/YYYY" whatever the locale.
std::string PalmDateText(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

}  // namespace corvale
