// The main window: the store's databases in a sortable, filterable table, the File,
// Edit, View and Help menus with a toolbar of the common commands, and the store name,
// database count and free space in the status bar, which also says where Save wrote.
// It owns the one-shot timer whose first tick opens the ROM once the window is on screen,
// the history of the open ROM's edits, which Undo and Redo walk, and the save rules.
//
// Commands act on the selected databases, which the window knows by DatabaseKey: after
// every edit, undo and redo the same databases are selected again wherever sorting and
// the directory have put them; after a removal, the database that followed in view.
//
// Object names, for tests and tools that look for the widgets: "databaseTable",
// "filterField", "mainToolBar", "statusBar", "storeNamePanel", "databaseCountPanel",
// "freeSpacePanel", "startUpTimer", the menus "fileMenu", "recentMenu", "editMenu",
// "viewMenu", "columnsMenu", "helpMenu", and the actions "openAction", "saveAction",
// "saveAsAction", "infoAction", "quitAction", "undoAction", "redoAction", "addAction",
// "removeAction", "extractAction", "propertiesAction", "selectAllAction", "findAction",
// "manualAction", "aboutAction".
#pragma once

#include <QMainWindow>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lifecycle/rom.h"
#include "lifecycle/saving.h"
#include "rom/rom_format.h"
#include "ui/database_table.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class QToolBar;

namespace corvale {

inline constexpr const char* databaseFileFilter = "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb";

// The settings of the window (its place and size, the table's columns, the recent ROMs):
// organisation and application "Corvale".
inline constexpr const char* settingsName = "Corvale";

class MainWindow final : public QMainWindow {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MainWindow)

 public:
  // `arguments` is the command line without the program name; every ROM the window opens
  // is read in the first of `formats` whose card signature it holds.
  explicit MainWindow(std::vector<std::string> arguments,
                      std::span<const RomFormat* const> formats = romFormats,
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // Fills the table and the status bar from the ROM image; the selected databases stay
  // selected where they still are.
  void RefreshList();
  // The directory position of the current database; 0 when none is.
  int CurrentRow() const;
  // Makes the database at that directory position the current and only selected one.
  void SetCurrentRow(int position);
  // The selected databases, in the order the view shows them.
  std::vector<DatabaseKey> SelectedKeys() const;
  void SelectKeys(const std::vector<DatabaseKey>& keys);

  // True once the start-up has opened a ROM; the editing commands wait for it.
  bool RomOpened() const { return romOpened_; }
  // The ROM the window shows and edits.
  Rom& OpenedRom() { return rom_; }
  // True once the start-up has ended the run (FatalStop): the window then closes
  // without asking about unsaved changes.
  bool Stopped() const { return stopped_; }

  // The list's context menu shows the table's actions in order (Undo, Redo, Add...,
  // Remove, Extract...); a command joins it with AddListAction.
  void AddListAction(QAction* action);

  // The ROMs opened lately, the last first.
  QStringList RecentRoms() const;

 public slots:
  void showAbout();
  void showInfo();
  void showManual();
  // The Properties dialog of the selected database; its change is one step to undo.
  void showProperties();
  // Asks for database files and imports them in the order chosen.
  void addDatabase();
  // Removes the selected databases under the removal rule, as one step to undo; the
  // protected ones among them stay.
  void removeSelected();
  // Writes the selected database as a database file where the person chooses, or several
  // into a folder, each named after its database.
  void extractSelected();
  // Imports the files one after another, each as Add imports it: a refused file shows
  // its message and the next one is still tried. A ROM image is refused with a message.
  void importFiles(const std::vector<std::string>& paths);
  // Takes back the last edit of this ROM, or does it again.
  void undo();
  void redo();
  // File > Open...: asks about unsaved changes, then for a ROM, and opens it.
  void openRom();
  // Opens the ROM at `path` in place of the one open, after asking about unsaved changes;
  // a ROM that opening refuses leaves the open one as it was.
  bool openRomFile(const std::string& path);
  void save();
  void saveAs();

 protected:
  void closeEvent(QCloseEvent* event) override;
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
  void makeActions();
  void makeMenus();
  void makeToolBar();
  // A ROM has been opened: a fresh history, Save back to Corvale.ROM, the title and the
  // recent list.
  void romOpened();
  // One database file, as Add imports it; false when nothing changed.
  void importFile(const std::string& chosen);
  // After each command: records the edit in the history, and brings the list, the
  // title's modified marker and the actions up to date.
  void commandDone();
  void updateEditState();
  // The title and the top of the recent ROMs name the file the edits belong to: the
  // opened ROM, or the file Save As last wrote.
  void showDocument();
  // The count panel: the store's databases, and how many are shown where the filter hides
  // some. `count` when the caller has it.
  void showDatabaseCount(std::optional<std::uint32_t> count = std::nullopt);
  void updateRecentMenu();
  void rememberRecent(const std::string& path);
  void saveSettings() const;
  void restoreSettings();
  std::optional<std::uint32_t> PositionOf(const DatabaseKey& key) const;
  const ListedDatabase* DatabaseOf(const DatabaseKey& key) const;

  std::vector<std::string> arguments_;
  std::span<const RomFormat* const> formats_;
  bool romOpened_ = false;
  bool stopped_ = false;
  Rom rom_;
  SaveRules saveRules_;
  // The file the title names (SaveRules::DocumentPath when it was last shown).
  std::string shownDocument_;
  // Selected databases that the filter hides; SelectKeys is selecting.
  std::vector<DatabaseKey> hiddenSelection_;
  bool selecting_ = false;

  DatabaseTableModel* model_ = nullptr;
  DatabaseFilterModel* filter_ = nullptr;
  QTableView* table_ = nullptr;
  QLineEdit* filterField_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* storeNamePanel_ = nullptr;
  QLabel* databaseCountPanel_ = nullptr;
  QLabel* freeSpacePanel_ = nullptr;
  QTimer* startUpTimer_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* columnsMenu_ = nullptr;

  QAction* openAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* saveAsAction_ = nullptr;
  QAction* infoAction_ = nullptr;
  QAction* quitAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* addAction_ = nullptr;
  QAction* removeAction_ = nullptr;
  QAction* extractAction_ = nullptr;
  QAction* propertiesAction_ = nullptr;
  QAction* selectAllAction_ = nullptr;
  QAction* findAction_ = nullptr;
  QAction* manualAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
};

}  // namespace corvale
