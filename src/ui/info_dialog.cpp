#include "ui/info_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdio>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "ui/form_look.h"

namespace corvale {

InfoDialog* FInfo = nullptr;

namespace {

QLabel* MakeLabel(QWidget* form, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, form);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QLabel* MakeHeading(QWidget* form, const char* name, const QString& caption, int left) {
  QLabel* label = MakeLabel(form, name, caption, left, 8);
  label->setFont(FormFont(13, true));
  label->adjustSize();
  return label;
}

void ShowValue(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

}  // namespace

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("FInfo");
  SetUpForm(*this, 337, 169, Border::Dialog);
  setWindowTitle("Info");

  CardInfo = MakeHeading(this, "CardInfo", "Card Info", 64);
  Label1 = MakeLabel(this, "Label1", "Name:", 24, 48);
  CName = MakeLabel(this, "CName", "", 96, 48);
  Label2 = MakeLabel(this, "Label2", "Manufacturer:", 24, 72);
  Manuf = MakeLabel(this, "Manuf", "", 96, 72);
  Label3 = MakeLabel(this, "Label3", "Creation date:", 24, 96);
  CreationDate = MakeLabel(this, "CreationDate", "", 96, 96);
  ROMInfo = MakeHeading(this, "ROMInfo", "ROM Info", 224);
  Label4 = MakeLabel(this, "Label4", "Name:", 192, 48);
  RName = MakeLabel(this, "RName", "", 256, 48);
  Label5 = MakeLabel(this, "Label5", "Databases:", 192, 72);
  Databases = MakeLabel(this, "Databases", "", 256, 72);
  Label6 = MakeLabel(this, "Label6", "Free space:", 192, 96);
  FreeSpace = MakeLabel(this, "FreeSpace", "", 256, 96);

  OKButton = MakeOkButton(*this, 104, 136);
  connect(OKButton, &QPushButton::clicked, this, &InfoDialog::OKButtonClick);

  CentreOnScreen(*this);
  FInfo = this;
}

InfoDialog::~InfoDialog() {
  if (FInfo == this) FInfo = nullptr;
}

void InfoDialog::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void InfoDialog::FormShow() {
  ShowValue(CName, DisplayText(ReadName(cardName)));
  ShowValue(Manuf, DisplayText(ReadName(manufacturer)));
  ShowValue(CreationDate,
            QString::fromStdString(PalmDateText(Read8(cardCreated), Read8(cardCreated + 1),
                                                Read8(cardCreated + 2), Read8(cardCreated + 3))));
  ShowValue(RName, DisplayText(ReadName(storeName)));
  ShowValue(Databases, NumberText(DatabaseCount()));
  ShowValue(FreeSpace, NumberText(FreeBytes()));
}

// Esc and the close box reject the dialog; both end it like OK.
void InfoDialog::OKButtonClick() { accept(); }

std::string PalmDateText(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  const std::uint32_t seconds = (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) |
                                (std::uint32_t{b2} << 8) | std::uint32_t{b3};
  using namespace std::chrono;
  const year_month_day date{sys_days{year{1904} / January / 1} + days{seconds / 86400}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
  return text;
}

}  // namespace corvale
