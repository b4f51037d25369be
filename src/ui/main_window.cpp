#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

#include "databases/edit_batch.h"
#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/properties.h"
#include "databases/removal.h"
#include "lifecycle/fatal_stop.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/start_up.h"
#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "ui/about_dialog.h"
#include "ui/form_look.h"
#include "ui/info_dialog.h"
#include "ui/manual.h"
#include "ui/properties_dialog.h"
#include "ui/qt_dialogs.h"

namespace corvale {

namespace {

// The smallest size, in pixels at 96 dpi, at which the first columns
// of the table still show. The window opens larger, at a size that shows more than 20
// rows and most columns on a 1280 x 800 screen.
constexpr int designWidth = 409;
constexpr int designHeight = 249;
// Wide enough for every column at its opening width beside the vertical scroll bar that a
// ROM of more databases than the window has rows shows.
constexpr int openingWidth = 1072;
constexpr int openingHeight = 660;
constexpr int recentLimit = 8;

// The column widths the table opens with, in pixels at 96 dpi.
constexpr int columnWidths[DatabaseTableModel::ColumnCount] = {40, 180, 48, 60,  56, 180,
                                                               64, 124, 40, 128, 128};

bool IsRomImageName(const std::string& path) {
  return QFile::decodeName(path.c_str()).endsWith(QStringLiteral(".rom"), Qt::CaseInsensitive);
}

// The local files among dropped URLs, as the system spells their paths.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

// The platform's shortcut for a standard command, or the usual one where the platform
// names none (Quit has none on some).
void SetStandardShortcut(QAction* action, QKeySequence::StandardKey key,
                         const QKeySequence& usual) {
  const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  if (keys.isEmpty()) {
    action->setShortcut(usual);
  } else {
    action->setShortcuts(keys);
  }
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

QString PathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

// A screen and the resolution text is drawn at on it, as one text: a saved geometry in
// pixels holds where a screen of this run has the signature it was saved with.
QString ScreenSignature(const QScreen* screen) {
  if (screen == nullptr) return {};
  const QRect area = screen->geometry();
  return QStringLiteral("%1 %2x%3 %4 dpi")
      .arg(screen->name())
      .arg(area.width())
      .arg(area.height())
      .arg(screen->logicalDotsPerInchY(), 0, 'f', 2);
}

}  // namespace

MainWindow::MainWindow(std::vector<std::string> arguments,
                       std::span<const RomFormat* const> formats, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)), formats_(formats) {
  setObjectName("mainWindow");
  SetUpForm(*this, designWidth, designHeight, Border::MainWindow);
  setWindowTitle("Corvale");
  setAcceptDrops(true);

  model_ = new DatabaseTableModel(this);
  filter_ = new DatabaseFilterModel(this);
  filter_->setSourceModel(model_);

  table_ = new QTableView(this);
  table_->setObjectName("databaseTable");
  table_->setModel(filter_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  table_->setCornerButtonEnabled(false);
  table_->setTabKeyNavigation(false);
  table_->setSortingEnabled(true);
  table_->sortByColumn(DatabaseTableModel::PositionColumn, Qt::AscendingOrder);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + Px(6));
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = table_->horizontalHeader();
  header->setObjectName("databaseTableHeader");
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(true);
  for (int column = 0; column < DatabaseTableModel::ColumnCount; ++column) {
    header->resizeSection(column, Px(columnWidths[column]));
  }
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  setCentralWidget(table_);

  filterField_ = new QLineEdit(this);
  filterField_->setObjectName("filterField");
  filterField_->setPlaceholderText("Filter by name, type or creator");
  filterField_->setClearButtonEnabled(true);
  filterField_->setMaximumWidth(Px(260));
  connect(filterField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The selection outlasts the filter: databases that it hides stay selected for when
    // they show again, though commands act only on those in view.
    std::vector<DatabaseKey> keys = SelectedKeys();
    for (const DatabaseKey& key : hiddenSelection_) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    filter_->SetFilterText(text);
    SelectKeys(keys);
    hiddenSelection_.clear();
    for (const DatabaseKey& key : keys) {
      const int row = model_->RowOf(key);
      if (row >= 0 && !filter_->mapFromSource(model_->index(row, 0)).isValid())
        hiddenSelection_.push_back(key);
    }
    showDatabaseCount();
    updateEditState();
  });
  // Esc in the field clears the filter and goes back to the list.
  auto* clearFilter = new QShortcut(QKeySequence(Qt::Key_Escape), filterField_);
  clearFilter->setContext(Qt::WidgetShortcut);
  connect(clearFilter, &QShortcut::activated, this, [this] {
    filterField_->clear();
    table_->setFocus();
  });

