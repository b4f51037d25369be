#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>

#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/close_rule.h"
#include "lifecycle/fatal_stop.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/session.h"
#include "lifecycle/start_up.h"
#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/layout.h"
#include "ui/about_dialog.h"
#include "ui/form_look.h"
#include "ui/info_dialog.h"
#include "ui/qt_dialogs.h"

namespace corvale {

namespace {

// The design, in pixels at 96 dpi: a client area of 409 x 230 above a status bar 19
// high; the table at (8, 13), 257 x 212; the title and the buttons 129 wide, 137 from
// the right edge.
constexpr int designWidth = 409;
constexpr int designHeight = 249;
constexpr int statusHeight = 19;
constexpr int rowHeight = 16;
constexpr int columnWidths[3] = {150, 56, 64};
constexpr int tableLeft = 8;
constexpr int tableTop = 13;
constexpr int tableWidth = 257;
constexpr int tableHeight = 212;
constexpr int rightColumn = 137;  // from the right edge to the buttons' left edge
constexpr int buttonWidth = 129;
constexpr int buttonHeight = 25;
constexpr int buttonTops[5] = {40, 80, 120, 160, 200};
constexpr int panelWidths[3] = {135, 137, 135};

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  QTableWidgetItem* item = grid->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
  }
  item->setText(text);
}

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

}  // namespace

QString SizeText(std::uint32_t bytes) {
  std::uint32_t kilobytes = bytes / 1024;
  const std::uint32_t rest = bytes % 1024;
  if (rest > 512 || (rest == 512 && kilobytes % 2 == 1)) ++kilobytes;
  return QStringLiteral("%1KB").arg(kilobytes, 4);
}

int RowAfterRemoval(int row, std::uint32_t countBefore, const RemovalResult& removal) {
  if (removal.outcome != RemovalOutcome::Removed || removal.removed.empty()) return row;
  // The list without the database: the row stays unless it now lies past the end.
  const auto countAfter = static_cast<int>(countBefore - removal.removed.size());
  int highlighted = std::min(row, static_cast<int>(countBefore) - 1);
  // Each overlay that went from above the highlight (counted once the database had
  // gone) moves it up by one.
  const RemovedDatabase& database = removal.removed[0];
  const int row0 = highlighted;
  for (std::size_t i = 1; i < removal.removed.size(); ++i) {
    const std::uint32_t position = removal.removed[i].position;
    const auto q = static_cast<int>(position > database.position ? position - 1 : position);
    if (row0 > q) --highlighted;
  }
  return std::min(highlighted, countAfter);
}

