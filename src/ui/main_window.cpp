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
#include "ui/links.h"
#include "ui/qt_dialogs.h"

namespace corvale {

MainWindow* FCorvale = nullptr;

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

MainWindow::MainWindow(std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)) {
  setObjectName("FCorvale");
  SetUpForm(*this, 409, 249, Border::MainWindow);
  setWindowTitle("Corvale");

  auto* client = new QWidget(this);
  setCentralWidget(client);

  Label1 = new QLabel("Corvale", client);
  Label1->setObjectName("Label1");
  Label1->setGeometry(272, 8, 129, 20);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(FormFont(16, true));

  // The design shows the header row and one empty row until the start-up has run.
  StringGrid1 = new QTableWidget(1, 3, client);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setGeometry(8, 13, 257, 212);
  StringGrid1->setFont(GridFont());
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setShowGrid(false);
  StringGrid1->setWordWrap(false);
  StringGrid1->setCornerButtonEnabled(false);
  StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  StringGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  StringGrid1->setTabKeyNavigation(false);
  QHeaderView* header = StringGrid1->horizontalHeader();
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
  QHeaderView* rows = StringGrid1->verticalHeader();
  rows->hide();
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(rowHeight);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->setCurrentCell(0, 0);
  StringGrid1->installEventFilter(this);

  AboutButton = MakeButton(client, "AboutButton", "A&bout", 40);
  InfoButton = MakeButton(client, "InfoButton", "Inf&o", 80);
  AddButton = MakeButton(client, "AddButton", "&Add", 120);
  RemoveButton = MakeButton(client, "RemoveButton", "&Remove", 160);
  OKButton = MakeButton(client, "OKButton", "OK", 200);
  connect(AboutButton, &QPushButton::clicked, this, &MainWindow::AboutButtonClick);
  connect(InfoButton, &QPushButton::clicked, this, &MainWindow::InfoButtonClick);
  connect(AddButton, &QPushButton::clicked, this, &MainWindow::AddButtonClick);
  connect(RemoveButton, &QPushButton::clicked, this, &MainWindow::RemoveButtonClick);
  connect(OKButton, &QPushButton::clicked, this, &MainWindow::OKButtonClick);
  // OK is the window's cancel button: Esc presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, OKButton, &QPushButton::click);

  setTabOrder(StringGrid1, AboutButton);
  setTabOrder(AboutButton, InfoButton);
  setTabOrder(InfoButton, AddButton);
  setTabOrder(AddButton, RemoveButton);
  setTabOrder(RemoveButton, OKButton);
  StringGrid1->setFocus();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);
  setStatusBar(StatusBar1);
  for (int panel = 0; panel < 3; ++panel) {
    auto* label = new QLabel(StatusBar1);
    label->setObjectName(QStringLiteral("Panel%1").arg(panel));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(panelLefts[panel], 0, panelWidths[panel], 19);
    Panels[panel] = label;
  }

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);

  CentreOnScreen(*this);
  FCorvale = this;
  SetListView(this);
  FormCreate();
}

MainWindow::~MainWindow() {
  if (FCorvale == this) {
    SetListView(nullptr);
    FCorvale = nullptr;
  }
}

void MainWindow::FormCreate() {
  StringGrid1->setHorizontalHeaderLabels({"Database", "Size", "Type"});
  Timer1->start();
}

void MainWindow::Timer1Timer() {
  // Stopped first: the start-up's dialogs run event loops of their own.
  Timer1->stop();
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
  const int previousRow = StringGrid1->currentRow();
  StringGrid1->setRowCount(static_cast<int>(count));
  Panels[0]->setText(DisplayText(ReadName(storeName)));
  Panels[1]->setText(NumberText(count) + QStringLiteral(" databases"));
  Panels[2]->setText(NumberText(FreeBytes()) + QStringLiteral(" bytes free"));
  for (std::uint32_t position = 1; position <= count; ++position) {
    const int row = static_cast<int>(position) - 1;
    const std::uint32_t header = DatabaseHeaderOffset(position);
    SetCell(StringGrid1, row, 0, DisplayText(ReadName(header)));
    SetCell(StringGrid1, row, 1, SizeText(DatabaseSize(position)));
    SetCell(StringGrid1, row, 2, IsResourceDatabase(header) ? "PRC" : "PDB");
  }
  if (count > 0) {
    const int last = static_cast<int>(count) - 1;
    StringGrid1->setCurrentCell(previousRow < 0 ? 0 : std::min(previousRow, last), 0);
  }
}

int MainWindow::CurrentRow() const { return StringGrid1->currentRow() + 1; }

void MainWindow::SetCurrentRow(int row) {
  if (row >= 1 && row <= StringGrid1->rowCount()) StringGrid1->setCurrentCell(row - 1, 0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    StringGrid1KeyDown(key->key(), key->modifiers());
  }
  // The grid still receives the key; it does nothing with Insert or Delete.
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::StringGrid1KeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
  // Shift, Ctrl and Alt with these keys act the same.
  if (key == Qt::Key_Insert) AddButtonClick();
  if (key == Qt::Key_Delete) RemoveButtonClick();
}

void MainWindow::AboutButtonClick() {
  AboutDialog dialog(this);
  dialog.Title->setText(aboutTitleText);
  dialog.exec();
}

void MainWindow::InfoButtonClick() {
  InfoDialog dialog(this);
  dialog.exec();
}

void MainWindow::AddButtonClick() {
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

void MainWindow::RemoveButtonClick() {
  if (!romOpened_) return;
  // Positions run from 1 to the database count; with no database there is nothing to
  // act on, whatever the grid shows.
  const std::uint32_t count = DatabaseCount();
  const int row = CurrentRow();
  if (count == 0 || row < 1 || static_cast<std::uint32_t>(row) > count) return;
  RemovalRule(static_cast<std::uint16_t>(row));
}

void MainWindow::OKButtonClick() { close(); }

bool MainWindow::FormCloseQuery() {
  try {
    return CloseRule();
  } catch (const std::exception& failure) {
    ShowErrorReport(std::string(outputFileName) + ": " + failure.what());
    return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace corvale
