// What every form shares: its fonts, its colour, its place on the screen, and how the
// texts of the ROM image and of the logic become texts on screen.
#pragma once

#include <QFont>
#include <QLocale>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

class QPushButton;
class QWidget;

namespace corvale {

// The forms are drawn for a font resolution of 96 dots per inch; a desktop that asks
// for larger text (a higher font resolution, as Qt's QT_FONT_DPI or the desktop's own
// setting gives it) gets every form scaled by the same ratio, so that the larger text
// fits where the smaller one did. 1 at 96 dpi.
double FormScale();
// A length of the forms' design, in pixels at the form scale.
int Px(int designPixels);
QRect PxRect(int left, int top, int width, int height);

// "MS Sans Serif" at a pixel height where the system has it, else the closest
// sans-serif face (one with the same metrics first). The height is that at 96 dpi:
// the font is sized in points, so that it follows the font resolution.
QFont FormFont(int pixelHeight, bool bold = false);
// "Courier New" 11 pixels high at 96 dpi, else a monospace face with its metrics.
QFont GridFont();

// Gives the form the system's button-face colour and the form font, sizes its client
// area (design size, at the form scale), and keeps only the title-bar buttons its
// border allows. A dialog keeps that size; the main window may grow from it.
enum class Border { MainWindow, Dialog };
void SetUpForm(QWidget& form, int clientWidth, int clientHeight, Border border);
// Places a top-level window in the middle of its screen's work area.
void CentreOnScreen(QWidget& window);

// A dialog's OK button, 129 x 25 at the given place (design pixels), holding the focus. The
// dialog's Esc key closes it, as a dialog's cancel button does.
QPushButton* MakeOkButton(QWidget& dialog, int left, int top);

// A whole number with its digits grouped by the locale's thousands separator.
QString NumberText(std::uint64_t value, const QLocale& locale = QLocale::system());

// A text stored in the ROM image (names of the card, the store, databases): bytes of
// the Palm OS character set, which is Windows code page 1252.
QString PalmText(const std::string& bytes);
// Any text shown to the person: a name from the ROM image, or a text composed by the
// logic, which mixes file names as the system spells them (UTF-8) with names from the
// ROM image. Valid UTF-8 is read as such, anything else as Palm OS text
// (DisplayCodePoints, which the command line uses too). The list, the Info dialog and
// the questions all read names this way, so that a question names a database exactly as
// the list shows it.
QString DisplayText(const std::string& bytes);

}  // namespace corvale
