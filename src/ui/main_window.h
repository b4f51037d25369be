// The main window: the store's databases in a grid, the store name, database count
// and free space in the status bar, and the commands About, Info, Add, Remove and OK.
// It owns the one-shot timer whose first tick opens the ROM once the window is on screen.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

#include "databases/list_view.h"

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

class MainWindow final : public QMainWindow, public DatabaseListView {
  Q_OBJECT

 public:
  // `arguments` is the command line without the program name.
  explicit MainWindow(std::vector<std::string> arguments, QWidget* parent = nullptr);
  ~MainWindow() override;

  QLabel* Label1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QPushButton* AboutButton = nullptr;
  QPushButton* InfoButton = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* RemoveButton = nullptr;
  QPushButton* OKButton = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* Panels[3] = {nullptr, nullptr, nullptr};
  QTimer* Timer1 = nullptr;

  // Fills the grid and the status bar from the ROM image. The current row stays where
  // it is unless it falls outside the grid; then it moves to the last row.
  void RefreshList() override;
  // Grid row r shows directory position r (row 0 is the header); 0 when no database
  // row is current.
  int CurrentRow() const override;
  void SetCurrentRow(int row) override;

  // True once the start-up has opened a ROM; the editing commands wait for it.
  bool RomOpened() const { return romOpened_; }

  void FormCreate();
  void Timer1Timer();
  void StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift);
  void AboutButtonClick();
  void InfoButtonClick();
  void AddButtonClick();
  void RemoveButtonClick();
  void OKButtonClick();
  // The close rule: true when the window may close.
  bool FormCloseQuery();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::string> arguments_;
  bool romOpened_ = false;
};

// The running main window, else null.
extern MainWindow* FCorvale;

}  // namespace corvale
