// What the window tests share: ROM files from the builder, the main window opened on
// one, and readings of what the window shows.
#pragma once

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>

#include "lifecycle/surroundings.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"
#include "ui/form_look.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

namespace corvale::testing {

// The Qt dialogs as the person for the whole test program, with windows closing without
// ending the program: a member of each window test object, whose init() calls Fresh.
class InstalledQtDialogs {
 public:
  InstalledQtDialogs() { QApplication::setQuitOnLastWindowClosed(false); }
  ~InstalledQtDialogs() = default;
  InstalledQtDialogs(const InstalledQtDialogs&) = delete;
  InstalledQtDialogs& operator=(const InstalledQtDialogs&) = delete;

  // The dialogs as a new run has them: no file dialog opens in a folder that an earlier
  // test chose (and has deleted since); and the window's settings as on a first run.
  void Fresh() {
    dialogs_ = QtUserDialogs();
    QSettings(settingsName, settingsName).clear();
  }

  QtUserDialogs* operator->() { return &dialogs_; }

 private:
  QtUserDialogs dialogs_;
  Surroundings surroundings_{dialogs_};
};

// The person of a test of the window's logic: the scripted dialogs in place of the Qt ones
// for as long as it lives, so that no real dialog opens. A question nobody scripted is
// answered Cancel; each test compares what was shown whole, which catches it.
class ScriptedPerson final : public ScriptedDialogs {
 public:
  ScriptedPerson() { unscriptedAnswer = Answer::Cancel; }

  // Everything shown, in order (see ScriptedDialogs::shown), as the window would show it;
  // the detail of a message or a question follows it in braces, as the hand writes it.
  QStringList Shown() const {
    QStringList lines;
    std::size_t told = 0;  // messages and questions, whose details are kept in order
    for (const std::string& line : shown) {
      QString text = DisplayText(line);
      const bool hasDetail = line.rfind("message: ", 0) == 0 || line.rfind("question: ", 0) == 0;
      if (hasDetail && told < details.size() && !details[told++].empty()) {
        text += " {" + DisplayText(details[told - 1]) + "}";
      }
      lines << text;
    }
    return lines;
  }
};

// The child of the form with that object name; a missing one ends the test program, as
// every later check would fail with it.
template <typename Widget>
Widget* Child(const QObject& form, const char* name) {
  auto* child = form.findChild<Widget*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("%s has no child %s", qPrintable(form.objectName()), name);
  return child;
}

inline QTableView* Table(const MainWindow& window) {
  return Child<QTableView>(window, "databaseTable");
}

// The text of a cell of the table's row (as the view orders them) and model column.
// Drags the files over the window and drops them, as a file manager does; true when
// the window took the drag.
inline bool Drop(MainWindow& window, const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  QMimeData data;
  data.setUrls(urls);
  const QPoint over = Table(window)->geometry().center();
  QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(over), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

inline QString Cell(const MainWindow& window, int row, int column) {
  const QAbstractItemModel* model = Table(window)->model();
  return model->index(row, column).data(Qt::DisplayRole).toString();
}

// A record database of one record, whose DatabaseSize (header chunk, 4-byte directory
// entry, record chunk) is `size` bytes: an even number of at least 110.
inline DatabasePlan DatabaseOfSize(std::string name, std::string creator, std::uint32_t size) {
  DatabasePlan db;
  db.name = std::move(name);
  db.creator = std::move(creator);
  db.records = {Record(Pattern(size - 108))};
  return db;
}

inline DatabasePlan Database(std::string name, std::string type, std::string creator) {
  DatabasePlan db;
  db.name = std::move(name);
  db.type = std::move(type);
  db.creator = std::move(creator);
  db.records = {Record(Pattern(40))};
  return db;
}

// Writes the built ROM as "test.rom" in the folder and returns its path.
inline std::string WriteRom(const RomPlan& plan, const ScratchFolder& folder,
                            const char* name = "test.rom") {
  const Bytes file = BuildRomFile(plan);
  std::string path = folder.File(name).string();
  WriteFile(path, file);
  return path;
}

// A fresh session and a main window for the arguments, shown; its first tick runs the
// start-up. Wait for it with StartedUp. The window opens ROMs in the formats given.
inline std::unique_ptr<MainWindow> ShowWindow(
    std::vector<std::string> arguments, std::span<const RomFormat* const> formats = romFormats) {
  auto window = std::make_unique<MainWindow>(std::move(arguments), formats);
  window->show();
  return window;
}

inline bool StartedUp(const MainWindow& window) {
  return QTest::qWaitFor([&] { return window.RomOpened(); }, 10000);
}

// The database rows in view as "name|size|kind".
inline QStringList GridRows(const MainWindow& window) {
  QStringList rows;
  for (int row = 0; row < Table(window)->model()->rowCount(); ++row) {
    rows << Cell(window, row, DatabaseTableModel::NameColumn) + '|' +
                Cell(window, row, DatabaseTableModel::SizeColumn) + '|' +
                Cell(window, row, DatabaseTableModel::KindColumn);
  }
  return rows;
}

inline QStringList PanelTexts(const MainWindow& window) {
  QStringList texts;
  for (const char* panel : {"storeNamePanel", "databaseCountPanel", "freeSpacePanel"})
    texts << Child<QLabel>(window, panel)->text();
  return texts;
}

// The name in the current row.
inline QString CurrentName(const MainWindow& window) {
  const QModelIndex current = Table(window)->currentIndex();
  if (!current.isValid()) return {};
  return Cell(window, current.row(), DatabaseTableModel::NameColumn);
}

// The names of the selected databases, in view order.
inline QStringList SelectedNames(const MainWindow& window) {
  QStringList names;
  for (const DatabaseKey& key : window.SelectedKeys()) names << DisplayText(key.name);
  return names;
}

inline QString HeapProblems(const RomImage& image) {
  QStringList lines;
  for (const std::string& problem : VerifyOpenImage(image))
    lines << QString::fromStdString(problem);
  return lines.join('\n');
}

}  // namespace corvale::testing

// The process image's heap is sound; the problems are printed otherwise.
#define QVERIFY_OPEN_HEAP_OK(image)                                   \
  do {                                                                \
    const QString problems = ::corvale::testing::HeapProblems(image); \
    QVERIFY2(problems.isEmpty(), qPrintable(problems));               \
  } while (false)