  makeActions();
  makeMenus();
  makeToolBar();
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // A selection the person makes replaces what the filter hid.
    if (!selecting_) hiddenSelection_.clear();
    updateEditState();
  });
  connect(table_, &QTableView::doubleClicked, this, [this] { showProperties(); });

  QStatusBar* status = statusBar();
  status->setObjectName("statusBar");
  QLabel** panels[3] = {&storeNamePanel_, &databaseCountPanel_, &freeSpacePanel_};
  const char* panelNames[3] = {"storeNamePanel", "databaseCountPanel", "freeSpacePanel"};
  for (int panel = 0; panel < 3; ++panel) {
    auto* label = new QLabel(status);
    label->setObjectName(panelNames[panel]);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(Px(6), 0, Px(6), 0);
    status->addPermanentWidget(label);
    *panels[panel] = label;
  }

  startUpTimer_ = new QTimer(this);
  startUpTimer_->setObjectName("startUpTimer");
  startUpTimer_->setInterval(1);
  connect(startUpTimer_, &QTimer::timeout, this, &MainWindow::startUp);

  // As large as designed where the screen has room, else the screen's work area less a
  // margin for the frame.
  QSize opening(Px(openingWidth), Px(openingHeight));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    opening = opening.boundedTo(screen->availableGeometry().size() - QSize(Px(16), Px(48)));
  }
  resize(opening.expandedTo(minimumSize()));
  CentreOnScreen(*this);
  restoreSettings();
  updateRecentMenu();
  updateEditState();
  table_->setFocus();
  startUpTimer_->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::makeActions() {
  const auto make = [this](const char* name, const char* text, const char* icon,
                           QStyle::StandardPixmap fallback, auto slot) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(name);
    if (icon != nullptr) action->setIcon(ThemeIcon(icon, fallback));
    connect(action, &QAction::triggered, this, slot);
    // The shortcuts act wherever the focus is in the window.
    addAction(action);
    return action;
  };
  using S = QStyle;
  openAction_ =
      make("openAction", "&Open...", "document-open", S::SP_DialogOpenButton, &MainWindow::openRom);
  SetStandardShortcut(openAction_, QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
  saveAction_ =
      make("saveAction", "&Save", "document-save", S::SP_DialogSaveButton, &MainWindow::save);
  SetStandardShortcut(saveAction_, QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S));
  saveAsAction_ = make("saveAsAction", "Save &As...", "document-save-as", S::SP_DialogSaveButton,
                       &MainWindow::saveAs);
  SetStandardShortcut(saveAsAction_, QKeySequence::SaveAs,
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  infoAction_ = make("infoAction", "ROM &Info...", "document-properties", S::SP_FileDialogInfoView,
                     &MainWindow::showInfo);
  quitAction_ =
      make("quitAction", "&Quit", "application-exit", S::SP_DialogCloseButton, &MainWindow::close);
  SetStandardShortcut(quitAction_, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
  undoAction_ = make("undoAction", "&Undo", "edit-undo", S::SP_ArrowBack, &MainWindow::undo);
  SetStandardShortcut(undoAction_, QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z));
  redoAction_ = make("redoAction", "&Redo", "edit-redo", S::SP_ArrowForward, &MainWindow::redo);
  redoAction_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  addAction_ = make("addAction", "&Add Databases...", "list-add", S::SP_FileDialogNewFolder,
                    &MainWindow::addDatabase);
  addAction_->setIconText("Add");
  addAction_->setShortcut(QKeySequence(Qt::Key_Insert));
  removeAction_ =
      make("removeAction", "Re&move", "list-remove", S::SP_TrashIcon, &MainWindow::removeSelected);
  removeAction_->setShortcut(QKeySequence(QKeySequence::Delete));
  // The style's floppy comes only at 16 pixels and would sit small among the toolbar's
  // icons; its file icon comes at the toolbar's size.
  extractAction_ = make("extractAction", "E&xtract...", "document-export", S::SP_FileIcon,
                        &MainWindow::extractSelected);
  extractAction_->setIconText("Extract");
  extractAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  propertiesAction_ = make("propertiesAction", "&Properties...", "document-edit",
                           S::SP_FileDialogDetailedView, &MainWindow::showProperties);
  propertiesAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  selectAllAction_ = make("selectAllAction", "Select &All", nullptr, S::SP_CustomBase,
                          [this] { table_->selectAll(); });
  SetStandardShortcut(selectAllAction_, QKeySequence::SelectAll,
                      QKeySequence(Qt::CTRL | Qt::Key_A));
  findAction_ = make("findAction", "&Find...", "edit-find", S::SP_FileDialogContentsView, [this] {
    filterField_->setFocus(Qt::ShortcutFocusReason);
    filterField_->selectAll();
  });
  SetStandardShortcut(findAction_, QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::Key_F));
  manualAction_ = make("manualAction", "Corvale &Manual", "help-contents", S::SP_DialogHelpButton,
                       &MainWindow::showManual);
  manualAction_->setVisible(!InstalledManual().empty());
  aboutAction_ = make("aboutAction", "&About Corvale", "help-about", S::SP_MessageBoxInformation,
                      &MainWindow::showAbout);

  AddListAction(undoAction_);
  AddListAction(redoAction_);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  AddListAction(separator);
  AddListAction(addAction_);
  AddListAction(removeAction_);
  AddListAction(extractAction_);
  AddListAction(propertiesAction_);
}

