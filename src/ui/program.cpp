#include "ui/program.h"

#include <QApplication>
#include <QSettings>
#include <string>
#include <vector>

#include "lifecycle/user_dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

namespace corvale {

void PrepareToolkit() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  // Qt's file dialog reads and writes its history and last folder in a settings file.
  // The program keeps no settings: pointed below /dev/null, there is nothing to read
  // and every write fails quietly.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, "/dev/null");
    QSettings::setPath(format, QSettings::SystemScope, "/dev/null");
  }
}

int RunCorvale(int& argc, char** argv) {
  PrepareToolkit();
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("Corvale");
  QtUserDialogs dialogs;
  SetDialogs(&dialogs);
  // The application object has taken its own options out; the first of the rest names
  // the ROM, as the system spells it.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  {
    MainWindow window(arguments);
    window.show();
    QApplication::exec();
  }
  SetDialogs(nullptr);
  return 0;
}

}  // namespace corvale