MainWindow::MainWindow(std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)) {
  setObjectName("mainWindow");
  SetUpForm(*this, designWidth, designHeight, Border::MainWindow);
  setWindowTitle("Corvale");
  setAcceptDrops(true);

  client_ = new QWidget(this);
  setCentralWidget(client_);
  client_->installEventFilter(this);

  titleLabel_ = new QLabel("Corvale", client_);
  titleLabel_->setObjectName("titleLabel");
  titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  titleLabel_->setFont(FormFont(16, true));

  // Until the start-up has run, the table shows its header row and one empty row, with
  // no row highlighted.
  databaseTable_ = new QTableWidget(1, 3, client_);
  databaseTable_->setObjectName("databaseTable");
  databaseTable_->setFont(GridFont());
  databaseTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  databaseTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  databaseTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  databaseTable_->setShowGrid(false);
  databaseTable_->setWordWrap(false);
  databaseTable_->setCornerButtonEnabled(false);
  databaseTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  databaseTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  databaseTable_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  databaseTable_->setTabKeyNavigation(false);
  QHeaderView* header = databaseTable_->horizontalHeader();
  header->setFont(GridFont());
  header->setFixedHeight(Px(rowHeight));
  header->setMinimumSectionSize(1);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < 3; ++column) {
    header->resizeSection(column, Px(columnWidths[column]));
  }
  QHeaderView* rows = databaseTable_->verticalHeader();
  rows->hide();
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(Px(rowHeight));
  rows->setSectionResizeMode(QHeaderView::Fixed);
  databaseTable_->setHorizontalHeaderLabels({"Database", "Size", "Type"});
  databaseTable_->installEventFilter(this);
  // A row is the unit of the list: the current cell stays in the first column and the
  // list never scrolls sideways (it has no scroll bar to scroll back).
  connect(databaseTable_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (row >= 0 && column != 0) databaseTable_->setCurrentCell(row, 0);
  });
  connect(databaseTable_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) {
            if (value != 0) databaseTable_->horizontalScrollBar()->setValue(0);
          });

  aboutButton_ = MakeButton(client_, "aboutButton", "A&bout");
  infoButton_ = MakeButton(client_, "infoButton", "Inf&o");
  addButton_ = MakeButton(client_, "addButton", "&Add");
  removeButton_ = MakeButton(client_, "removeButton", "&Remove");
  okButton_ = MakeButton(client_, "okButton", "OK");
  connect(aboutButton_, &QPushButton::clicked, this, &MainWindow::showAbout);
  connect(infoButton_, &QPushButton::clicked, this, &MainWindow::showInfo);
  connect(addButton_, &QPushButton::clicked, this, &MainWindow::addDatabase);
  connect(removeButton_, &QPushButton::clicked, this, &MainWindow::removeSelected);
  connect(okButton_, &QPushButton::clicked, this, &MainWindow::close);
  // OK is the window's cancel button: Esc presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, okButton_, &QPushButton::click);

  undoAction_ = new QAction("&Undo", this);
  undoAction_->setObjectName("undoAction");
  undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redoAction_ = new QAction("&Redo", this);
  redoAction_->setObjectName("redoAction");
  redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  addAction_ = new QAction("&Add...", this);
  addAction_->setObjectName("addAction");
  removeAction_ = new QAction("Re&move", this);
  removeAction_->setObjectName("removeAction");
  connect(undoAction_, &QAction::triggered, this, &MainWindow::undo);
  connect(redoAction_, &QAction::triggered, this, &MainWindow::redo);
  connect(addAction_, &QAction::triggered, this, &MainWindow::addDatabase);
  connect(removeAction_, &QAction::triggered, this, &MainWindow::removeSelected);
  extractAction_ = new QAction("E&xtract...", this);
  extractAction_->setObjectName("extractAction");
  extractAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(extractAction_, &QAction::triggered, this, &MainWindow::extractSelected);
  // The shortcuts act wherever the focus is in the window.
  addAction(undoAction_);
  addAction(redoAction_);
  addAction(extractAction_);
  databaseTable_->setContextMenuPolicy(Qt::ActionsContextMenu);
  AddListAction(undoAction_);
  AddListAction(redoAction_);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  AddListAction(separator);
  AddListAction(addAction_);
  AddListAction(removeAction_);
  AddListAction(extractAction_);

  setTabOrder(databaseTable_, aboutButton_);
  setTabOrder(aboutButton_, infoButton_);
  setTabOrder(infoButton_, addButton_);
  setTabOrder(addButton_, removeButton_);
  setTabOrder(removeButton_, okButton_);
  databaseTable_->setFocus();

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("statusBar");
  statusBar_->setSizeGripEnabled(false);
  statusBar_->setFixedHeight(Px(statusHeight));
  setStatusBar(statusBar_);
  statusBar_->installEventFilter(this);
  QLabel** panels[3] = {&storeNamePanel_, &databaseCountPanel_, &freeSpacePanel_};
  const char* panelNames[3] = {"storeNamePanel", "databaseCountPanel", "freeSpacePanel"};
  for (int panel = 0; panel < 3; ++panel) {
    auto* label = new QLabel(statusBar_);
    label->setObjectName(panelNames[panel]);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    *panels[panel] = label;
  }

  startUpTimer_ = new QTimer(this);
  startUpTimer_->setObjectName("startUpTimer");
  startUpTimer_->setInterval(1);
  connect(startUpTimer_, &QTimer::timeout, this, &MainWindow::startUp);

  client_->resize(Px(designWidth), Px(designHeight - statusHeight));
  statusBar_->resize(Px(designWidth), Px(statusHeight));
  layOutClient();
  layOutStatusBar();
  updateEditState();
  CentreOnScreen(*this);
  startUpTimer_->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::AddListAction(QAction* action) { databaseTable_->addAction(action); }

