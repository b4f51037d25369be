// The manual page of the window, where it is installed, and a window that shows it: the
// Help menu's Manual entry, and the About dialog's link, appear only where there is one.
#pragma once

#include <string>

class QWidget;

namespace corvale {

// The installed corvale(1) page (below the manual folder the program was installed
// with); empty when there is none.
std::string InstalledManual();

// Shows the page as the system's man formats it, in a window of its own over `parent`.
void ShowManual(QWidget* parent);

}  // namespace corvale
