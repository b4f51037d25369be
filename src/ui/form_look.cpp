#include "ui/form_look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QWidget>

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
  font.setPointSizeF(pixelHeight * 72.0 / designDpi);
  font.setBold(bold);
  return font;
}

// Code page 1252 at 0x80..0x9F; the five unassigned bytes keep their code points.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

double FormScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1.0;
  const double dpi = screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi / designDpi : 1.0;
}

int Px(int designPixels) { return qRound(designPixels * FormScale()); }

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
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (border == Border::MainWindow) {
    flags |= Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
  }
  form.setWindowFlags(flags);
  if (border == Border::MainWindow) {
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
  const QString digits = QString::number(value);
  // The C locale has no thousands separator of its own; it shows plain digits.
  if (locale.language() == QLocale::C) return digits;
  // Always groups of three with the locale's separator, also where the locale's own
  // number format groups otherwise (a minimum of two groups, or groups of two).
  const QString separator = locale.groupSeparator();
  QString text;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
    text += digits[i];
  }
  return text;
}

QString PalmText(const std::string& bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text.append(byte >= 0x80 && byte <= 0x9F ? QChar(cp1252High[byte - 0x80]) : QChar(byte));
  }
  return text;
}

QString DisplayText(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!decoder.hasError()) return text;
  return PalmText(bytes);
}

}  // namespace corvale