void MainWindow::layOutClient() {
  const int width = client_->width();
  const int height = client_->height();
  const int right = width - Px(rightColumn);
  titleLabel_->setGeometry(right, Px(8), Px(buttonWidth), Px(20));
  const int tableW = std::max(width - Px(designWidth - tableWidth), Px(tableWidth));
  const int tableH =
      std::max(height - Px(designHeight - statusHeight - tableHeight), Px(tableHeight));
  databaseTable_->setGeometry(Px(tableLeft), Px(tableTop), tableW, tableH);
  // The name column takes what the window grows by, once the three columns fit beside
  // the vertical scroll bar; at the design size the type column runs under the edge.
  const int inside =
      tableW - 2 * databaseTable_->frameWidth() -
      databaseTable_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, databaseTable_);
  databaseTable_->horizontalHeader()->resizeSection(
      0, std::max(Px(columnWidths[0]), inside - Px(columnWidths[1]) - Px(columnWidths[2])));
  QPushButton* buttons[5] = {aboutButton_, infoButton_, addButton_, removeButton_, okButton_};
  for (int i = 0; i < 5; ++i) {
    buttons[i]->setGeometry(right, Px(buttonTops[i]), Px(buttonWidth), Px(buttonHeight));
  }
}

void MainWindow::layOutStatusBar() {
  // The store name on the left, the free space on the right, the count between them
  // taking what the window grows by.
  const int width = statusBar_->width();
  const int height = Px(statusHeight);
  const int middle =
      std::max(width - Px(panelWidths[0]) - Px(designWidth - panelWidths[0] - panelWidths[1]),
               Px(panelWidths[1]));
  storeNamePanel_->setGeometry(0, 0, Px(panelWidths[0]), height);
  databaseCountPanel_->setGeometry(Px(panelWidths[0]), 0, middle, height);
  freeSpacePanel_->setGeometry(Px(panelWidths[0]) + middle, 0, Px(panelWidths[2]), height);
}

void MainWindow::startUp() {
  // Stopped first: the start-up's dialogs run event loops of their own.
  startUpTimer_->stop();
  bool opened = false;
  try {
    opened = StartUpSequence(arguments_);
  } catch (const std::exception& failure) {
    // Nothing was loaded, so nothing can be edited: the run ends as for a refused ROM.
    FatalStop(FileNameOf(RomPath()) + ": " + failure.what());
  }
  if (!opened) {
    stopped_ = true;
    emit runStopped(fatalStopExitCode);
    return;
  }
  romOpened_ = true;
  history_.Start();
  // "[*]" is Qt's place of the modified marker; one in the file name is doubled to show
  // as it stands.
  QString fileName = QFile::decodeName(FileNameOf(RomPath()).c_str());
  fileName.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(fileName + QStringLiteral("[*] - Corvale"));
  RefreshList();
  updateEditState();
}

void MainWindow::RefreshList() {
  const std::uint32_t count = DatabaseCount();
  const int previousRow = databaseTable_->currentRow();
  databaseTable_->setRowCount(static_cast<int>(count));
  storeNamePanel_->setText(DisplayText(ReadName(storeName)));
  databaseCountPanel_->setText(NumberText(count) + QStringLiteral(" databases"));
  freeSpacePanel_->setText(NumberText(FreeBytes()) + QStringLiteral(" bytes free"));
  for (const ListedDatabase& db : ListedDatabases()) {
    const int row = static_cast<int>(db.position) - 1;
    SetCell(databaseTable_, row, 0, DisplayText(db.name));
    SetCell(databaseTable_, row, 1, SizeText(db.size));
    SetCell(databaseTable_, row, 2, db.Kind());
  }
  if (count > 0) {
    const int last = static_cast<int>(count) - 1;
    databaseTable_->setCurrentCell(previousRow < 0 ? 0 : std::min(previousRow, last), 0);
  }
}

int MainWindow::CurrentRow() const { return databaseTable_->currentRow() + 1; }

