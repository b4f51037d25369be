// The main window: the store's databases in a table, the store name, database count
// and free space in the status bar, and the commands About, Info, Add, Remove and OK.
// It owns the one-shot timer whose first tick opens the ROM once the window is on screen.
//
// Object names, for tests and tools that look for the widgets: "titleLabel",
// "databaseTable", "aboutButton", "infoButton", "addButton", "removeButton", "okButton",
// "statusBar", "storeNamePanel", "databaseCountPanel", "freeSpacePanel", "startUpTimer".
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

#include "databases/removal.h"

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

 public slots:
  void showAbout();
  void showInfo();
  // Asks for a database file and imports it.
  void addDatabase();
  // Removes the database in the highlighted row, under the removal rule.
  void removeSelected();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  // The start-up timer's tick: opens the ROM named by the arguments, or a chosen one.
  void startUp();

 private:
  // The close rule: true when the window may close.
  bool mayClose();

  std::vector<std::string> arguments_;
  bool romOpened_ = false;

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
};

}  // namespace corvale
