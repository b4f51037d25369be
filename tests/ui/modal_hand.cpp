#include "modal_hand.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>

#include "ui/checksum_progress_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

namespace corvale::testing {
namespace {

constexpr int pollMs = 5;

MainWindow* Main() { return qobject_cast<MainWindow*>(RunningMainWindow()); }

struct NamedButton {
  QMessageBox::StandardButton button;
  const char* name;
};
constexpr NamedButton boxButtons[] = {
    {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Yes"},         {QMessageBox::Save, "Save"},
    {QMessageBox::No, "No"}, {QMessageBox::Discard, "Discard"}, {QMessageBox::Cancel, "Cancel"}};

// A button as the box shows it: "Yes", or "Replace" where the Yes button says so.
QString ButtonName(const QAbstractButton* button, const char* name) {
  QString text = button->text();
  text.remove('&');
  return text.compare("Replace", Qt::CaseInsensitive) == 0 ? QStringLiteral("Replace")
                                                           : QString::fromLatin1(name);
}

QAbstractButton* BoxButton(QMessageBox* box, const QString& step) {
  for (const NamedButton& named : boxButtons) {
    QAbstractButton* button = box->button(named.button);
    if (button != nullptr && step.compare(ButtonName(button, named.name), Qt::CaseInsensitive) == 0)
      return button;
  }
  return nullptr;
}

}  // namespace

QString DescribeModal(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    QStringList buttons;
    for (const NamedButton& named : boxButtons) {
      if (const QAbstractButton* button = box->button(named.button))
        buttons << ButtonName(button, named.name);
    }
    QString line = box->windowTitle() + ": " + box->text();
    // The informative text, as it reads.
    if (!box->informativeText().isEmpty())
      line += " {" + QTextDocumentFragment::fromHtml(box->informativeText()).toPlainText() + "}";
    line += " [" + buttons.join(' ') + "]";
    if (box->textFormat() != Qt::PlainText) line += " (markup)";
    return line;
  }
  if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    const auto* types = files->findChild<QComboBox*>("fileTypeCombo");
    const auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    return "open: " + (types != nullptr ? types->currentText() : files->selectedNameFilter()) +
           " ." + files->defaultSuffix() + " name=" + (name != nullptr ? name->text() : "");
  }
  return "dialog: " + modal->windowTitle();
}

int ModalHand::liveHands = 0;

ModalHand::ModalHand(QStringList steps) : steps_(std::move(steps)) {
  ++liveHands;
  timer_.setInterval(pollMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start();
}

ModalHand::~ModalHand() { --liveHands; }

void ModalHand::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && !modal->isVisible()) modal = nullptr;
  // The progress dialog runs and closes by itself.
  if (qobject_cast<ChecksumProgressDialog*>(modal) != nullptr) return;
  if (modal != nullptr && !steps_.isEmpty() && steps_.front().startsWith("shot:")) {
    // Once the window has been drawn; the next step then answers it.
    if (modal != waitingFor_) {
      waitingFor_ = modal;
      openFor_.start();
    }
    if (openFor_.elapsed() < 300) return;
    const QString file = steps_.takeFirst().mid(5);
    const QRect around = modal->frameGeometry().adjusted(-40, -40, 40, 40);
    modal->screen()
        ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
        .save(file);
    return;
  }
  if (modal != nullptr) {
    if (modal == handled_) {
      // A click leaves the window open for the steps that follow on it.
      if (clicked_ && !steps_.isEmpty() && !steps_.front().startsWith("main:")) {
        const QString step = steps_.takeFirst();
        clicked_ = step.startsWith("click:");
        Act(modal, step);
      }
      return;
    }
    // A dialog takes its answer once it is the active window: a file dialog focuses its
    // name field on activation, and what a step wrote before that could be lost.
    if (!modal->isActiveWindow()) return;
    // A watchdog leaves every dialog to the test's own hand while one is alive.
    if (patienceMs_ > 0 && liveHands > 1) return;
    if (patienceMs_ > 0) {
      if (modal != waitingFor_) {
        waitingFor_ = modal;
        openFor_.start();
      }
      if (openFor_.elapsed() < patienceMs_) return;
    }
    handled_ = modal;
    if (auto* files = qobject_cast<QFileDialog*>(modal))
      fileDialogs << files->windowTitle() + " in " + files->directory().absolutePath();
    const QString line = DescribeModal(modal);
    seen << line;
    if (onLine) onLine("seen", line);
    if (steps_.isEmpty() || steps_.front().startsWith("main:")) {
      unexpected << line;
      if (onLine) onLine("unexpected", line);
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    const QString step = steps_.takeFirst();
    clicked_ = step.startsWith("click:");
    Act(modal, step);
    return;
  }
  if (!steps_.isEmpty() && steps_.front().startsWith("main:") && Main() != nullptr &&
      Main()->RomOpened()) {
    const QString step = steps_.takeFirst().mid(5);
    // Run from the event loop, not from this tick: the step may open modal windows, and
    // the hand must be free to answer them.
    QTimer::singleShot(0, this, [this, step] {
      if (!ActOnMain(step)) unexpected << "main step not possible: " + step;
    });
  }
}

