#include "ui/info_dialog.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "lifecycle/open_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_time.h"
#include "rom/rom_kind.h"
#include "ui/form_look.h"

namespace corvale {

namespace {

constexpr int designWidth = 337;
constexpr int designHeight = 169;
constexpr int okTop = 136;
// A version-5 card has three more lines under the creation date: company and hardware
// IDs and the build text; the dialog grows by them and the OK button moves down.
constexpr int buildLinesTop = 120;
constexpr int lineHeight = 24;
constexpr int buildLines = 3;
// The ROM column's lines under the free space: header version, ROM size and checksum,
// and the small ROM when the file held one.
constexpr int romExtraLines = 3;
// The ROM column's heading, labels and values at the design size, and the least gap
// between the card column's values and the ROM column's labels.
constexpr int storeHeadingLeft = 224;
constexpr int storeLabelsLeft = 192;
constexpr int storeValuesLeft = 256;
constexpr int columnGap = 16;

// The form owns the label. Plain text keeps Qt from reading a name that looks like markup as rich
// text.
QLabel* MakeLabel(QWidget* form, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, form);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->move(Px(left), Px(top));
  label->adjustSize();
  return label;
}

QLabel* MakeHeading(QWidget* form, const char* name, const QString& caption, int left) {
  QLabel* label = MakeLabel(form, name, caption, left, 8);
  label->setFont(FormFont(13, true));
  // MakeLabel measured the caption in the form's font; the bold one needs a new measure.
  label->adjustSize();
  return label;
}

// The label must be resized with its text, because AlignValues and the width of the dialog go by
// label widths.
void ShowValue(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

// The values of a column start together, at their design place or, where the face in
// use draws a label wider than the design's, a gap behind the widest label.
// `shift` moves the design place right by that many pixels.
void AlignValues(std::initializer_list<std::pair<QLabel*, QLabel*>> lines, int designLeft,
                 int shift = 0) {
  int left = Px(designLeft) + shift;
  for (const auto& [label, value] : lines)
    left = std::max(left, label->x() + label->width() + Px(6));
  for (const auto& [label, value] : lines) value->move(left, value->y());
}

}  // namespace

InfoDialog::InfoDialog(const RomImage& image, OpenReport opened, QWidget* parent)
    : QDialog(parent), image_(image), opened_(std::move(opened)) {
  setObjectName("infoDialog");
  SetUpForm(*this, designWidth, designHeight, Border::Dialog);
  setWindowTitle("Info");

  cardHeading_ = MakeHeading(this, "cardHeading", "Card Info", 64);
  cardNameLabel_ = MakeLabel(this, "cardNameLabel", "Name:", 24, 48);
  cardNameValue_ = MakeLabel(this, "cardNameValue", "", 96, 48);
  manufacturerLabel_ = MakeLabel(this, "manufacturerLabel", "Manufacturer:", 24, 72);
  manufacturerValue_ = MakeLabel(this, "manufacturerValue", "", 96, 72);
  creationDateLabel_ = MakeLabel(this, "creationDateLabel", "Creation date:", 24, 96);
  creationDateValue_ = MakeLabel(this, "creationDateValue", "", 96, 96);
  companyIdLabel_ = MakeLabel(this, "companyIdLabel", "Company ID:", 24, buildLinesTop);
  companyIdValue_ = MakeLabel(this, "companyIdValue", "", 96, buildLinesTop);
  hardwareIdLabel_ =
      MakeLabel(this, "hardwareIdLabel", "Hardware ID:", 24, buildLinesTop + lineHeight);
  hardwareIdValue_ = MakeLabel(this, "hardwareIdValue", "", 96, buildLinesTop + lineHeight);
  buildLabel_ = MakeLabel(this, "buildLabel", "ROM build:", 24, buildLinesTop + 2 * lineHeight);
  buildValue_ = MakeLabel(this, "buildValue", "", 96, buildLinesTop + 2 * lineHeight);
  storeHeading_ = MakeHeading(this, "storeHeading", "ROM Info", 224);
  storeNameLabel_ = MakeLabel(this, "storeNameLabel", "Name:", 192, 48);
  storeNameValue_ = MakeLabel(this, "storeNameValue", "", 256, 48);
  databaseCountLabel_ = MakeLabel(this, "databaseCountLabel", "Databases:", 192, 72);
  databaseCountValue_ = MakeLabel(this, "databaseCountValue", "", 256, 72);
  freeSpaceLabel_ = MakeLabel(this, "freeSpaceLabel", "Free space:", 192, 96);
  freeSpaceValue_ = MakeLabel(this, "freeSpaceValue", "", 256, 96);
  headerVersionLabel_ = MakeLabel(this, "headerVersionLabel", "Header version:", 192, 120);
  headerVersionValue_ = MakeLabel(this, "headerVersionValue", "", 256, 120);
  romSizeLabel_ = MakeLabel(this, "romSizeLabel", "ROM size:", 192, 144);
  romSizeValue_ = MakeLabel(this, "romSizeValue", "", 256, 144);
  checksumLabel_ = MakeLabel(this, "checksumLabel", "Checksum:", 192, 168);
  checksumValue_ = MakeLabel(this, "checksumValue", "", 256, 168);
  smallRomLabel_ = MakeLabel(this, "smallRomLabel", "Small ROM:", 192, 192);
  smallRomValue_ = MakeLabel(this, "smallRomValue", "", 256, 192);

  // Esc and the close box reject the dialog; both end it like OK.
  okButton_ = MakeOkButton(*this, 104, okTop);
  connect(okButton_, &QPushButton::clicked, this, &InfoDialog::accept);

  CentreOnScreen(*this);
}

InfoDialog::~InfoDialog() = default;

void InfoDialog::showEvent(QShowEvent* event) {
  // Filled before the base class handles the event. Qt can send further show events, as after
  // minimising, so showValues must bear repetition.
  showValues();
  QDialog::showEvent(event);
}

void InfoDialog::showValues() {
  const RomImage& image = image_;
  const CardTexts texts = ReadCardTexts(image);
  ShowValue(cardNameValue_, DisplayText(texts.cardName));
  ShowValue(manufacturerValue_, DisplayText(texts.manufacturer));
  // The handheld's local date, in the person's form.
  const QDate epoch(1904, 1, 1);
  ShowValue(creationDateValue_,
            QLocale().toString(epoch.addDays(texts.cardCreated / 86400), QLocale::ShortFormat));
  const CardBuild build = ReadCardBuild(image);
  ShowValue(companyIdValue_, DisplayText(build.companyId));
  ShowValue(hardwareIdValue_, DisplayText(build.hardwareId));
  ShowValue(buildValue_, DisplayText(build.buildText));
  for (QLabel* label : {companyIdLabel_, companyIdValue_, hardwareIdLabel_, hardwareIdValue_,
                        buildLabel_, buildValue_}) {
    label->setVisible(build.present);
  }
  ShowValue(storeNameValue_, DisplayText(texts.storeName));
  ShowValue(databaseCountValue_, NumberText(DatabaseCount(image)));
  ShowValue(freeSpaceValue_, NumberText(FreeBytes(image)) + QStringLiteral(" bytes"));
  const OpenReport& opened = opened_;
  ShowValue(headerVersionValue_, QString::number(texts.headerVersion));
  // The size being edited; the file's own when opening grew the free space, or a NOR
  // image's file length, which holds the bytes before the card header too.
  const ShownSizes sizes = SizesShown(image, opened);
  QString size = NumberText(sizes.romSize) + QStringLiteral(" bytes");
  if (sizes.inFile != 0) {
    size += QStringLiteral(" (") + NumberText(sizes.inFile) + QStringLiteral(" in the file)");
  }
  ShowValue(romSizeValue_, size);
  const auto hex = [](std::uint32_t value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(4, '0');
  };
  ShowValue(checksumValue_,
            image.IsNor()
                ? QStringLiteral("none (not verified on Palm OS 5)")
                : hex(opened.storedChecksum) + QStringLiteral(" stored, ") +
                      hex(opened.computedChecksum) + QStringLiteral(" computed") +
                      (opened.trgRepaired ? QStringLiteral(" (TRG header repaired)") : QString()));
  // A NOR image keeps its small ROM where it is, among the bytes before the card header.
  const bool smallRom = sizes.smallRom != 0;
  ShowValue(smallRomValue_, image.IsNor() ? QStringLiteral("kept in place, in the ") +
                                                NumberText(sizes.smallRom) +
                                                QStringLiteral(" bytes before the card header")
                                          : NumberText(sizes.smallRom) + QStringLiteral(" bytes"));
  smallRomLabel_->setVisible(smallRom);
  smallRomValue_->setVisible(smallRom);
  AlignValues({{cardNameLabel_, cardNameValue_},
               {manufacturerLabel_, manufacturerValue_},
               {creationDateLabel_, creationDateValue_},
               {companyIdLabel_, companyIdValue_},
               {hardwareIdLabel_, hardwareIdValue_},
               {buildLabel_, buildValue_}},
              96);
  // The ROM column starts at its design place, or a gap behind the card column's widest
  // line where a long value (a version-5 card's build text, a long manufacturer) would
  // run under its labels.
  int cardRight = 0;
  for (const QLabel* label : {cardNameValue_, manufacturerValue_, creationDateValue_,
                              companyIdValue_, hardwareIdValue_, buildValue_}) {
    if (!label->isHidden()) cardRight = std::max(cardRight, label->x() + label->width());
  }
  const int shift = std::max(0, cardRight + Px(columnGap) - Px(storeLabelsLeft));
  storeHeading_->move(Px(storeHeadingLeft) + shift, storeHeading_->y());
  for (QLabel* label : {storeNameLabel_, databaseCountLabel_, freeSpaceLabel_, headerVersionLabel_,
                        romSizeLabel_, checksumLabel_, smallRomLabel_}) {
    label->move(Px(storeLabelsLeft) + shift, label->y());
  }
  AlignValues({{storeNameLabel_, storeNameValue_},
               {databaseCountLabel_, databaseCountValue_},
               {freeSpaceLabel_, freeSpaceValue_},
               {headerVersionLabel_, headerVersionValue_},
               {romSizeLabel_, romSizeValue_},
               {checksumLabel_, checksumValue_},
               {smallRomLabel_, smallRomValue_}},
              storeValuesLeft, shift);
  // A long value widens the dialog rather than run to its edge; the OK button stays in
  // the middle.
  int right = 0;
  for (const QLabel* label : findChildren<QLabel*>()) {
    if (!label->isHidden()) right = std::max(right, label->x() + label->width());
  }
  const int width = std::max(Px(designWidth), right + Px(12));
  // The taller of the two columns sets the height: the card's with its build lines,
  // the ROM's with its size, checksum and small ROM.
  const int romLines = smallRom ? romExtraLines + 1 : romExtraLines;
  const int extra = std::max(build.present ? buildLines : 0, romLines) * lineHeight;
  const int height = Px(designHeight + extra);
  if (width != this->width() || height != this->height()) {
    setFixedSize(width, height);
    okButton_->move((width - okButton_->width()) / 2, Px(okTop + extra));
    CentreOnScreen(*this);
  }
}

}  // namespace corvale