void MainWindow::makeMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("fileMenu");
  file->addAction(openAction_);
  recentMenu_ = file->addMenu("Open &Recent");
  recentMenu_->setObjectName("recentMenu");
  file->addSeparator();
  file->addAction(saveAction_);
  file->addAction(saveAsAction_);
  file->addSeparator();
  file->addAction(infoAction_);
  file->addSeparator();
  file->addAction(quitAction_);

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("editMenu");
  edit->addAction(undoAction_);
  edit->addAction(redoAction_);
  edit->addSeparator();
  edit->addAction(addAction_);
  edit->addAction(removeAction_);
  edit->addAction(extractAction_);
  edit->addAction(propertiesAction_);
  edit->addSeparator();
  edit->addAction(selectAllAction_);
  edit->addAction(findAction_);

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("viewMenu");
  columnsMenu_ = view->addMenu("&Columns");
  columnsMenu_->setObjectName("columnsMenu");
  for (int column = 0; column < DatabaseTableModel::ColumnCount; ++column) {
    // The name column always shows: without it no row says which database it is.
    if (column == DatabaseTableModel::NameColumn) continue;
    QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (column == DatabaseTableModel::PositionColumn) title = QStringLiteral("Position (#)");
    QAction* toggle = columnsMenu_->addAction(title);
    toggle->setObjectName(QStringLiteral("column%1Action").arg(column));
    toggle->setCheckable(true);
    connect(toggle, &QAction::toggled, this, [this, column](bool shown) {
      table_->horizontalHeader()->setSectionHidden(column, !shown);
    });
    connect(columnsMenu_, &QMenu::aboutToShow, toggle, [this, toggle, column] {
      const QSignalBlocker quiet(toggle);
      toggle->setChecked(!table_->horizontalHeader()->isSectionHidden(column));
    });
    toggle->setChecked(true);
  }

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("helpMenu");
  help->addAction(manualAction_);
  help->addAction(aboutAction_);
}

void MainWindow::makeToolBar() {
  toolBar_ = addToolBar("Main Toolbar");
  toolBar_->setObjectName("mainToolBar");
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->addAction(openAction_);
  toolBar_->addAction(saveAction_);
  toolBar_->addSeparator();
  toolBar_->addAction(addAction_);
  toolBar_->addAction(removeAction_);
  toolBar_->addAction(extractAction_);
  toolBar_->addAction(infoAction_);
  toolBar_->addSeparator();
  toolBar_->addAction(undoAction_);
  toolBar_->addAction(redoAction_);
  auto* spacer = new QWidget(toolBar_);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar_->addWidget(spacer);
  toolBar_->addWidget(filterField_);
  // The toolbar's own menu entry hides it, as in every desktop application.
  QAction* toggle = toolBar_->toggleViewAction();
  toggle->setObjectName("toolBarAction");
  toggle->setText("&Toolbar");
  menuBar()->findChild<QMenu*>("viewMenu")->addAction(toggle);
}

void MainWindow::AddListAction(QAction* action) { table_->addAction(action); }

void MainWindow::startUp() {
  // Stopped first: the start-up's dialogs run event loops of their own.
  startUpTimer_->stop();
  bool opened = false;
  try {
    opened = StartUpSequence(rom_, arguments_, formats_);
  } catch (const std::exception& failure) {
    // Nothing was loaded, so nothing can be edited: the run ends as for a refused ROM.
    FatalStop(FileNameOf(rom_.path) + ": " + failure.what(), rom_.path);
  }
  if (!opened) {
    stopped_ = true;
    emit runStopped(fatalStopExitCode);
    return;
  }
  romOpened();
}

