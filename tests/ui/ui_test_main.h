// The main of every window test: headless unless a display is asked for, an English
// locale so that number texts are known, and the toolkit prepared as the program does.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "modal_hand.h"
#include "ui/program.h"

namespace corvale::testing {

inline void PrepareTestProcess() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "en_US.UTF-8");
  PrepareToolkit();
  // The settings of the window and of Qt's dialogs in a folder of this process alone:
  // never the person's, and never another test program's running beside it.
  static QTemporaryDir settings;
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settings.path());
    QSettings::setPath(format, QSettings::SystemScope, settings.path() + "/system");
  }
}

}  // namespace corvale::testing

#define CORVALE_UI_TEST_MAIN(TestObject)                                                        \
  int main(int argc, char** argv) {                                                             \
    ::corvale::testing::PrepareTestProcess();                                                   \
    QApplication application(argc, argv);                                                       \
    QCoreApplication::setApplicationName("Corvale");                                            \
    /* A modal window that no test answers fails the test, not the run. */                      \
    ::corvale::testing::ModalHand watchdog;                                                     \
    watchdog.SetPatience(3000);                                                                 \
    watchdog.onLine = [](const char* kind, const QString& line) {                               \
      if (QByteArray(kind) == "unexpected") qWarning("no test answered: %s", qPrintable(line)); \
    };                                                                                          \
    TestObject test;                                                                            \
    return QTest::qExec(&test, argc, argv);                                                     \
  }