void MainWindow::SetCurrentRow(int row) {
  if (row >= 1 && row <= databaseTable_->rowCount()) databaseTable_->setCurrentCell(row - 1, 0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == databaseTable_ && event->type() == QEvent::KeyPress) {
    if (tableKey(*static_cast<QKeyEvent*>(event))) return true;
  }
  if (event->type() == QEvent::Resize) {
    if (watched == client_) layOutClient();
    if (watched == statusBar_) layOutStatusBar();
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::tableKey(const QKeyEvent& key) {
  // Shift, Ctrl and Alt with these keys act the same. The table still receives Insert
  // and Delete; it does nothing with them.
  switch (key.key()) {
    case Qt::Key_Insert:
      addDatabase();
      return false;
    case Qt::Key_Delete:
      removeSelected();
      return false;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (databaseTable_->rowCount() > 0) {
        databaseTable_->setCurrentCell(
            key.key() == Qt::Key_Home ? 0 : databaseTable_->rowCount() - 1, 0);
      }
      return true;
    default:
      return false;
  }
}

void MainWindow::showAbout() {
  AboutDialog dialog(this);
  dialog.exec();
}

void MainWindow::showInfo() {
  InfoDialog dialog(this);
  dialog.exec();
}

void MainWindow::addDatabase() {
  if (!romOpened_) return;
  importFiles(Dialogs().ChooseFilesToOpen(FileChoice{".prc", "", databaseFileFilter}));
}

void MainWindow::importFiles(const std::vector<std::string>& paths) {
  if (!romOpened_) return;
  for (const std::string& path : paths) {
    importFile(path);
    commandDone();
  }
}

void MainWindow::importFile(const std::string& chosen) {
  const std::string path = FullPath(chosen);
  // One ROM per run: the image is the one opened at start.
  if (IsRomImageName(path)) {
    Dialogs().ShowMessage("Can't import " + FileNameOf(path) +
                          ": it is a ROM image, and Corvale edits one ROM per run!");
    return;
  }
  try {
    ImportDatabase(path);
  } catch (const std::exception& failure) {
    // The import refuses before its first change to the image, so the list is as it was.
    ShowErrorReport(FileNameOf(path) + ": " + failure.what());
  }
}

void MainWindow::removeSelected() {
  if (!romOpened_) return;
  // Positions run from 1 to the database count; with no database there is nothing to
  // act on, whatever the table shows.
  const std::uint32_t count = DatabaseCount();
  const int row = CurrentRow();
  if (count == 0 || row < 1 || static_cast<std::uint32_t>(row) > count) return;
  // The list follows each database out, so that it is current while the overlay
  // question is open.
  const RemovalResult removal =
      RemovalRule(static_cast<std::uint16_t>(row), [this] { RefreshList(); });
  if (removal.outcome != RemovalOutcome::Removed) return;
  SetCurrentRow(RowAfterRemoval(row, count, removal));
  commandDone();
}

void MainWindow::extractSelected() {
  if (!romOpened_) return;
  const std::uint32_t count = DatabaseCount();
  const int row = CurrentRow();
  if (count == 0 || row < 1 || static_cast<std::uint32_t>(row) > count) return;
  const auto position = static_cast<std::uint32_t>(row);
  const bool resource = IsResourceDatabase(DatabaseHeaderOffset(position));
  const std::optional<std::string> path =
      Dialogs().ChooseFileToSave(FileChoice{resource ? ".prc" : ".pdb", DatabaseFileName(position),
                                            resource ? "Palm OS Resource Database (*.prc)|*.prc"
                                                     : "Palm OS Record Database (*.pdb)|*.pdb"});
  if (!path) return;
  // The dialog has asked before replacing a file that is there.
  if (ExtractDatabase(position, *path, true) != ExtractOutcome::Written) {
    Dialogs().ShowMessage("Error writing " + FileNameOf(*path) + "!");
  }
}

void MainWindow::undo() {
  if (!romOpened_ || !history_.Undo()) return;
  RefreshList();
  updateEditState();
}

void MainWindow::redo() {
  if (!romOpened_ || !history_.Redo()) return;
  RefreshList();
  updateEditState();
}

void MainWindow::commandDone() {
  if (history_.Record()) RefreshList();
  updateEditState();
}

void MainWindow::updateEditState() {
  setWindowModified(romOpened_ && Modified());
  undoAction_->setEnabled(romOpened_ && history_.CanUndo());
  redoAction_->setEnabled(romOpened_ && history_.CanRedo());
  addAction_->setEnabled(romOpened_);
  removeAction_->setEnabled(romOpened_ && databaseTable_->rowCount() > 0);
  extractAction_->setEnabled(romOpened_ && databaseTable_->rowCount() > 0);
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
  // The imports run once the drop has ended, so that the program the files came from
  // is not kept waiting while a message is open.
  QTimer::singleShot(0, this, [this, paths = std::move(paths)] { importFiles(paths); });
}

bool MainWindow::mayClose() {
  try {
    return CloseRule();
  } catch (const std::exception& failure) {
    ShowErrorReport(std::string(outputFileName) + ": " + failure.what());
    return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run that stopped at start-up has nothing to write.
  if (stopped_ || mayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace corvale
