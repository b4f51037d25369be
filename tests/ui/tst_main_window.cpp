// The main window on builder ROMs: its layout, the list and status bar after each
// command, the keys, and the close rule.
#include <QAction>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>

#include "databases/extract.h"
#include "lifecycle/session.h"
#include "modal_hand.h"
#include "rom/chunks.h"
#include "support/database_file_builder.h"
#include "ui/form_look.h"
#include "ui/qt_dialogs.h"
#include "ui_test_main.h"
#include "window_fixture.h"

using namespace corvale;
using namespace corvale::testing;

namespace {

// Four databases, one of each size that the size column must round.
RomPlan SizesRom() {
  RomPlan plan;
  plan.storeName = "Sizes Store";
  plan.romSize = 2064384;
  plan.freeBytes = 234566;
  plan.databases = {DatabaseOfSize("Half", "aaaa", 512), DatabaseOfSize("OneAndHalf", "bbbb", 1536),
                    DatabaseOfSize("TwoAndHalf", "cccc", 2560),
                    DatabaseOfSize("Mega", "dddd", 1048576)};
  plan.databases[3].resource = true;
  return plan;
}

// Four plain databases, named after their directory position.
RomPlan FourDatabases() {
  RomPlan plan;
  plan.databases = {Database("One", "DATA", "aaaa"), Database("Two", "DATA", "bbbb"),
                    Database("Three", "DATA", "cccc"), Database("Four", "DATA", "dddd")};
  return plan;
}

QStringList Names(const MainWindow& window) {
  QStringList names;
  for (const QString& row : GridRows(window)) names << row.section('|', 0, 0);
  return names;
}

// A record database file in the folder, of one record; returns its path.
QString DatabaseFileIn(const ScratchFolder& folder, const std::string& fileName,
                       const std::string& name, const std::string& creator) {
  DatabaseFile db;
  db.name = name;
  db.creator = creator;
  db.records = {Pattern(30)};
  return QString::fromStdString(WriteIn(folder, fileName, db.Build()));
}

// Drags the files over the window and drops them, as a file manager does; true when
// the window took the drag.
bool Drop(MainWindow& window, const QStringList& paths) {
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

QAction* Action(const MainWindow& window, const char* name) { return Child<QAction>(window, name); }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  InstalledQtDialogs dialogs_;

 private slots:
  void init() { dialogs_.Fresh(); }

  // What a person sees before the start-up has run.
  void layoutAsDesigned() {
    ResetSession();
    MainWindow window({});
    window.show();  // lays the window out; the start-up waits for the event loop
    QCOMPARE(window.windowTitle(), "Corvale");
    QCOMPARE(window.size(), QSize(409, 249));
    // It opens at its design size and may grow from there, not shrink.
    QCOMPARE(window.minimumSize(), QSize(409, 249));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(window.frameGeometry().center().x() - screen.center().x()) <= 2);
    QVERIFY(qAbs(window.frameGeometry().center().y() - screen.center().y()) <= 2);
    QCOMPARE(QFontInfo(window.font()).pixelSize(), 11);

    const QLabel* title = Child<QLabel>(window, "titleLabel");
    QCOMPARE(title->text(), "Corvale");
    QCOMPARE(title->geometry(), QRect(272, 8, 129, 20));
    QCOMPARE(QFontInfo(title->font()).pixelSize(), 16);
    QVERIFY(title->font().bold());
    QVERIFY(title->alignment() & Qt::AlignHCenter);

    QTableWidget* grid = Table(window);
    QCOMPARE(grid->geometry(), QRect(8, 13, 257, 212));
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(grid->columnWidth(0), 150);
    QCOMPARE(grid->columnWidth(1), 56);
    QCOMPARE(grid->columnWidth(2), 64);
    QCOMPARE(grid->horizontalHeader()->height(), 16);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 16);
    QVERIFY(!grid->verticalHeader()->isVisibleTo(&window));
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), "Database");
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), "Size");
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), "Type");
    QCOMPARE(grid->rowCount(), 1);  // the one empty row, not highlighted
    QVERIFY(grid->item(0, 0) == nullptr);
    QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(QFontInfo(grid->font()).pixelSize(), 11);
    QVERIFY(QFontInfo(grid->font()).fixedPitch());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!grid->showGrid());
    QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!grid->horizontalHeader()->sectionsMovable());

    const struct {
      const char* name;
      const char* caption;
      int top;
    } buttons[] = {{"aboutButton", "A&bout", 40},
                   {"infoButton", "Inf&o", 80},
                   {"addButton", "&Add", 120},
                   {"removeButton", "&Remove", 160},
                   {"okButton", "OK", 200}};
    QCOMPARE(window.focusWidget(), grid);  // the grid has the focus at first
    QWidget* previous = grid;
    for (const auto& expected : buttons) {
      auto* button = Child<QPushButton>(window, expected.name);
      QCOMPARE(button->text(), expected.caption);
      QCOMPARE(button->geometry(), QRect(272, expected.top, 129, 25));
      // Tab order: the next widget that Tab reaches.
      QWidget* next = previous->nextInFocusChain();
      while ((next->focusPolicy() & Qt::TabFocus) == 0) next = next->nextInFocusChain();
      QCOMPARE(next, button);
      previous = button;
    }

    const auto* status = Child<QStatusBar>(window, "statusBar");
    QCOMPARE(status->geometry(), QRect(0, 230, 409, 19));
    QVERIFY(!status->isSizeGripEnabled());
    const char* panels[3] = {"storeNamePanel", "databaseCountPanel", "freeSpacePanel"};
    const int lefts[3] = {0, 135, 272};
    const int widths[3] = {135, 137, 135};
    for (int panel = 0; panel < 3; ++panel) {
      const auto* label = Child<QLabel>(*status, panels[panel]);
      QCOMPARE(label->geometry(), QRect(lefts[panel], 0, widths[panel], 19));
      QCOMPARE(label->alignment(), Qt::AlignCenter);
      QVERIFY(label->text().isEmpty());
    }
    const auto* timer = Child<QTimer>(window, "startUpTimer");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1);
  }

  void listAndPanelsAfterStartUp() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(SizesRom(), folder)});
    QVERIFY(StartedUp(*window));
    QCOMPARE(GridRows(*window), (QStringList{"Half|   0KB|PDB", "OneAndHalf|   2KB|PDB",
                                             "TwoAndHalf|   2KB|PDB", "Mega|1024KB|PRC"}));
    QCOMPARE(PanelTexts(*window),
             (QStringList{"Sizes Store", "4 databases", "234,566 bytes free"}));
    QCOMPARE(window->CurrentRow(), 1);
  }

  void oneDatabaseAndMillionsFree() {
    RomPlan plan;
    plan.romSize = 2064384;
    plan.freeBytes = 1234566;
    plan.databases = {Database("Only", "DATA", "only")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    QCOMPARE(PanelTexts(*window).mid(1), (QStringList{"1 databases", "1,234,566 bytes free"}));
  }

  // Without a usable first argument the ROM is chosen in the file dialog (a name that
  // names nothing is said first); the Add command's dialog afterwards still starts empty
  // with the database filter.
  void startUpAsksForTheRom_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("no argument") << QStringList{} << QStringList{};
    QTest::newRow("a folder") << QStringList{"."} << QStringList{};
    QTest::newRow("no such file") << QStringList{"no-such.rom"}
                                  << QStringList{"Corvale: Can't find no-such.rom! [OK]"};
  }
  void startUpAsksForTheRom() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, told);
    ScratchFolder folder;
    const std::string rom = WriteRom(FourDatabases(), folder, "chosen.rom");
    std::vector<std::string> list;
    for (const QString& argument : arguments) list.push_back(argument.toStdString());
    QStringList steps{"file:" + QString::fromStdString(rom), "cancel"};
    if (!told.isEmpty()) steps.prepend("ok");
    ModalHand hand(steps);
    auto window = ShowWindow(list);
    QVERIFY(StartedUp(*window));
    QCOMPARE(RomPath(), rom);
    QCOMPARE(GridRows(*window).size(), 4);
    window->addDatabase();
    const QStringList dialogs = {"open: Palm OS ROM Files (*.rom) .rom name=",
                                 "open: Palm OS Files (*.prc, *.pdb) .prc name="};
    QCOMPARE(hand.seen, told + dialogs);
    QVERIFY(hand.unexpected.isEmpty());
  }

  // A start-up that cannot go on tells why, asks the program to end with exit code 1,
  // and the window then closes without the close rule; this test process goes on.
  void startUpStopsTheRun_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("refused ROM")
        << QStringList{"ok"}
        << QStringList{"Corvale: File is corrupted or not a valid ROM image! [OK]"};
    QTest::newRow("choice cancelled")
        << QStringList{"cancel"} << QStringList{"open: Palm OS ROM Files (*.rom) .rom name="};
  }
  void startUpStopsTheRun() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    ScratchFolder folder;
    const std::string bad = folder.File("bad.rom").string();
    WriteFile(bad, Pattern(40000, 3));
    ModalHand hand(steps);
    auto window = ShowWindow(steps.front() == "ok" ? std::vector<std::string>{bad}
                                                   : std::vector<std::string>{});
    QSignalSpy stopped(window.get(), &MainWindow::runStopped);
    QVERIFY(QTest::qWaitFor([&] { return window->Stopped(); }, 10000));
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.front().front().toInt(), 1);
    QCOMPARE(hand.seen, told);
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(!window->RomOpened());
    QVERIFY(window->close());
    QCOMPARE(hand.seen, told);
    QVERIFY(!std::filesystem::exists(folder.File("Corvale.ROM")));
  }

  void importListsTheDatabase_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("freeSpace");
    // 2 records of 100 and 51 bytes: header chunk 8+78+16+2, entry 4, chunks 108 and 60.
    QTest::newRow("built record file")
        << "Middle.pdb" << QStringList{"One", "Two", "Middle", "Three", "Four"} << "276";
    QTest::newRow("real resource file")
        << CORVALE_SHARED_TESTDATA "/BlueBlocks.prc" << QStringList{} << "";
  }
  void importListsTheDatabase() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QString, freeSpace);
    ScratchFolder folder;
    QString path = file;
    if (file == "Middle.pdb") {
      DatabaseFile db;
      db.name = "Middle";
      db.creator = "bbbc";  // sorts between the second and third database
      db.gap = true;
      db.records = {Pattern(100), Pattern(51)};
      path = QString::fromStdString(folder.File("Middle.pdb").string());
      WriteFile(path.toStdString(), db.Build());
    } else if (!std::filesystem::exists(path.toStdString())) {
      QSKIP("the shared test data folder is absent");
    }
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    const std::uint32_t freeBefore = FreeBytes();
    ModalHand hand({"file:" + path});
    window->addDatabase();
    QCOMPARE(hand.seen.size(), 1);
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(Modified());
    QCOMPARE(PanelTexts(*window)[1], "5 databases");
    QCOMPARE(PanelTexts(*window)[2], NumberText(FreeBytes()) + " bytes free");
    if (!names.isEmpty()) {
      QCOMPARE(Names(*window), names);
      QCOMPARE(GridRows(*window)[2], "Middle|   0KB|PDB");
      QCOMPARE(QString::number(freeBefore - FreeBytes()), freeSpace);
    } else {
      QCOMPARE(GridRows(*window).size(), 5);
      QVERIFY(GridRows(*window).filter("|PRC").size() == 1);
    }
    QVERIFY_OPEN_HEAP_OK();
  }

  // A refused import shows its message and leaves the image, the flag and the list.
  void refusedImportChangesNothing_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database") << "Short.pdb"
                                    << "Corvale: Error reading Short.pdb! [OK]";
    QTest::newRow("duplicate") << "Again.pdb"
                               << "Corvale: Database already exists! [OK]";
    QTest::newRow("too large") << "Large.pdb"
                               << "Corvale: Not enough free space to import Large.pdb! [OK]";
  }
  void refusedImportChangesNothing() {
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    ScratchFolder folder;
    RomPlan plan = FourDatabases();
    plan.romSize = 2064384;
    plan.freeBytes = 400;
    DatabaseFile db;
    if (fileName == "Again.pdb") {
      db.name = "Two";
      db.creator = "bbbb";
    }
    db.records = {Pattern(fileName == "Large.pdb" ? 300 : 10)};
    const std::string path = folder.File(fileName.toStdString()).string();
    WriteFile(path, fileName == "Short.pdb" ? Bytes{1, 2, 3} : db.Build());
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    const HeapModel before = DecodeOpenImage();
    const QStringList rows = GridRows(*window);
    const QStringList panels = PanelTexts(*window);
    ModalHand hand({"file:" + QString::fromStdString(path), "ok"});
    window->addDatabase();
    QCOMPARE(hand.seen.mid(1), QStringList{message});
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(!Modified());
    QVERIFY(DecodeOpenImage() == before);
    QCOMPARE(GridRows(*window), rows);
    QCOMPARE(PanelTexts(*window), panels);
  }

  void cancelledAddChangesNothing() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    const HeapModel before = DecodeOpenImage();
    ModalHand hand({"cancel"});
    window->addDatabase();
    QCOMPARE(hand.seen.size(), 1);
    QVERIFY(!Modified());
    QVERIFY(DecodeOpenImage() == before);
  }

  // The current row stays where it is unless the list has become shorter than it.
  void removalKeepsTheCurrentRow() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(4);
    window->removeSelected();
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three"}));
    QCOMPARE(window->CurrentRow(), 3);
    QCOMPARE(PanelTexts(*window)[1], "3 databases");
    window->SetCurrentRow(2);
    window->removeSelected();
    QCOMPARE(Names(*window), (QStringList{"One", "Three"}));
    QCOMPARE(window->CurrentRow(), 2);
    QVERIFY_OPEN_HEAP_OK();
  }

  // The question names the overlay exactly as the list shows it, also when its bytes
  // happen to read as UTF-8.
  void overlayQuestionNamesTheOverlayAsListed() {
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"),
                      Database("Pr\xC3\xA9"
                               "fs_frFR",
                               "ovly", "pref"),
                      Database("Pr\xC3\xA9"
                               "fs",
                               "panl", "pref")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    const QString listed = Names(*window)[1];
    window->SetCurrentRow(3);
    ModalHand hand({"no"});
    window->removeSelected();
    QCOMPARE(hand.seen, QStringList{"Warning: Remove also " + listed + "? [Yes No Cancel]"});
  }

  // The store keeps a database: with a database and its overlay the last two, only the
  // database goes, and nothing is asked.
  void overlayOfTheLastDatabaseStays() {
    RomPlan plan;
    plan.databases = {Database("Prefs_enUS", "ovly", "pref"), Database("Prefs", "panl", "pref")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    ModalHand hand;
    window->removeSelected();
    QCOMPARE(hand.seen, QStringList{});
    QCOMPARE(Names(*window), QStringList{"Prefs_enUS"});
    QVERIFY_OPEN_HEAP_OK();
  }

  // An overlay above the highlighted row: removing it too moves the highlight up with
  // the database it was on.
  void overlayQuestion_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("highlighted");
    const QStringList all{"Alpha", "Prefs_enUS", "Prefs", "Zulu"};
    QTest::newRow("yes: both go") << "yes" << QStringList{"Alpha", "Zulu"} << 2 << "Zulu";
    QTest::newRow("no: only the database")
        << "no" << QStringList{"Alpha", "Prefs_enUS", "Zulu"} << 3 << "Zulu";
    QTest::newRow("cancel: nothing") << "cancel" << all << 3 << "Prefs";
    QTest::newRow("close box: nothing") << "close" << all << 3 << "Prefs";
  }
  void overlayQuestion() {
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QFETCH(int, row);
    QFETCH(QString, highlighted);
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"), Database("Prefs_enUS", "ovly", "pref"),
                      Database("Prefs", "panl", "pref"), Database("Zulu", "zulu", "zulu")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage();
    window->SetCurrentRow(3);
    ModalHand hand({answer});
    // The question comes before anything changes: the list still shows every database.
    QStringList namesAsked;
    hand.onLine = [&](const char*, const QString&) { namesAsked = Names(*window); };
    window->removeSelected();
    QCOMPARE(hand.seen, QStringList{"Warning: Remove also Prefs_enUS? [Yes No Cancel]"});
    QCOMPARE(namesAsked, (QStringList{"Alpha", "Prefs_enUS", "Prefs", "Zulu"}));
    QCOMPARE(Names(*window), names);
    QCOMPARE(window->CurrentRow(), row);
    QCOMPARE(CurrentName(*window), highlighted);
    QVERIFY_OPEN_HEAP_OK();
    const bool nothing = names.size() == 4;
    QCOMPARE(Modified(), !nothing);
    QCOMPARE(window->isWindowModified(), !nothing);
    if (nothing) QVERIFY(DecodeOpenImage() == opened);
    // Whatever went, one undo brings it back.
    window->undo();
    QVERIFY(DecodeOpenImage() == opened);
    QCOMPARE(Names(*window).size(), 4);
  }

  // The highlight rule on its own: rows from 1, positions as listed before the removal.
  void highlightAfterRemoval_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("countBefore");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<int>("expected");
    // Four databases; the one at 4 goes, then its overlay at 1.
    QTest::newRow("below the overlay") << 3 << 4 << QList<int>{4, 1} << 2;
    QTest::newRow("on the overlay") << 1 << 4 << QList<int>{4, 1} << 1;
    QTest::newRow("on the removed last row") << 4 << 4 << QList<int>{4, 1} << 2;
    QTest::newRow("overlay below the row") << 2 << 4 << QList<int>{2, 4} << 2;
    QTest::newRow("no overlay, last row") << 4 << 4 << QList<int>{4} << 3;
    QTest::newRow("no overlay, middle row") << 2 << 4 << QList<int>{2} << 2;
    QTest::newRow("refused") << 3 << 4 << QList<int>{} << 3;
  }
  void highlightAfterRemoval() {
    QFETCH(int, row);
    QFETCH(int, countBefore);
    QFETCH(QList<int>, removed);
    QFETCH(int, expected);
    RemovalResult removal;
    removal.outcome = removed.isEmpty() ? RemovalOutcome::Refused : RemovalOutcome::Removed;
    for (const int position : removed) {
      removal.removed.push_back({static_cast<std::uint32_t>(position), "", 0});
    }
    QCOMPARE(RowAfterRemoval(row, static_cast<std::uint32_t>(countBefore), removal), expected);
  }

  void removalRefusalAndEmptyStore_data() {
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("system database")
        << false << QStringList{"Corvale: You can't delete this system resource! [OK]"};
    QTest::newRow("no database at all") << true << QStringList{};
  }
  void removalRefusalAndEmptyStore() {
    QFETCH(bool, empty);
    QFETCH(QStringList, seen);
    RomPlan plan;
    if (!empty)
      plan.databases = {Database("System", "rsrc", "psys"), Database("Other", "DATA", "othr")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    QCOMPARE(Table(*window)->rowCount(), empty ? 0 : 2);
    const HeapModel before = DecodeOpenImage();
    ModalHand hand(seen.isEmpty() ? QStringList{} : QStringList{"ok"});
    Table(*window)->setFocus();
    // Each refusal's message box is answered before the command returns.
    QTest::keyClick(Table(*window), Qt::Key_Delete);
    window->removeSelected();
    QCOMPARE(hand.seen, empty ? seen : seen + seen);
    QVERIFY(!Modified());
    QVERIFY(DecodeOpenImage() == before);
    if (empty) QCOMPARE(PanelTexts(*window)[1], "0 databases");
  }

  // Insert and Delete in the grid act whatever the modifiers; not while a button has
  // the focus.
  void gridKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("onGrid");
    QTest::addColumn<QString>("effect");
    const int none = Qt::NoModifier;
    QTest::newRow("Insert") << int{Qt::Key_Insert} << none << true << "add";
    QTest::newRow("Shift+Insert") << int{Qt::Key_Insert} << int{Qt::ShiftModifier} << true << "add";
    QTest::newRow("Ctrl+Insert") << int{Qt::Key_Insert} << int{Qt::ControlModifier} << true
                                 << "add";
    QTest::newRow("Alt+Insert") << int{Qt::Key_Insert} << int{Qt::AltModifier} << true << "add";
    QTest::newRow("Delete") << int{Qt::Key_Delete} << none << true << "remove";
    QTest::newRow("Shift+Delete") << int{Qt::Key_Delete} << int{Qt::ShiftModifier} << true
                                  << "remove";
    QTest::newRow("Ctrl+Delete") << int{Qt::Key_Delete} << int{Qt::ControlModifier} << true
                                 << "remove";
    QTest::newRow("keypad Delete")
        << int{Qt::Key_Delete} << int{Qt::KeypadModifier} << true << "remove";
    QTest::newRow("Insert on a button") << int{Qt::Key_Insert} << none << false << "nothing";
    QTest::newRow("Delete on a button") << int{Qt::Key_Delete} << none << false << "nothing";
    QTest::newRow("another key") << int{Qt::Key_Space} << none << true << "nothing";
  }
  void gridKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, onGrid);
    QFETCH(QString, effect);
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    ModalHand hand(effect == "add" ? QStringList{"cancel"} : QStringList{});
    QWidget* target =
        onGrid ? static_cast<QWidget*>(Table(*window)) : Child<QPushButton>(*window, "addButton");
    target->setFocus();
    // The key acts before keyClick returns: the file dialog it opens has been answered.
    QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(hand.seen, effect == "add"
                            ? QStringList{"open: Palm OS Files (*.prc, *.pdb) .prc name="}
                            : QStringList{});
    QCOMPARE(GridRows(*window).size(), effect == "remove" ? 3 : 4);
  }

  // Alt with the underlined letter presses the button; Esc presses OK.
  void accelerators_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("open");
    const int alt = Qt::AltModifier;
    QTest::newRow("Alt+B") << int{Qt::Key_B} << alt << "ok"
                           << "dialog: About" << 4 << true;
    QTest::newRow("Alt+O") << int{Qt::Key_O} << alt << "ok"
                           << "dialog: Info" << 4 << true;
    QTest::newRow("Alt+A") << int{Qt::Key_A} << alt << "cancel"
                           << "open: Palm OS Files (*.prc, *.pdb) .prc name=" << 4 << true;
    QTest::newRow("Alt+R") << int{Qt::Key_R} << alt << ""
                           << "" << 3 << true;
    QTest::newRow("Esc") << int{Qt::Key_Escape} << int{Qt::NoModifier} << ""
                         << "" << 4 << false;
  }
  void accelerators() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, step);
    QFETCH(QString, seen);
    QFETCH(int, rows);
    QFETCH(bool, open);
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    ModalHand hand(step.isEmpty() ? QStringList{} : QStringList{step});
    QTest::keyClick(Table(*window), static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // An accelerator presses its button with the toolkit's short click animation.
    QTRY_COMPARE(hand.seen, seen.isEmpty() ? QStringList{} : QStringList{seen});
    QTRY_COMPARE(GridRows(*window).size(), rows);
    QTRY_COMPARE(window->isVisible(), open);
    QVERIFY(hand.unexpected.isEmpty());
  }

  // Dropped files go in one after another as Add imports them: a refused file shows its
  // message and the next is still tried; a ROM image is refused. Each import is its own
  // step to undo.
  void dropImportsEachFile() {
    ScratchFolder folder;
    const QString first = DatabaseFileIn(folder, "First.pdb", "First", "frst");
    const QString again = DatabaseFileIn(folder, "Again.pdb", "Two", "bbbb");
    const QString rom = QString::fromStdString(WriteRom(FourDatabases(), folder, "other.rom"));
    const QString second = DatabaseFileIn(folder, "Second.pdb", "Second", "scnd");
    const QString absent = QString::fromStdString(folder.File("Absent.pdb").string());
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage();
    ModalHand hand({"ok", "ok", "ok"});
    QVERIFY(Drop(*window, {first, again, rom, second, absent}));
    QTRY_COMPARE(hand.seen,
                 (QStringList{"Corvale: Database already exists! [OK]",
                              "Corvale: Can't import other.rom: it is a ROM image, and Corvale "
                              "edits one ROM per run! [OK]",
                              "Corvale: Error reading Absent.pdb! [OK]"}));
    QVERIFY(hand.unexpected.isEmpty());
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "First", "Second"}));
    QCOMPARE(PanelTexts(*window)[1], "6 databases");
    QVERIFY_OPEN_HEAP_OK();
    QVERIFY(window->isWindowModified());

    window->undo();
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "First"}));
    QVERIFY_OPEN_HEAP_OK();
    window->undo();
    QVERIFY(DecodeOpenImage() == opened);
    QVERIFY(!Modified());
    QVERIFY(!window->isWindowModified());
    QVERIFY(!Action(*window, "undoAction")->isEnabled());
  }

  // Before the ROM is open, and for anything that is no local file, the window takes no
  // drop.
  void dropRefusedBeforeStartUpAndForNonFiles() {
    ScratchFolder folder;
    const QString file = DatabaseFileIn(folder, "First.pdb", "First", "frst");
    {
      ResetSession();
      MainWindow early({});  // gone before its start-up would run
      QVERIFY(!Drop(early, {file}));
    }
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    QMimeData text;
    text.setText("First.pdb");
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QVERIFY(!enter.isAccepted());
  }

  // The Add dialog takes several files and imports them in the order chosen.
  void addTakesSeveralFilesInOrder() {
    ScratchFolder folder;
    // Same type and creator order as their names, reversed: the list shows the
    // directory order, so the order of import shows in the undo steps.
    const QString zulu = DatabaseFileIn(folder, "Zulu.pdb", "Zulu", "zzzz");
    const QString alpha = DatabaseFileIn(folder, "Alpha.pdb", "Alpha", "zzzy");
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    ModalHand hand({"files:" + zulu + "|" + alpha});
    window->addDatabase();
    QCOMPARE(hand.seen, QStringList{"open: Palm OS Files (*.prc, *.pdb) .prc name="});
    QVERIFY(hand.unexpected.isEmpty());
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "Alpha", "Zulu"}));
    window->undo();  // the last one imported goes first
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "Zulu"}));
    QVERIFY_OPEN_HEAP_OK();
  }

  // A database with overlays in several languages: one question names them all, Yes
  // takes them all, and the highlight stays on the database that followed.
  void everyOverlayOfTheDatabaseGoesWithIt() {
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"), Database("Mail_deDE", "ovly", "mail"),
                      Database("Mail_enUS", "ovly", "mail"), Database("Mail", "appl", "mail"),
                      Database("Zulu", "zulu", "zulu")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(4);
    ModalHand hand({"yes"});
    window->removeSelected();
    QCOMPARE(hand.seen,
             QStringList{"Warning: Remove also Mail_deDE and Mail_enUS? [Yes No Cancel]"});
    QCOMPARE(Names(*window), (QStringList{"Alpha", "Zulu"}));
    QCOMPARE(CurrentName(*window), "Zulu");
    QVERIFY_OPEN_HEAP_OK();
  }

  // Extract... (Ctrl+E, and in the list's context menu) saves the highlighted database
  // where the person says, the dialog offering the database's name; the image stays as
  // it was, and a cancelled dialog writes nothing.
  void extractSavesTheHighlightedDatabase() {
    ScratchFolder folder;
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"),
                      Database("Pr\xE9"
                               "fs",
                               "panl", "pref"),
                      Database("Zulu", "zulu", "zulu")};
    plan.databases[1].resource = true;
    plan.databases[1].records = {Resource("tSTR", 1000, Pattern(21))};
    plan.databases[1].appInfo = Pattern(9);
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    QAction* extract = Action(*window, "extractAction");
    QVERIFY(Table(*window)->actions().contains(extract));
    QCOMPARE(extract->shortcut(), QKeySequence("Ctrl+E"));
    QVERIFY(extract->isEnabled());
    const Bytes image(RomImage().begin(), RomImage().end());

    window->SetCurrentRow(2);
    // The key is a shortcut of the window in front.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const std::string path = folder.File("copy.prc").string();
    {
      ModalHand hand({"file:" + QString::fromStdString(path)});
      QTest::keyClick(Table(*window), Qt::Key_E, Qt::ControlModifier);
      QCOMPARE(hand.seen.size(), 1);
      QVERIFY2(hand.seen[0].endsWith(".prc name=Pr\u00E9fs.prc"), qPrintable(hand.seen[0]));
      QVERIFY(hand.unexpected.isEmpty());
    }
    QCOMPARE(ReadFile(path), DatabaseFileBytes(2));
    QVERIFY(Bytes(RomImage().begin(), RomImage().end()) == image);
    QVERIFY(!Modified());

    window->SetCurrentRow(1);
    {
      ModalHand hand({"cancel"});
      extract->trigger();
      QCOMPARE(hand.seen.size(), 1);
      QVERIFY2(hand.seen[0].endsWith(".pdb name=Alpha.pdb"), qPrintable(hand.seen[0]));
    }
    QVERIFY(!std::filesystem::exists(folder.File("Alpha.pdb")));
  }

  // Undo and redo walk every import and removal of the run, the heap sound at each step
  // and each state exactly as it was; a new edit after an undo drops what could be
  // redone. Keys, the context menu and the buttons' commands all reach them.
  void undoAndRedoWalkTheEdits() {
    ScratchFolder folder;
    const QString middle = DatabaseFileIn(folder, "Middle.pdb", "Middle", "bbbc");
    const QString late = DatabaseFileIn(folder, "Late.pdb", "Late", "late");
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"), Database("Prefs_enUS", "ovly", "pref"),
                      Database("Prefs", "panl", "pref"), Database("Zulu", "zulu", "zulu")};
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    QAction* undo = Action(*window, "undoAction");
    QAction* redo = Action(*window, "redoAction");
    QVERIFY(Table(*window)->actions().contains(undo));
    QVERIFY(Table(*window)->actions().contains(redo));
    QCOMPARE(Table(*window)->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(undo->shortcut(), QKeySequence("Ctrl+Z"));
    QCOMPARE(redo->shortcut(), QKeySequence("Ctrl+Shift+Z"));

    std::vector<HeapModel> states{DecodeOpenImage()};
    std::vector<QStringList> lists{Names(*window)};
    const auto remember = [&] {
      states.push_back(DecodeOpenImage());
      lists.push_back(Names(*window));
    };
    ModalHand hand({"file:" + middle, "yes", "file:" + late});
    window->addDatabase();
    remember();
    window->SetCurrentRow(4);  // Prefs, with its overlay
    window->removeSelected();  // Yes: both go, one step
    remember();
    window->SetCurrentRow(1);
    window->removeSelected();
    remember();
    QCOMPARE(lists.back(), (QStringList{"Middle", "Zulu"}));

    // Back to the image as opened: Ctrl+Z, the context menu's Undo, the slot. The keys
    // are shortcuts of the window in front.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    for (int step = 3; step > 0; --step) {
      if (step == 3) QTest::keyClick(Table(*window), Qt::Key_Z, Qt::ControlModifier);
      if (step == 2) undo->trigger();
      if (step == 1) window->undo();
      QVERIFY_OPEN_HEAP_OK();
      QVERIFY(DecodeOpenImage() == states[step - 1]);
      QCOMPARE(Names(*window), lists[step - 1]);
      QCOMPARE(Modified(), step - 1 > 0);
      QCOMPARE(window->isWindowModified(), step - 1 > 0);
    }
    QVERIFY(!undo->isEnabled());
    window->undo();  // nothing left: nothing happens
    QVERIFY(DecodeOpenImage() == states[0]);

    // And forward again.
    for (int step = 1; step <= 3; ++step) {
      if (step == 1)
        QTest::keyClick(Table(*window), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      if (step == 2) redo->trigger();
      if (step == 3) window->redo();
      QVERIFY_OPEN_HEAP_OK();
      QVERIFY(DecodeOpenImage() == states[step]);
      QCOMPARE(Names(*window), lists[step]);
      QVERIFY(Modified());
    }
    QVERIFY(!redo->isEnabled());

    // A new edit after two undos: what was undone cannot come back.
    window->undo();
    window->undo();
    window->addDatabase();
    QVERIFY(hand.Done());
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(Names(*window).contains("Late"));
    QCOMPARE(Names(*window).size(), lists[1].size() + 1);
    QVERIFY_OPEN_HEAP_OK();
    QVERIFY(!redo->isEnabled());
    window->undo();
    QVERIFY(DecodeOpenImage() == states[1]);
  }

  // Closing after undoing every edit writes nothing and asks nothing.
  void closeAfterUndoingEverythingWritesNothing() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    window->removeSelected();
    window->removeSelected();
    window->undo();
    window->undo();
    ModalHand hand;
    QVERIFY(window->close());
    QVERIFY(hand.seen.isEmpty());
    QVERIFY(!std::filesystem::exists(folder.File("Corvale.ROM")));
  }

  // The title names the open file and marks a change as the desktop does.
  void titleShowsTheFileAndTheChange() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder, "palmv.rom")});
    QCOMPARE(window->windowTitle(), "Corvale");  // nothing open yet
    QVERIFY(StartedUp(*window));
    QCOMPARE(window->windowTitle(), "palmv.rom[*] - Corvale");
    QVERIFY(!window->isWindowModified());
    window->removeSelected();
    QVERIFY(window->isWindowModified());
    window->undo();
    QVERIFY(!window->isWindowModified());
    window->redo();
    QVERIFY(window->isWindowModified());
  }

  // A "[*]" in the file name is shown as it stands, not taken for the marker.
  void titleKeepsAMarkerInTheFileName() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder, "odd[*].rom")});
    QVERIFY(StartedUp(*window));
    window->removeSelected();
    QVERIFY(window->isWindowModified());
    // The title bar's text, as the window system gets it.
    QCOMPARE(window->windowHandle()->title(), "odd[*].rom* - Corvale");
  }

  // The list grows with the window, the title and the buttons keep to the right, the
  // status bar to the bottom; back at the design size everything is where it was.
  void resizing() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    const auto geometries = [&] {
      QList<QRect> all;
      for (const char* name :
           {"titleLabel", "databaseTable", "aboutButton", "okButton", "statusBar", "storeNamePanel",
            "databaseCountPanel", "freeSpacePanel"})
        all << Child<QWidget>(*window, name)->geometry();
      all << QRect(0, 0, Table(*window)->columnWidth(0), 0);
      return all;
    };
    const QList<QRect> design = geometries();
    window->resize(709, 449);
    QTRY_COMPARE(Table(*window)->geometry(), QRect(8, 13, 557, 412));
    QCOMPARE(Child<QLabel>(*window, "titleLabel")->geometry(), QRect(572, 8, 129, 20));
    QCOMPARE(Child<QPushButton>(*window, "aboutButton")->geometry(), QRect(572, 40, 129, 25));
    QCOMPARE(Child<QPushButton>(*window, "okButton")->geometry(), QRect(572, 200, 129, 25));
    QCOMPARE(Child<QStatusBar>(*window, "statusBar")->geometry(), QRect(0, 430, 709, 19));
    QCOMPARE(Child<QLabel>(*window, "freeSpacePanel")->geometry(), QRect(572, 0, 135, 19));
    // The name column has grown until the three columns fit.
    QVERIFY(Table(*window)->columnWidth(0) > 150);
    QCOMPARE(Table(*window)->columnWidth(0) + 56 + 64,
             557 - 2 * Table(*window)->frameWidth() -
                 Table(*window)->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    window->resize(100, 100);  // no smaller than designed
    QCOMPARE(window->size(), QSize(409, 249));
    QTRY_COMPARE(geometries(), design);
  }

  // Home and End go to the first and the last row; nothing scrolls the list sideways.
  void homeAndEndStayInTheFirstColumn() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(SizesRom(), folder)});
    QVERIFY(StartedUp(*window));
    QTableWidget* table = Table(*window);
    table->setFocus();
    const struct {
      Qt::Key key = Qt::Key_unknown;
      Qt::KeyboardModifiers modifiers;
      int row = 0;
    } keys[] = {{Qt::Key_End, Qt::NoModifier, 3},      {Qt::Key_Home, Qt::NoModifier, 0},
                {Qt::Key_End, Qt::ControlModifier, 3}, {Qt::Key_Home, Qt::ControlModifier, 0},
                {Qt::Key_Right, Qt::NoModifier, 0},    {Qt::Key_End, Qt::ShiftModifier, 3}};
    for (const auto& [key, modifiers, row] : keys) {
      QTest::keyClick(table, key, modifiers);
      QCOMPARE(table->currentRow(), row);
      QCOMPARE(table->currentColumn(), 0);
      QCOMPARE(table->horizontalScrollBar()->value(), 0);
    }
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 2)).center());
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
  }

  // Closing without a change writes and asks nothing, however the window is closed.
  void closeWithoutChange_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("close box") << "close";
  }
  void closeWithoutChange() {
    QFETCH(QString, how);
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    ModalHand hand;
    if (how == "ok") {
      Child<QPushButton>(*window, "okButton")->click();
    } else {
      window->close();
    }
    QVERIFY(!window->isVisible());
    QVERIFY(hand.seen.isEmpty());
    QVERIFY(!std::filesystem::exists(folder.File("Corvale.ROM")));
  }

  // After an edit: written without a question when there is no output file yet; with
  // one, Yes replaces it, No closes without writing, Cancel keeps the window open.
  // Palm OS 4 ROMs in the window: a 2 MB one as on the Palm IIIc and a 4 MB one with the
  // m515's 64 KB small ROM in front open, list, take an import and a removal, are written
  // at close and open again, the heap sound at every step.
  void palmOs4Roms_data() {
    QTest::addColumn<bool>("m515");
    QTest::addColumn<quint32>("openedSize");
    QTest::newRow("Palm IIIc, 2 MB") << false << quint32{2097152};
    QTest::newRow("m515, 4 MB with a 64 KB small ROM") << true << quint32{4128768};
  }
  void palmOs4Roms() {
    QFETCH(bool, m515);
    QFETCH(quint32, openedSize);
    ScratchFolder folder;
    RomPlan plan = FourDatabases();
    plan.headerVersion = 5;
    plan.romSize = 2097152;
    plan.freeBytes = 8000;
    if (m515) {
      plan.romBase = 0x10C1'0000;
      plan.leadingBlock = true;
      plan.leadingBlockLength = 65536;
      plan.romSize = 3801088;
    }
    const QString added = DatabaseFileIn(folder, "Added.pdb", "Added", "zzzz");
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    QCOMPARE(RomSize(), openedSize);
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four"}));
    QVERIFY(Drop(*window, {added}));
    QTRY_COMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "Added"}));
    window->SetCurrentRow(2);
    window->removeSelected();
    QCOMPARE(Names(*window), (QStringList{"One", "Three", "Four", "Added"}));
    QVERIFY_OPEN_HEAP_OK();
    QVERIFY(window->close());
    const Bytes file = ReadFile(folder.File("Corvale.ROM"));
    QVERIFY(VerifyFile(file).empty());
    window.reset();

    auto reopened = ShowWindow({folder.File("Corvale.ROM").string()});
    QVERIFY(StartedUp(*reopened));
    QCOMPARE(RomSize(), openedSize);
    QCOMPARE(Names(*reopened), (QStringList{"One", "Three", "Four", "Added"}));
    QVERIFY_OPEN_HEAP_OK();
  }

  void closeAfterChange_data() {
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("closed");
    QTest::newRow("no output file yet") << false << "" << true << true;
    QTest::newRow("replace: yes") << true << "yes" << true << true;
    QTest::newRow("replace: no") << true << "no" << false << true;
    QTest::newRow("replace: cancel") << true << "cancel" << false << false;
    QTest::newRow("replace: close box") << true << "close" << false << false;
  }
  void closeAfterChange() {
    QFETCH(bool, outputExists);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    QFETCH(bool, closed);
    ScratchFolder folder;
    const auto output = folder.File("Corvale.ROM");
    const Bytes old = {'o', 'l', 'd'};
    if (outputExists) WriteFile(output, old);
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    window->removeSelected();
    ModalHand hand(answer.isEmpty() ? QStringList{} : QStringList{answer});
    QCOMPARE(window->close(), closed);
    QCOMPARE(hand.seen,
             answer.isEmpty()
                 ? QStringList{}
                 : QStringList{"Warning: Do you want to replace Corvale.ROM? [Yes No Cancel]"});
    QCOMPARE(window->isVisible(), !closed);
    const Bytes file = ReadFile(output);
    if (!written) {
      QCOMPARE(file, outputExists ? old : Bytes{});
      QVERIFY(Modified());
      return;
    }
    QVERIFY(VerifyFile(file).empty());
    const HeapModel saved = DecodeFile(file);
    QCOMPARE(saved.databases.size(), std::size_t{3});
    QCOMPARE(saved.databases[1].name, "Three");
  }
};

CORVALE_UI_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
