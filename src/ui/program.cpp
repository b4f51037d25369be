#include "ui/program.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lifecycle/surroundings.h"
#include "lifecycle/version.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

namespace corvale {
namespace {

constexpr const char* usageText =
    "Usage: corvale [ROM]\n"
    "Opens the Palm OS ROM image ROM in a window (without ROM, asks for one), lists the\n"
    "databases of its store, imports, removes and extracts databases, and saves the\n"
    "edited image (File > Save writes Corvale.ROM in the ROM's folder).\n"
    "  --help     Print this help message and exit\n"
    "  --version  Print the version and exit\n";

// --version and --help alone are answered before the toolkit starts, so that they work
// without a display.
bool AnsweredAlone(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("corvale %s\n", releaseText);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(usageText, stdout);
    return true;
  }
  return false;
}

}  // namespace

void PrepareToolkit() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

int RunCorvale(int& argc, char** argv) {
  if (AnsweredAlone(argc, argv)) return 0;
  PrepareToolkit();
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("Corvale");
  // Desktops find the menu entry, and with it the icon, of the window by this name.
  QGuiApplication::setDesktopFileName("corvale");
  QtUserDialogs dialogs;
  const Surroundings surroundings(dialogs);
  // The application object has taken its own options out; the first of the rest names
  // the ROM, as the system spells it.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // An option the program does not know is refused as a command line's mistake, not
  // taken for the name of a ROM; a file whose name begins with a dash still opens.
  std::error_code unreadable;
  if (!arguments.empty() && arguments.front().size() > 1 && arguments.front().front() == '-' &&
      !std::filesystem::exists(arguments.front(), unreadable)) {
    std::fprintf(stderr, "corvale: unknown option %s\n%s", arguments.front().c_str(), usageText);
    return 2;
  }
  int exitCode = 0;
  {
    MainWindow window(arguments);
    QObject::connect(&window, &MainWindow::runStopped,
                     [](int code) { QCoreApplication::exit(code); });
    window.show();
    exitCode = QApplication::exec();
  }
  return exitCode;
}

}  // namespace corvale
