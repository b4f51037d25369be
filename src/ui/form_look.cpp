#include "ui/form_look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "rom/palm_text.h"

namespace corvale {
namespace {

constexpr double designDpi = 96.0;

// The first family the system has, else `hint` picks the closest face.
QFont FirstPresent(const QStringList& families, QFont::StyleHint hint, int pixelHeight, bool bold) {
  QFont font;
  const QStringList present = QFontDatabase::families();
  for (const QString& family : families) {
    if (present.contains(family, Qt::CaseInsensitive)) {
      font.setFamily(family);
      break;
    }
  }
  font.setStyleHint(hint);
  // A size in points follows the screen's dpi as Px does: 11 design pixels become 8.25 points.
  font.setPointSizeF(pixelHeight * 72.0 / designDpi);
  font.setBold(bold);
  return font;
}

}  // namespace

double FormScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen, or with a dpi that is not positive, design pixels are used unscaled.
  if (screen == nullptr) return 1.0;
  const double dpi = screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi / designDpi : 1.0;
}

// Rounds to the nearest pixel: at 120 dpi the scale is 1.25, so 13 becomes 16.
int Px(int designPixels) { return qRound(designPixels * FormScale()); }

// Each value is rounded by itself, so the right edge can differ by a pixel from Px(left + width):
// at scale 1.25, left 2 and width 2 end at 6, while Px(4) is 5.
QRect PxRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

QFont FormFont(int pixelHeight, bool bold) {
  // Faces with the metrics of the Windows dialog font come before any other sans-serif.
  static const QStringList families = {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans",
                                       "Arial",         "Nimbus Sans",          "DejaVu Sans"};
  return FirstPresent(families, QFont::SansSerif, pixelHeight, bold);
}

QFont GridFont() {
  static const QStringList families = {"Courier New", "Liberation Mono", "Nimbus Mono PS",
                                       "DejaVu Sans Mono"};
  QFont font = FirstPresent(families, QFont::TypeWriter, 11, false);
  font.setFixedPitch(true);
  return font;
}

void SetUpForm(QWidget& form, int clientWidth, int clientHeight, Border border) {
  // CustomizeWindowHint switches off the default decorations, so each wanted one is named; dialogs
  // get no minimize or maximize button.
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (border == Border::MainWindow) {
    flags |= Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
  }
  // Changing the flags hides a widget already on display, so this belongs before the first show.
  form.setWindowFlags(flags);
  if (border == Border::MainWindow) {
    // For the main window the design size is only the lower limit; a dialog is fixed at it.
    form.setMinimumSize(Px(clientWidth), Px(clientHeight));
    form.resize(Px(clientWidth), Px(clientHeight));
  } else {
    form.setFixedSize(Px(clientWidth), Px(clientHeight));
  }
  form.setFont(FormFont(11));
  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  form.setPalette(palette);
  form.setAutoFillBackground(true);
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen =
      window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The area's own origin is added because a screen need not start at 0, and panels can shift it.
  // An area 1920 wide at x 0 puts a window 241 wide at x 839.
  window.move(area.x() + (area.width() - window.width()) / 2,
              area.y() + (area.height() - window.height()) / 2);
}

QPushButton* MakeOkButton(QWidget& dialog, int left, int top) {
  auto* button = new QPushButton("OK", &dialog);
  button->setObjectName("okButton");
  button->setGeometry(PxRect(left, top, 129, 25));
  button->setFocus();
  return button;
}

QString NumberText(std::uint64_t value, const QLocale& locale) {
  QString digits = QString::number(value);
  // Always groups of three with the locale's separator, also where the locale's own
  // number format groups otherwise (a minimum of two groups, or groups of two). The C
  // locale, which a desktop without a language setting runs in, groups with commas, as
  // Qt's own C locale does: seven digits of free space read as one number either way.
  const QString separator =
      locale.language() == QLocale::C ? QStringLiteral(",") : locale.groupSeparator();
  QString text;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
    text += digits[i];
  }
  return text;
}

// Always reads by code page, even when the bytes would be valid UTF-8; DisplayText is the one that
// tries UTF-8 first.
QString PalmText(const std::string& bytes) {
  const std::u32string text = PalmCodePoints(bytes);
  // The length is passed explicitly, so a zero code point inside the text does not end it.
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

QString DisplayText(const std::string& bytes) {
  const std::u32string text = DisplayCodePoints(bytes);
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace corvale