void MainWindow::romOpened() {
  romOpened_ = true;
  rom_.history.Start(rom_.image, rom_.modified);
  saveRules_.Reset();
  shownDocument_.clear();
  showDocument();
  statusBar()->clearMessage();
  table_->selectionModel()->clear();
  RefreshList();
  // The first database in view is the current one, as a list opens.
  if (filter_->rowCount() > 0) {
    table_->selectionModel()->setCurrentIndex(
        filter_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  updateEditState();
}

void MainWindow::showDocument() {
  const std::string document = saveRules_.DocumentPath(rom_);
  if (document == shownDocument_) return;
  shownDocument_ = document;
  rememberRecent(document);
  // "[*]" is Qt's place of the modified marker; one in the file name is doubled to show
  // as it stands.
  QString fileName = PathText(FileNameOf(document));
  fileName.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(fileName + QStringLiteral("[*] - Corvale"));
}

void MainWindow::RefreshList() {
  RomImage& image = rom_.image;
  const std::vector<DatabaseKey> keys = SelectedKeys();
  const std::uint32_t count = DatabaseCount(image);
  model_->SetDatabases(ListedDatabases(image));
  SelectKeys(keys);
  storeNamePanel_->setText(DisplayText(ReadCardTexts(image).storeName));
  freeSpacePanel_->setText(NumberText(FreeBytes(image)) + QStringLiteral(" bytes free"));
  showDatabaseCount(count);
}

// The store's count, and how many the filter shows where it hides some: an import the
// filter hides still shows in the count.
void MainWindow::showDatabaseCount(std::optional<std::uint32_t> count) {
  const std::uint32_t stored = count ? *count : DatabaseCount(rom_.image);
  QString text = stored == 1 ? QStringLiteral("1 database")
                             : NumberText(stored) + QStringLiteral(" databases");
  if (romOpened_ && static_cast<std::uint32_t>(filter_->rowCount()) != stored)
    text += QStringLiteral(", ") + NumberText(static_cast<std::uint32_t>(filter_->rowCount())) +
            QStringLiteral(" shown");
  databaseCountPanel_->setText(text);
  // A message beside them may take what is left, never a panel's own text.
  for (QLabel* panel : {storeNamePanel_, databaseCountPanel_, freeSpacePanel_})
    panel->setMinimumWidth(panel->sizeHint().width());
  if (QLayout* panels = statusBar()->layout()) panels->activate();
}

std::vector<DatabaseKey> MainWindow::SelectedKeys() const {
  std::vector<DatabaseKey> keys;
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const auto& databases = model_->Databases();
  for (const QModelIndex& row : rows) {
    const int source = filter_->mapToSource(row).row();
    if (source >= 0 && source < static_cast<int>(databases.size())) {
      keys.push_back(KeyOf(databases[static_cast<std::size_t>(source)]));
    }
  }
  return keys;
}

void MainWindow::SelectKeys(const std::vector<DatabaseKey>& keys) {
  QItemSelectionModel* selection = table_->selectionModel();
  QItemSelection rows;
  QModelIndex first;
  for (const DatabaseKey& key : keys) {
    const int source = model_->RowOf(key);
    if (source < 0) continue;
    const QModelIndex index = filter_->mapFromSource(model_->index(source, 0));
    if (!index.isValid()) continue;  // filtered out of view
    rows.select(index, index);
    if (!first.isValid()) first = index;
  }
  selecting_ = true;
  selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (first.isValid()) {
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    table_->scrollTo(first);
  }
  selecting_ = false;
}

std::optional<std::uint32_t> MainWindow::PositionOf(const DatabaseKey& key) const {
  const ListedDatabase* db = DatabaseOf(key);
  if (db == nullptr) return std::nullopt;
  return db->position;
}

const ListedDatabase* MainWindow::DatabaseOf(const DatabaseKey& key) const {
  const int row = model_->RowOf(key);
  if (row < 0) return nullptr;
  return &model_->Databases()[static_cast<std::size_t>(row)];
}

int MainWindow::CurrentRow() const {
  const QModelIndex current = table_->selectionModel()->currentIndex();
  if (!current.isValid()) return 0;
  return current.data(DatabaseTableModel::PositionRole).toInt();
}

void MainWindow::SetCurrentRow(int position) {
  const auto& databases = model_->Databases();
  if (position < 1 || position > static_cast<int>(databases.size())) return;
  SelectKeys({KeyOf(databases[static_cast<std::size_t>(position - 1)])});
}

void MainWindow::showAbout() {
  AboutDialog dialog(this);
  dialog.exec();
}

void MainWindow::showInfo() {
  if (!romOpened_) return;
  InfoDialog dialog(rom_, this);
  dialog.exec();
}

void MainWindow::showManual() { ShowManual(this); }

void MainWindow::showProperties() {
  if (!romOpened_) return;
  const std::vector<DatabaseKey> selected = SelectedKeys();
  if (selected.size() != 1) return;
  const ListedDatabase* db = DatabaseOf(selected.front());
  if (db == nullptr) return;
  PropertiesDialog dialog(*db, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const PropertyChange change = dialog.Change();
  if (change.attributes.set == 0 && change.attributes.clear == 0 && !change.version) return;
  const std::string name = db->name;
  const PropertyResult result = SetDatabaseProperties(rom_, db->position, change);
  if (result.outcome == PropertyOutcome::Refused) {
    Dialogs().ShowMessageWithDetail("Can't change the properties of " + name + "!", result.problem);
  }
  commandDone();
}

void MainWindow::addDatabase() {
  if (!romOpened_) return;
  importFiles(Dialogs().ChooseFilesToOpen(
      FileChoice{".prc", "", databaseFileFilter, "Add Databases", FolderOf(rom_.path)}));
}

void MainWindow::importFiles(const std::vector<std::string>& paths) {
  if (!romOpened_) return;
  for (const std::string& path : paths) {
    importFile(path);
    commandDone();
  }
}

void MainWindow::importFile(const std::string& chosen) {
  RomImage& image = rom_.image;
  const std::string path = FullPath(chosen);
  if (IsRomImageName(path)) {
    Dialogs().ShowMessageWithDetail(RomImageRefusal(path),
                                    path + ": File > Open opens it in place of this ROM.");
    return;
  }
  try {
    // A database of the same name, type and creator: Replace takes it out and imports the
    // file in its place, as one step; OK leaves both as they are.
    if (const std::uint32_t same = DuplicateOf(image, path); same != 0) {
      const ListedDatabase db = ListedDatabaseAt(image, same);
      const Answer answer = Dialogs().AskQuestion(
          {QuestionTopic::ReplaceDatabase, "Database already exists!", QuestionButtons::ReplaceOk,
           "\"" + db.name + "\" (type " + db.type + ", creator " + db.creator +
               ") is in the ROM at position " + std::to_string(same) + ". Replace removes it " +
               "and imports " + path + " in its place."});
      if (answer != Answer::Yes) return;
      // The removal under the removal rule, then the import, all or nothing: a refusal of
      // either has been said, and a cancelled overlay question needs no word.
      const EditBatchResult batch = RunEditBatch(rom_, {{EditStepKind::Replace, path}});
      if (batch.refusal == EditRefusal::Unreadable) {
        Dialogs().ShowMessageWithDetail("Error reading " + FileNameOf(path) + "!",
                                        path + ": " + batch.readError.message());
      }
      return;
    }
    ImportDatabase(rom_, path);
  } catch (const std::system_error& failure) {
    // The import refuses before its first change to the image, so the list is as it was.
    rom_.history.Revert(rom_.image, rom_.modified);
    Dialogs().ShowMessageWithDetail("Error reading " + FileNameOf(path) + "!",
                                    path + ": " + failure.code().message());
  } catch (const std::exception& failure) {
    rom_.history.Revert(rom_.image, rom_.modified);
    ShowErrorReport(FileNameOf(path) + ": " + failure.what());
  }
}

void MainWindow::removeSelected() {
  if (!romOpened_) return;
  const std::vector<DatabaseKey> selected = SelectedKeys();
  if (selected.empty()) return;
  // The database that follows the selection in view, else the one before it: the one
  // selected once the selection has gone.
  std::vector<DatabaseKey> inView;
  for (int row = 0; row < filter_->rowCount(); ++row) {
    const int source = filter_->mapToSource(filter_->index(row, 0)).row();
    inView.push_back(KeyOf(model_->Databases()[static_cast<std::size_t>(source)]));
  }
  const auto isSelected = [&](const DatabaseKey& key) {
    return std::find(selected.begin(), selected.end(), key) != selected.end();
  };
  std::size_t last = 0;
  std::size_t first = inView.size();
  for (std::size_t i = 0; i < inView.size(); ++i) {
    if (!isSelected(inView[i])) continue;
    first = std::min(first, i);
    last = i;
  }
  bool removedAny = false;
  std::size_t kept = 0;
  for (const DatabaseKey& key : selected) {
    // An overlay of a database removed before may have gone with it.
    const ListedDatabase* db = DatabaseOf(key);
    if (db == nullptr) continue;
    // With others selected, a protected database stays without a word; alone, the
    // removal rule says why.
    if (db->protection.Protected() && selected.size() > 1) {
      ++kept;
      continue;
    }
    // The list follows each database out, so that it is current while the overlay
    // question is open.
    const RemovalResult removal =
        RemovalRule(rom_, static_cast<std::uint16_t>(db->position), [this] { RefreshList(); });
    if (removal.outcome == RemovalOutcome::Cancelled) break;
    if (removal.outcome == RemovalOutcome::Removed) removedAny = true;
  }
  if (!removedAny) return;
  RefreshList();
  std::vector<DatabaseKey> next;
  for (std::size_t i = last + 1; i < inView.size() && next.empty(); ++i) {
    if (model_->RowOf(inView[i]) >= 0) next.push_back(inView[i]);
  }
  for (std::size_t i = first; i-- > 0 && next.empty();) {
    if (model_->RowOf(inView[i]) >= 0) next.push_back(inView[i]);
  }
  SelectKeys(next);
  commandDone();
  if (kept > 0) {
    statusBar()->showMessage(
        kept == 1 ? QStringLiteral("Kept 1 protected database: the removal rule keeps it.")
                  : QStringLiteral("Kept %1 protected databases: the removal rule keeps them.")
                        .arg(kept));
  }
}

void MainWindow::extractSelected() {
  RomImage& image = rom_.image;
  if (!romOpened_) return;
  std::vector<std::uint32_t> positions;
  for (const DatabaseKey& key : SelectedKeys()) {
    if (const auto position = PositionOf(key)) positions.push_back(*position);
  }
  if (positions.empty()) return;
  const auto failed = [](const std::string& path) {
    Dialogs().ShowMessageWithDetail("Error writing " + FileNameOf(path) + "!",
                                    path + ": " + LastFileError().message());
  };
  if (positions.size() == 1) {
    const std::uint32_t position = positions.front();
    const bool resource = IsResourceDatabase(image, DatabaseHeaderOffset(image, position));
    const std::optional<std::string> path = Dialogs().ChooseFileToSave(
        FileChoice{resource ? ".prc" : ".pdb", DatabaseFileName(image, position),
                   resource ? "Palm OS Resource Database (*.prc)|*.prc"
                            : "Palm OS Record Database (*.pdb)|*.pdb",
                   "Extract Database", FolderOf(rom_.path)});
    if (!path) return;
    // The dialog has asked before replacing a file that is there.
    if (ExtractDatabase(image, position, *path, true) != ExtractOutcome::Written) failed(*path);
    return;
  }
  const std::optional<std::string> chosen =
      Dialogs().ChooseFolder(FileChoice{"", "", "", "Extract Databases", FolderOf(rom_.path)});
  if (!chosen || chosen->empty()) return;
  std::string folder = *chosen;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    // A folder that is not there yet is made, and those it lies in, as corvale-cli
    // extract -d makes its folder: a file dialog that takes a new name hands it in.
    std::filesystem::create_directories(folder, error);
    if (error) {
      Dialogs().ShowMessageWithDetail("Can't make the folder " + FileNameOf(folder) + "!",
                                      folder + ": " + error.message());
      return;
    }
  }
  if (folder.back() != '/') folder += '/';
  std::set<std::string> taken;
  std::size_t written = 0;
  for (const std::uint32_t position : positions) {
    // Two databases whose names make the same file name, compared without regard to case
    // as some file systems compare them, get " (2)", " (3)" before the extension, as
    // corvale-cli extract names them.
    std::string name = DatabaseFileName(image, position);
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string extension = name.substr(name.size() - 4);
    const auto folded = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    for (int n = 2; taken.contains(folded(name)); ++n) {
      name = stem + " (" + std::to_string(n) + ")" + extension;
    }
    taken.insert(folded(name));
    const std::string path = folder + name;
    if (PathExists(path)) {
      const Answer answer = Dialogs().AskQuestion({QuestionTopic::ReplaceOutput,
                                                   "Do you want to replace " + name + "?",
                                                   QuestionButtons::YesNoCancel, path});
      if (answer == Answer::Cancel) break;
      if (answer == Answer::No) continue;
    }
    if (ExtractDatabase(image, position, path, true) == ExtractOutcome::Written) {
      ++written;
    } else {
      failed(path);
    }
  }
  statusBar()->showMessage(QStringLiteral("Extracted %1 of %2 databases into %3")
                               .arg(written)
                               .arg(positions.size())
                               .arg(PathText(folder)));
}

void MainWindow::undo() {
  if (!romOpened_ || !rom_.history.Undo(rom_.image, rom_.modified)) return;
  statusBar()->clearMessage();
  RefreshList();
  updateEditState();
}

void MainWindow::redo() {
  if (!romOpened_ || !rom_.history.Redo(rom_.image, rom_.modified)) return;
  statusBar()->clearMessage();
  RefreshList();
  updateEditState();
}

void MainWindow::openRom() {
  if (romOpened_ && !saveRules_.MayLeave(rom_, Leaving::OpeningAnother)) return;
  const std::optional<std::string> path = Dialogs().ChooseFileToOpen(
      FileChoice{".rom", "", romFileFilter, "Open ROM", romOpened_ ? FolderOf(rom_.path) : ""});
  if (!path) return;
  if (!IsExistingFile(*path)) {
    Dialogs().ShowMessageWithDetail("Can't find " + FileNameOf(*path) + "!", FullPath(*path));
    return;
  }
  // The question has been answered: the edits left behind are not asked about again.
  if (OpenInstead(rom_, *path, formats_)) romOpened();
}

bool MainWindow::openRomFile(const std::string& path) {
  if (!romOpened_) return false;
  if (!IsExistingFile(path)) {
    Dialogs().ShowMessageWithDetail("Can't find " + FileNameOf(path) + "!", FullPath(path));
    // A recent ROM that has gone leaves the list.
    QSettings settings(settingsName, settingsName);
    QStringList recent = settings.value("recentRoms").toStringList();
    if (recent.removeAll(PathText(FullPath(path))) > 0) {
      settings.setValue("recentRoms", recent);
      updateRecentMenu();
    }
    return false;
  }
  if (!saveRules_.MayLeave(rom_, Leaving::OpeningAnother)) return false;
  if (!OpenInstead(rom_, path, formats_)) return false;
  romOpened();
  return true;
}

void MainWindow::save() {
  if (!romOpened_) return;
  if (const std::optional<std::string> written = saveRules_.Save(rom_)) {
    statusBar()->showMessage(QStringLiteral("Saved to ") + PathText(*written));
  }
  updateEditState();
}

void MainWindow::saveAs() {
  if (!romOpened_) return;
  if (const std::optional<std::string> written = saveRules_.SaveAs(rom_)) {
    statusBar()->showMessage(QStringLiteral("Saved to ") + PathText(*written));
  }
  updateEditState();
}

// What the status bar said of the last command (where Save wrote, what a removal kept)
// goes with the next change of the image: it no longer holds for what is shown.
void MainWindow::commandDone() {
  if (rom_.history.Record(rom_.image)) {
    statusBar()->clearMessage();
    RefreshList();
  }
  updateEditState();
}

void MainWindow::updateEditState() {
  // A Save As, also the one that Save's No or the close question led to, makes the file
  // it wrote the one the title and the recent ROMs name.
  if (romOpened_) showDocument();
  setWindowModified(romOpened_ && rom_.modified);
  const std::vector<DatabaseKey> selected = SelectedKeys();
  const bool anyRemovable = std::any_of(selected.begin(), selected.end(), [this](const auto& key) {
    const ListedDatabase* db = DatabaseOf(key);
    return db != nullptr && !db->protection.Protected();
  });
  saveAction_->setEnabled(romOpened_);
  saveAsAction_->setEnabled(romOpened_);
  infoAction_->setEnabled(romOpened_);
  undoAction_->setEnabled(romOpened_ && rom_.history.CanUndo());
  redoAction_->setEnabled(romOpened_ && rom_.history.CanRedo());
  addAction_->setEnabled(romOpened_);
  // Remove stays off while only databases that the removal rule keeps are selected (the
  // padlock's tooltip says why each stays).
  removeAction_->setEnabled(romOpened_ && anyRemovable);
  removeAction_->setToolTip(!selected.empty() && !anyRemovable
                                ? QStringLiteral("The selected databases cannot be removed")
                                : QStringLiteral("Remove the selected databases"));
  extractAction_->setEnabled(romOpened_ && !selected.empty());
  propertiesAction_->setEnabled(romOpened_ && selected.size() == 1);
  selectAllAction_->setEnabled(romOpened_);
}

QStringList MainWindow::RecentRoms() const {
  return QSettings(settingsName, settingsName).value("recentRoms").toStringList();
}

void MainWindow::rememberRecent(const std::string& path) {
  QSettings settings(settingsName, settingsName);
  QStringList recent = settings.value("recentRoms").toStringList();
  const QString full = PathText(path);
  recent.removeAll(full);
  recent.prepend(full);
  while (recent.size() > recentLimit) recent.removeLast();
  settings.setValue("recentRoms", recent);
  updateRecentMenu();
}

void MainWindow::updateRecentMenu() {
  recentMenu_->clear();
  const QStringList recent = RecentRoms();
  for (int i = 0; i < recent.size(); ++i) {
    const QString& path = recent[i];
    QAction* action =
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
    action->setObjectName(QStringLiteral("recentRom%1Action").arg(i + 1));
    action->setToolTip(path);
    action->setStatusTip(path);
    connect(action, &QAction::triggered, this,
            [this, path] { openRomFile(QFile::encodeName(path).toStdString()); });
  }
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction("&Clear Menu");
  clear->setObjectName("clearRecentAction");
  clear->setEnabled(!recent.isEmpty());
  connect(clear, &QAction::triggered, this, [this] {
    QSettings(settingsName, settingsName).remove("recentRoms");
    updateRecentMenu();
  });
  recentMenu_->setEnabled(!recent.isEmpty());
}

// The columns' order, the hidden ones and the sort are kept as the header's state; their
// widths also in characters of the table's font (its average character width), so that a
// run at another font resolution or text size gives each column room for the same text.
// The header's own state holds pixels, which would shrink every column to half its text at
// twice the font resolution.
//
// The window's own place and size are pixels too: restoreGeometry gives them back on the
// screen they were taken on at the font resolution they were taken at. Elsewhere the size
// comes back in units of the window's font (its average character width across, its line
// height down), so that it holds as much text as it did, within the screen's work area.
void MainWindow::saveSettings() const {
  QSettings settings(settingsName, settingsName);
  settings.setValue("window/geometry", saveGeometry());
  settings.setValue(
      "window/screen",
      ScreenSignature(screen() != nullptr ? screen() : QGuiApplication::primaryScreen()));
  const QFontMetrics metrics = fontMetrics();
  const QSize size = normalGeometry().size();
  settings.setValue(
      "window/widthInCharacters",
      QString::number(size.width() / std::max(1.0 * metrics.averageCharWidth(), 1.0), 'f', 3));
  settings.setValue("window/heightInLines",
                    QString::number(size.height() / std::max(1.0 * metrics.height(), 1.0), 'f', 3));
  settings.setValue("window/maximized", isMaximized());
  settings.setValue("window/state", saveState());
  QHeaderView* header = table_->horizontalHeader();
  settings.setValue("window/columns", header->saveState());
  const double character = std::max(1, header->fontMetrics().averageCharWidth());
  QStringList widths;
  for (int column = 0; column < header->count(); ++column) {
    // A hidden column has no width of its own until it shows: the one it shows with.
    const bool hidden = header->isSectionHidden(column);
    if (hidden) header->showSection(column);
    widths << QString::number(header->sectionSize(column) / character, 'f', 3);
    if (hidden) header->hideSection(column);
  }
  settings.setValue("window/columnWidths", widths);
}

void MainWindow::restoreSettings() {
  QSettings settings(settingsName, settingsName);
  const QString screen = settings.value("window/screen").toString();
  bool wide = false;
  bool tall = false;
  const double across = settings.value("window/widthInCharacters").toDouble(&wide);
  const double lines = settings.value("window/heightInLines").toDouble(&tall);
  const QList<QScreen*> screens = QGuiApplication::screens();
  const bool sameScreen = std::any_of(screens.begin(), screens.end(), [&](const QScreen* one) {
    return ScreenSignature(one) == screen;
  });
  if (screen.isEmpty() || sameScreen || !wide || !tall || across <= 0 || lines <= 0) {
    restoreGeometry(settings.value("window/geometry").toByteArray());
  } else {
    const QFontMetrics metrics = fontMetrics();
    QSize size(static_cast<int>(std::lround(across * metrics.averageCharWidth())),
               static_cast<int>(std::lround(lines * metrics.height())));
    size = size.expandedTo(minimumSize());
    if (const QScreen* on =
            this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen()) {
      // The frame's share of the work area, as the opening size leaves it.
      size = size.boundedTo(on->availableGeometry().size() - QSize(Px(16), Px(48)));
    }
    resize(size);
    CentreOnScreen(*this);
    if (settings.value("window/maximized").toBool()) setWindowState(Qt::WindowMaximized);
  }
  restoreState(settings.value("window/state").toByteArray());
  QHeaderView* header = table_->horizontalHeader();
  header->restoreState(settings.value("window/columns").toByteArray());
  const QStringList widths = settings.value("window/columnWidths").toStringList();
  const double character = std::max(1, header->fontMetrics().averageCharWidth());
  for (int column = 0; column < std::min(header->count(), static_cast<int>(widths.size()));
       ++column) {
    bool number = false;
    const double characters = widths[column].toDouble(&number);
    if (!number || characters <= 0) continue;
    // A hidden column takes the width for when it shows again.
    header->resizeSection(column, std::max(header->minimumSectionSize(),
                                           static_cast<int>(std::lround(characters * character))));
  }
  // The name column always shows, whatever an earlier run left.
  header->setSectionHidden(DatabaseTableModel::NameColumn, false);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (romOpened_ && !DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (romOpened_ && !DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = DroppedFiles(event->mimeData());
  if (!romOpened_ || paths.empty()) return;
  event->acceptProposedAction();
  // The work runs once the drop has ended, so that the program the files came from is
  // not kept waiting while a message is open. One ROM image dropped alone opens as File
  // > Open opens it; among database files it is refused with a message.
  QTimer::singleShot(0, this, [this, paths = std::move(paths)] {
    if (paths.size() == 1 && IsRomImageName(paths.front())) {
      openRomFile(paths.front());
    } else {
      importFiles(paths);
    }
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  try {
    // A run that stopped at start-up has nothing to write.
    mayClose = stopped_ || !romOpened_ || saveRules_.MayLeave(rom_, Leaving::Closing);
  } catch (const std::exception& failure) {
    ShowErrorReport(saveRules_.Target(rom_) + ": " + failure.what());
  }
  updateEditState();
  if (!mayClose) {
    event->ignore();
    return;
  }
  saveSettings();
  event->accept();
}

}  // namespace corvale
