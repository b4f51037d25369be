// Linked into the corvale program for the tests that run it as a process: a hand that
// answers its dialogs as the environment variable CORVALE_ROBOT_STEPS (one step per
// line, see modal_hand.h) says, and prints on standard output what each dialog showed.
#include <QCoreApplication>
#include <cstdio>

#include "modal_hand.h"

namespace {

corvale::testing::ModalHand* hand = nullptr;

void StartRobot() {
  hand = new corvale::testing::ModalHand(
      qEnvironmentVariable("CORVALE_ROBOT_STEPS").split('\n', Qt::SkipEmptyParts));
  hand->onLine = [](const char* kind, const QString& line) {
    std::printf("%s: %s\n", kind, line.toUtf8().constData());
    std::fflush(stdout);
  };
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartRobot)
