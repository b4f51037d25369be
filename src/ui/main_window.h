// The main window: the store's databases in a table, the store name, database count
// and free space in the status bar, and the commands About, Info, Add, Remove and OK.
// It owns the one-shot timer whose first tick opens the ROM once the window is on screen,
// and the history of this run's edits, which Undo and Redo walk.
//
// Object names, for tests and tools that look for the widgets: "titleLabel",
// "databaseTable", "aboutButton", "infoButton", "addButton", "removeButton", "okButton",
// "statusBar", "storeNamePanel", "databaseCountPanel", "freeSpacePanel", "startUpTimer",
// and the actions "undoAction", "redoAction", "addAction", "removeAction".
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

#include "databases/removal.h"
#include "lifecycle/edit_history.h"

class QAction;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;

namespace corvale {

inline constexpr const char* databaseFileFilter = "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb";

// The size column's text: the size in kilobytes, an exact half rounded to the even
// neighbour, right-aligned in four characters, followed by "KB".
QString SizeText(std::uint32_t bytes);

// The highlighted row after a removal made from row `row` (rows from 1) of a list of
// `countBefore` databases: the same row, or the last one when the list has become
// shorter than it; one row higher when an overlay above it went too, so that it stays
// on the database it was on. 0 when no database is left.
int RowAfterRemoval(int row, std::uint32_t countBefore, const RemovalResult& removal);

class MainWindow final : public QMainWindow {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MainWindow)

 public:
  // `arguments` is the command line without the program name.
  explicit MainWindow(std::vector<std::string> arguments, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Fills the table and the status bar from the ROM image. The current row stays where
  // it is unless it falls outside the table; then it moves to the last row.
  void RefreshList();
  // Table row r shows directory position r (row 0 is the header); 0 when no database
  // row is current.
  int CurrentRow() const;
  void SetCurrentRow(int row);

  // True once the start-up has opened a ROM; the editing commands wait for it.
  bool RomOpened() const { return romOpened_; }
  // True once the start-up has ended the run (FatalStop): the window then closes
  // without the close rule.
  bool Stopped() const { return stopped_; }

  // The list's context menu shows the table's actions in order (Undo, Redo, Add...,
  // Remove, Extract...); a command joins it with AddListAction.
  void AddListAction(QAction* action);

 public slots:
  void showAbout();
  void showInfo();
  // Asks for database files and imports them in the order chosen.
  void addDatabase();
  // Removes the database in the highlighted row, under the removal rule.
  void removeSelected();
  // Writes the database in the highlighted row as a database file, where the person
  // chooses in a save-file dialog that offers a name made from the database's.
  void extractSelected();
  // Imports the files one after another, each as Add imports it: a refused file shows
  // its message and the next one is still tried. A ROM image is refused with a message.
  void importFiles(const std::vector<std::string>& paths);
  // Takes back the last import or removal of this run, or does it again.
  void undo();
  void redo();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 signals:
  // The start-up ended the run; the program ends with this exit code.
  void runStopped(int exitCode);

 private slots:
  // The start-up timer's tick: opens the ROM named by the arguments, or a chosen one.
  void startUp();

 private:
  // The close rule: true when the window may close.
  bool mayClose();
  // One database file, as Add imports it.
  void importFile(const std::string& chosen);
  // After each command: records the edit in the history, and brings the list, the
  // title's modified marker and Undo and Redo up to date.
  void commandDone();
  void updateEditState();
  // Places the widgets for the current size: the table grows with the window, the
  // title and the buttons keep to its right edge.
  void layOutClient();
  void layOutStatusBar();
  // A table key: Insert adds, Delete removes, Home and End go to the first and last row.
  bool tableKey(const QKeyEvent& key);

  std::vector<std::string> arguments_;
  bool romOpened_ = false;
  bool stopped_ = false;
  EditHistory history_;

  QWidget* client_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QTableWidget* databaseTable_ = nullptr;
  QPushButton* aboutButton_ = nullptr;
  QPushButton* infoButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* storeNamePanel_ = nullptr;
  QLabel* databaseCountPanel_ = nullptr;
  QLabel* freeSpacePanel_ = nullptr;
  QTimer* startUpTimer_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* addAction_ = nullptr;
  QAction* removeAction_ = nullptr;
  QAction* extractAction_ = nullptr;
};

}  // namespace corvale