void ModalHand::Act(QWidget* modal, const QString& step) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  auto* files = qobject_cast<QFileDialog*>(modal);
  if (step == "esc") {
    QTest::keyClick(modal->focusWidget() != nullptr ? modal->focusWidget() : modal, Qt::Key_Escape);
  } else if (step == "close") {
    modal->close();
  } else if ((step.startsWith("file:") || step.startsWith("files:")) && files != nullptr &&
             files->findChild<QLineEdit*>("fileNameEdit") != nullptr) {
    // Typed into the name field, as a person does: selectFile() leaves a focused field
    // as it is. Several names are each in quotes, as the field takes them.
    QString typed = step.mid(5);
    if (step.startsWith("files:")) {
      QStringList quoted;
      for (const QString& path : step.mid(6).split('|')) quoted << '"' + path + '"';
      typed = quoted.join(' ');
    }
    files->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
    const QPointer<QFileDialog> dialog = files;
    static_cast<QDialog*>(files)->accept();  // public in QDialog, the file dialog's own check runs
    // A name the dialog did not take leaves it open: said at once, not by the watchdog.
    if (dialog != nullptr && dialog->isVisible() && QApplication::activeModalWidget() == dialog) {
      unexpected << "file dialog stayed open after " + step;
      if (onLine) onLine("unexpected", unexpected.back());
      dialog->reject();
    }
  } else if (step == "cancel" && files != nullptr) {
    files->reject();
  } else if (step.startsWith("click:") && modal->findChild<QWidget*>(step.mid(6)) != nullptr) {
    QTest::mouseClick(modal->findChild<QWidget*>(step.mid(6)), Qt::LeftButton);
  } else if (QAbstractButton* button = box != nullptr ? BoxButton(box, step) : nullptr) {
    button->click();
  } else if (auto* ok = modal->findChild<QPushButton*>("okButton"); ok != nullptr && step == "ok") {
    ok->click();
  } else {
    unexpected << "step " + step + " not possible on " + DescribeModal(modal);
    if (onLine) onLine("unexpected", unexpected.back());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }
}

bool ModalHand::ActOnMain(const QString& step) {
  MainWindow* main = Main();
  if (main == nullptr) return false;
  if (step == "close") return main->close(), true;
  if (step.startsWith("click:")) {
    // A button, or one of the window's commands by its action's name.
    if (auto* button = main->findChild<QPushButton*>(step.mid(6))) {
      button->click();
      return true;
    }
    auto* action = main->findChild<QAction*>(step.mid(6));
    if (action == nullptr || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }
  if (step.startsWith("resize:")) {
    const QStringList size = step.mid(7).split('x');
    if (size.size() != 2) return false;
    main->resize(size[0].toInt(), size[1].toInt());
    return true;
  }
  if (step.startsWith("shot:")) {
    // What the screen shows around the window, once drawn: a dialog over it is seen too.
    main->repaint();
    QTest::qWait(100);
    QScreen* screen = main->screen();
    const QRect around = main->frameGeometry().adjusted(-40, -40, 40, 40);
    return screen->grabWindow(0, around.x(), around.y(), around.width(), around.height())
        .save(step.mid(5));
  }
  if (step.startsWith("column:") || step.startsWith("move:") || step.startsWith("sort:")) {
    // The table's header, as a person drags and clicks it.
    auto* table = main->findChild<QTableView*>("databaseTable");
    const QStringList parts = step.split(':');
    if (table == nullptr || parts.size() != 3) return false;
    QHeaderView* header = table->horizontalHeader();
    const int column = parts[1].toInt();
    if (parts[0] == "column") header->resizeSection(column, parts[2].toInt());
    if (parts[0] == "move") header->moveSection(header->visualIndex(column), parts[2].toInt());
    if (parts[0] == "sort") {
      table->sortByColumn(column, parts[2] == "desc" ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    return true;
  }
  if (step == "key:Insert" || step == "key:Delete") {
    auto* table = main->findChild<QTableView*>("databaseTable");
    if (table == nullptr) return false;
    table->setFocus();
    QTest::keyClick(table, step == "key:Insert" ? Qt::Key_Insert : Qt::Key_Delete);
    return true;
  }
  return false;
}

}  // namespace corvale::testing
