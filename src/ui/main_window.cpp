#include "ui/main_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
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

constexpr int rowHeight = 16;
constexpr int columnWidths[3] = {150, 56, 64};
constexpr int panelLefts[3] = {0, 135, 272};
constexpr int panelWidths[3] = {135, 137, 135};

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(272, top, 129, 25);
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
  SetUpForm(*this, 409, 249, Border::MainWindow);
  setWindowTitle("Corvale");

  auto* client = new QWidget(this);
  setCentralWidget(client);

  titleLabel_ = new QLabel("Corvale", client);
  titleLabel_->setObjectName("titleLabel");
  titleLabel_->setGeometry(272, 8, 129, 20);
  titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  titleLabel_->setFont(FormFont(16, true));

  // Until the start-up has run, the table shows its header row and one empty row.
  databaseTable_ = new QTableWidget(1, 3, client);
  databaseTable_->setObjectName("databaseTable");
  databaseTable_->setGeometry(8, 13, 257, 212);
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
  header->setFixedHeight(rowHeight);
  header->setMinimumSectionSize(1);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < 3; ++column) header->resizeSection(column, columnWidths[column]);
  QHeaderView* rows = databaseTable_->verticalHeader();
  rows->hide();
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(rowHeight);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  databaseTable_->setHorizontalHeaderLabels({"Database", "Size", "Type"});
  databaseTable_->setCurrentCell(0, 0);
  databaseTable_->installEventFilter(this);

  aboutButton_ = MakeButton(client, "aboutButton", "A&bout", 40);
  infoButton_ = MakeButton(client, "infoButton", "Inf&o", 80);
  addButton_ = MakeButton(client, "addButton", "&Add", 120);
  removeButton_ = MakeButton(client, "removeButton", "&Remove", 160);
  okButton_ = MakeButton(client, "okButton", "OK", 200);
  connect(aboutButton_, &QPushButton::clicked, this, &MainWindow::showAbout);
  connect(infoButton_, &QPushButton::clicked, this, &MainWindow::showInfo);
  connect(addButton_, &QPushButton::clicked, this, &MainWindow::addDatabase);
  connect(removeButton_, &QPushButton::clicked, this, &MainWindow::removeSelected);
  connect(okButton_, &QPushButton::clicked, this, &MainWindow::close);
  // OK is the window's cancel button: Esc presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, okButton_, &QPushButton::click);

  setTabOrder(databaseTable_, aboutButton_);
  setTabOrder(aboutButton_, infoButton_);
  setTabOrder(infoButton_, addButton_);
  setTabOrder(addButton_, removeButton_);
  setTabOrder(removeButton_, okButton_);
  databaseTable_->setFocus();

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("statusBar");
  statusBar_->setSizeGripEnabled(false);
  statusBar_->setFixedHeight(19);
  setStatusBar(statusBar_);
  QLabel** panels[3] = {&storeNamePanel_, &databaseCountPanel_, &freeSpacePanel_};
  const char* panelNames[3] = {"storeNamePanel", "databaseCountPanel", "freeSpacePanel"};
  for (int panel = 0; panel < 3; ++panel) {
    auto* label = new QLabel(statusBar_);
    label->setObjectName(panelNames[panel]);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(panelLefts[panel], 0, panelWidths[panel], 19);
    *panels[panel] = label;
  }

  startUpTimer_ = new QTimer(this);
  startUpTimer_->setObjectName("startUpTimer");
  startUpTimer_->setInterval(1);
  connect(startUpTimer_, &QTimer::timeout, this, &MainWindow::startUp);

  CentreOnScreen(*this);
  startUpTimer_->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::startUp() {
  // Stopped first: the start-up's dialogs run event loops of their own.
  startUpTimer_->stop();
  try {
    StartUpSequence(arguments_);
  } catch (const std::exception& failure) {
    // Nothing was loaded, so nothing can be edited: the run ends as for a refused ROM.
    FatalStop(FileNameOf(RomPath()) + ": " + failure.what());
  }
  romOpened_ = true;
  RefreshList();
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
    // Insert adds and Delete removes; Shift, Ctrl and Alt with these keys act the same.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert) addDatabase();
    if (key == Qt::Key_Delete) removeSelected();
  }
  // The table still receives the key; it does nothing with Insert or Delete.
  return QMainWindow::eventFilter(watched, event);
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
  const std::optional<std::string> chosen =
      Dialogs().ChooseFileToOpen(FileChoice{".prc", "", databaseFileFilter});
  if (!chosen) return;
  const std::string path = FullPath(*chosen);
  try {
    ImportDatabase(path);
  } catch (const std::exception& failure) {
    // The import refuses before its first change to the image, so the list is as it was.
    ShowErrorReport(FileNameOf(path) + ": " + failure.what());
    return;
  }
  RefreshList();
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
  if (mayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace corvale
