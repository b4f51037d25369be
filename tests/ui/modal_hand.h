// A hand for the person in window tests: it watches for modal windows (message boxes,
// questions, file dialogs, the Info and About dialogs), writes down what each showed,
// and answers it with the next scripted step. Steps for the main window run when no
// modal window is open and the start-up has finished.
//
// Steps:
//   ok, yes, no, cancel,  press that button (replace: the Yes button that says Replace)
//   save, discard, replace
//   esc                   press Esc
//   close                 the close box
//   file:<path>           type the path into a file dialog and accept it
//   files:<path>|<path>   type several paths into a file dialog, in that order, and accept
//   click:<name>          click the child of that name (a link, a check box); the next
//                         step acts on the same window
//   shot:<file.png>       save what the screen shows around the modal window, and
//                         leave it open for the next step
//   main:close            close the main window (the close box)
//   main:click:<name>     press the main window's button, or trigger its action, of that
//                         name
//   main:key:<key>        a key to the main window's grid: Insert or Delete
//   main:column:<n>:<px>  make the table's column n (the model's) that wide
//   main:move:<n>:<place> move column n to that place in view (0 the first)
//   main:sort:<n>:<asc|desc>  sort by column n
//   main:resize:<w>x<h>   resize the main window
//   main:shot:<file.png>  save what the screen shows around the main window (for a
//                         person to look at under Xvfb)
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace corvale::testing {

class ModalHand final : public QObject {
 public:
  explicit ModalHand(QStringList steps = {});
  ~ModalHand() override;
  Q_DISABLE_COPY_MOVE(ModalHand)

  // What each modal window showed, in order:
  //   "<caption>: <text> [<buttons>]"                       a message box
  //   "open: <filter as shown> <default extension> name=<file name>"  a file dialog
  //   "dialog: <caption>"                                   the Info or About dialog
  QStringList seen;
  // Each file dialog's caption and the folder it opened in: "<caption> in <folder>".
  QStringList fileDialogs;
  // Modal windows met with no step left; each was closed to keep the test going.
  QStringList unexpected;
  // Called with each line as it is written down, with "seen" or "unexpected" (the
  // robot prints them).
  std::function<void(const char* kind, const QString& line)> onLine;

  // A watchdog: acts only on modal windows that have been open this long, and none while
  // a test's own hand is alive (that one answers or reports every modal window).
  void SetPatience(int ms) { patienceMs_ = ms; }

  bool Done() const { return steps_.isEmpty(); }
  QStringList StepsLeft() const { return steps_; }

 private:
  void Poll();
  void Act(QWidget* modal, const QString& step);
  bool ActOnMain(const QString& step);

  QTimer timer_;
  QStringList steps_;
  QPointer<QWidget> handled_;
  bool clicked_ = false;  // the last step clicked in handled_, which is still open
  QPointer<QWidget> waitingFor_;
  QElapsedTimer openFor_;
  int patienceMs_ = 0;
  static int liveHands;
};

// Describes a modal window as the hand writes it down.
QString DescribeModal(QWidget* modal);

}  // namespace corvale::testing
