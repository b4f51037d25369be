// The main window on builder ROMs: its layout, the list and status bar after each
// command, the keys, and the question about unsaved changes at close.
#include <QAction>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <cstring>
#include <filesystem>

#include "databases/extract.h"
#include "modal_hand.h"
#include "rom/chunks.h"
#include "support/database_file_builder.h"
#include "support/independent_nor_decoder.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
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

QAction* Action(const MainWindow& window, const char* name) { return Child<QAction>(window, name); }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  InstalledQtDialogs dialogs_;

 private slots:
  void init() { dialogs_.Fresh(); }

  // What a person sees before the start-up has run: the menus with the platform's
  // shortcuts, the toolbar, an empty table of every column, and a window that opens
  // large enough for more than 20 rows and may shrink to the size of old.
  void menusToolbarAndTable() {
    MainWindow window({});
    window.show();  // lays the window out; the start-up waits for the event loop
    QCOMPARE(window.windowTitle(), "Corvale");
    QCOMPARE(window.minimumSize(), QSize(409, 249));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(window.frameGeometry().width() <= 1280 && window.frameGeometry().height() <= 800);
    QVERIFY(qAbs(window.frameGeometry().center().x() - screen.center().x()) <= 2);
    QTableView* table = Table(window);
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    QVERIFY2(table->viewport()->height() / rowHeight >= 20,
             qPrintable(QString::number(table->viewport()->height())));

    const struct {
      const char* action;
      const char* menu;
      const char* shortcut;
    } commands[] = {
        {"openAction", "fileMenu", "Ctrl+O"},         {"saveAction", "fileMenu", "Ctrl+S"},
        {"saveAsAction", "fileMenu", "Ctrl+Shift+S"}, {"infoAction", "fileMenu", ""},
        {"quitAction", "fileMenu", "Ctrl+Q"},         {"undoAction", "editMenu", "Ctrl+Z"},
        {"redoAction", "editMenu", "Ctrl+Shift+Z"},   {"addAction", "editMenu", "Ins"},
        {"removeAction", "editMenu", "Del"},          {"extractAction", "editMenu", "Ctrl+E"},
        {"selectAllAction", "editMenu", "Ctrl+A"},    {"findAction", "editMenu", "Ctrl+F"},
        {"column2Action", "columnsMenu", ""},         {"aboutAction", "helpMenu", ""}};
    for (const auto& command : commands) {
      QAction* action = Action(window, command.action);
      QVERIFY2(Child<QMenu>(window, command.menu)->actions().contains(action), command.action);
      QCOMPARE(action->shortcut().toString(), QString::fromLatin1(command.shortcut));
    }
    QVERIFY(Child<QMenu>(window, "fileMenu")
                ->actions()
                .contains(Child<QMenu>(window, "recentMenu")->menuAction()));
    const QList<QAction*> tools = Child<QToolBar>(window, "mainToolBar")->actions();
    for (const char* name : {"openAction", "saveAction", "addAction", "removeAction",
                             "extractAction", "infoAction", "undoAction", "redoAction"})
      QVERIFY2(tools.contains(Action(window, name)), name);
    // Every button's icon fills the toolbar's icon size, where no icon theme has the
    // icon too: a style icon drawn only small stands out among the others.
    const QSize iconSize = Child<QToolBar>(window, "mainToolBar")->iconSize();
    for (const char* name : {"openAction", "saveAction", "addAction", "removeAction",
                             "extractAction", "infoAction", "undoAction", "redoAction"})
      QVERIFY2(Action(window, name)->icon().actualSize(iconSize) == iconSize, name);
    // Nothing to act on before a ROM is open.
    for (const char* name : {"saveAction", "addAction", "removeAction", "extractAction"})
      QVERIFY2(!Action(window, name)->isEnabled(), name);

    QCOMPARE(table->model()->columnCount(), int{DatabaseTableModel::ColumnCount});
    QStringList headers;
    for (int column = 0; column < table->model()->columnCount(); ++column)
      headers << table->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"#", "Name", "Type", "Creator", "Version", "Attributes",
                                   "Records", "Size", "Kind", "Created", "Modified"}));
    QCOMPARE(table->model()->rowCount(), 0);
    QVERIFY(table->isSortingEnabled());
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // At the smallest size the position, name, type and creator still show.
    window.resize(409, 249);
    QTRY_COMPARE(window.size(), QSize(409, 249));
    int shown = 0;
    for (int column = 0; column <= DatabaseTableModel::CreatorColumn; ++column)
      shown += table->columnWidth(column);
    QVERIFY2(shown <= table->viewport()->width() + 2, qPrintable(QString::number(shown)));
    for (const char* panel : {"storeNamePanel", "databaseCountPanel", "freeSpacePanel"})
      QVERIFY(Child<QLabel>(window, panel)->text().isEmpty());
    QVERIFY(Child<QTimer>(window, "startUpTimer")->isActive());
  }

  void listAndPanelsAfterStartUp() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(SizesRom(), folder)});
    QVERIFY(StartedUp(*window));
    QCOMPARE(GridRows(*window),
             (QStringList{"Half|512|PDB", "OneAndHalf|1,536 (1.5 kB)|PDB",
                          "TwoAndHalf|2,560 (2.5 kB)|PDB", "Mega|1,048,578 (1.0 MB)|PRC"}));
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
    QCOMPARE(PanelTexts(*window).mid(1), (QStringList{"1 database", "1,234,566 bytes free"}));
  }

  // Without a usable first argument the ROM is chosen (a name that names nothing is said
  // first); the Add command's choice afterwards still starts empty with the database
  // filter.
  void startUpAsksForTheRom_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("no argument") << QStringList{} << QStringList{};
    QTest::newRow("a folder") << QStringList{"."} << QStringList{};
    QTest::newRow("no such file") << QStringList{"no-such.rom"}
                                  << QStringList{"message: Can't find no-such.rom!"};
  }
  void startUpAsksForTheRom() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, told);
    ScratchFolder folder;
    const std::string rom = WriteRom(FourDatabases(), folder, "chosen.rom");
    std::vector<std::string> list;
    for (const QString& argument : arguments) list.push_back(argument.toStdString());
    ScriptedPerson person;
    person.chosenFiles = {rom};
    auto window = ShowWindow(list);
    QVERIFY(StartedUp(*window));
    QCOMPARE(window->OpenedRom().path, rom);
    QCOMPARE(GridRows(*window).size(), 4);
    window->addDatabase();
    const QStringList asked{"choose file: .rom  Palm OS ROM Files (*.rom)|*.rom", "checksum",
                            "choose files: .prc  Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"};
    QCOMPARE(person.Shown(), told + asked);
  }

  // A start-up that cannot go on tells why, asks the program to end with exit code 1,
  // and the window then closes without asking about unsaved changes; this test process goes on.
  void startUpStopsTheRun_data() {
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("refused ROM") << true
                                 << QStringList{
                                        "message: File is corrupted or not a valid ROM "
                                        "image! {%1/bad.rom: header version 4113, not 3, "
                                        "4 or 5}"};
    QTest::newRow("choice cancelled")
        << false << QStringList{"choose file: .rom  Palm OS ROM Files (*.rom)|*.rom"};
  }
  void startUpStopsTheRun() {
    QFETCH(bool, refused);
    QFETCH(QStringList, told);
    ScratchFolder folder;
    told.replaceInStrings("%1", QString::fromStdString(folder.Path().string()));
    const std::string bad = folder.File("bad.rom").string();
    WriteFile(bad, Pattern(40000, 3));
    ScriptedPerson person;
    auto window = ShowWindow(refused ? std::vector<std::string>{bad} : std::vector<std::string>{});
    QSignalSpy stopped(window.get(), &MainWindow::runStopped);
    QVERIFY(QTest::qWaitFor([&] { return window->Stopped(); }, 10000));
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.front().front().toInt(), 1);
    QCOMPARE(person.Shown(), told);
    QVERIFY(!window->RomOpened());
    QVERIFY(window->close());
    QCOMPARE(person.Shown(), told);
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
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    const std::uint32_t freeBefore = FreeBytes(image);
    ScriptedPerson person;
    person.chosenFileLists = {{path.toStdString()}};
    window->addDatabase();
    QCOMPARE(person.Shown(),
             QStringList{"choose files: .prc  Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    QVERIFY(rom.modified);
    QCOMPARE(PanelTexts(*window)[1], "5 databases");
    QCOMPARE(PanelTexts(*window)[2], NumberText(FreeBytes(image)) + " bytes free");
    if (!names.isEmpty()) {
      QCOMPARE(Names(*window), names);
      QCOMPARE(GridRows(*window)[2], "Middle|276|PDB");
      QCOMPARE(QString::number(freeBefore - FreeBytes(image)), freeSpace);
    } else {
      QCOMPARE(GridRows(*window).size(), 5);
      QVERIFY(GridRows(*window).filter("|PRC").size() == 1);
    }
    QVERIFY_OPEN_HEAP_OK(image);
  }

  // A refused import shows its message, with the reason and the file's full path (%1 is
  // the folder) under it, and leaves the image, the flag and the list. A duplicate offers
  // Replace beside OK; OK leaves both.
  void refusedImportChangesNothing_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database") << "Short.pdb"
                                    << "message: Error reading Short.pdb! {%1/Short.pdb: the file "
                                       "(3 bytes) is shorter than the 78-byte header}";
    QTest::newRow("duplicate")
        << "Again.pdb"
        << "question: Database already exists! {\"Two\" (type DATA, creator bbbb) is in the ROM "
           "at position 2. Replace removes it and imports %1/Again.pdb in its place.}";
    QTest::newRow("too large") << "Large.pdb"
                               << "message: Not enough free space to import Large.pdb! "
                                  "{%1/Large.pdb: the database needs 408 bytes of the store, 8 "
                                  "more than the 400 free}";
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
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    const HeapModel before = DecodeOpenImage(image);
    const QStringList rows = GridRows(*window);
    const QStringList panels = PanelTexts(*window);
    ScriptedPerson person;
    person.chosenFileLists = {{path}};
    person.answers = {Answer::No};  // OK, for the duplicate
    window->addDatabase();
    QCOMPARE(person.Shown(),
             (QStringList{"choose files: .prc  Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb",
                          message.arg(QString::fromStdString(folder.Path().string()))}));
    QVERIFY(!rom.modified);
    QVERIFY(DecodeOpenImage(image) == before);
    QCOMPARE(GridRows(*window), rows);
    QCOMPARE(PanelTexts(*window), panels);
  }

  void cancelledAddChangesNothing() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    const HeapModel before = DecodeOpenImage(image);
    ScriptedPerson person;
    window->addDatabase();
    QCOMPARE(person.Shown(),
             QStringList{"choose files: .prc  Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    QVERIFY(!rom.modified);
    QVERIFY(DecodeOpenImage(image) == before);
  }

  // The current row stays where it is unless the list has become shorter than it.
  void removalKeepsTheCurrentRow() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    RomImage& image = window->OpenedRom().image;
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
    QVERIFY_OPEN_HEAP_OK(image);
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
    ScriptedPerson person;
    person.answers = {Answer::No};
    window->removeSelected();
    QCOMPARE(person.Shown().mid(0, 1), QStringList{"question: Remove also " + listed + "?"});
  }

  // The store keeps a database: with a database and its overlay the last two, only the
  // database goes, and nothing is asked.
  void overlayOfTheLastDatabaseStays() {
    RomPlan plan;
    plan.databases = {Database("Prefs_enUS", "ovly", "pref"), Database("Prefs", "panl", "pref")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    ScriptedPerson person;
    window->removeSelected();
    QCOMPARE(person.Shown(), QStringList{});
    QCOMPARE(Names(*window), QStringList{"Prefs_enUS"});
    QVERIFY_OPEN_HEAP_OK(image);
  }

  // An overlay above the highlighted row: removing it too moves the highlight up with
  // the database it was on.
  void overlayQuestion_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("highlighted");
    const QStringList all{"Alpha", "Prefs_enUS", "Prefs", "Zulu"};
    QTest::newRow("yes: both go") << Answer::Yes << QStringList{"Alpha", "Zulu"} << 2 << "Zulu";
    QTest::newRow("no: only the database")
        << Answer::No << QStringList{"Alpha", "Prefs_enUS", "Zulu"} << 3 << "Zulu";
    QTest::newRow("cancel: nothing") << Answer::Cancel << all << 3 << "Prefs";
  }
  void overlayQuestion() {
    QFETCH(Answer, answer);
    QFETCH(QStringList, names);
    QFETCH(int, row);
    QFETCH(QString, highlighted);
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"), Database("Prefs_enUS", "ovly", "pref"),
                      Database("Prefs", "panl", "pref"), Database("Zulu", "zulu", "zulu")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage(image);
    window->SetCurrentRow(3);
    ScriptedPerson person;
    person.answers = {answer};
    // The question comes before anything changes: the list still shows every database.
    QStringList namesAsked;
    person.whileAsking = [&] { namesAsked = Names(*window); };
    window->removeSelected();
    QCOMPARE(person.Shown(), QStringList{"question: Remove also Prefs_enUS?"});
    QCOMPARE(namesAsked, (QStringList{"Alpha", "Prefs_enUS", "Prefs", "Zulu"}));
    QCOMPARE(Names(*window), names);
    QCOMPARE(window->CurrentRow(), row);
    QCOMPARE(CurrentName(*window), highlighted);
    QVERIFY_OPEN_HEAP_OK(image);
    const bool nothing = names.size() == 4;
    QCOMPARE(rom.modified, !nothing);
    QCOMPARE(window->isWindowModified(), !nothing);
    if (nothing) QVERIFY(DecodeOpenImage(image) == opened);
    // Whatever went, one undo brings it back.
    window->undo();
    QVERIFY(DecodeOpenImage(image) == opened);
    QCOMPARE(Names(*window).size(), 4);
  }

  // A protected database alone: Remove is off, the Delete key does nothing, and the
  // command itself says why the rule keeps it. With no database there is nothing to do.
  void removalRefusalAndEmptyStore_data() {
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("system database")
        << false
        << QStringList{
               "message: You can't delete this system resource! {\"System\" is a "
               "system database (creator psys)}"};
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
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    QCOMPARE(Table(*window)->model()->rowCount(), empty ? 0 : 2);
    QVERIFY(!Action(*window, "removeAction")->isEnabled());
    const HeapModel before = DecodeOpenImage(image);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    ScriptedPerson person;
    QTest::keyClick(Table(*window), Qt::Key_Delete);
    window->removeSelected();
    QCOMPARE(person.Shown(), seen);
    QVERIFY(!rom.modified);
    QVERIFY(DecodeOpenImage(image) == before);
    if (empty) QCOMPARE(PanelTexts(*window)[1], "0 databases");
  }

  // Dropped files go in one after another as Add imports them: a refused file shows its
  // message and the next is still tried; a ROM image is refused. Each import is its own
  // step to undo.
  void dropImportsEachFile() {
    ScratchFolder folder;
    const QString first = DatabaseFileIn(folder, "First.pdb", "First", "frst");
    const QString again = DatabaseFileIn(folder, "Again.pdb", "Two", "bbbb");
    const QString other = QString::fromStdString(WriteRom(FourDatabases(), folder, "other.rom"));
    const QString second = DatabaseFileIn(folder, "Second.pdb", "Second", "scnd");
    const QString absent = QString::fromStdString(folder.File("Absent.pdb").string());
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage(image);
    ScriptedPerson person;
    person.answers = {Answer::No};  // OK to the duplicate
    QVERIFY(Drop(*window, {first, again, other, second, absent}));
    QTRY_COMPARE(person.Shown().size(), 3);
    const QStringList shown = person.Shown();
    QVERIFY2(shown[0].startsWith("question: Database already exists! {"), qPrintable(shown[0]));
    QCOMPARE(shown[1],
             "message: Can't import other.rom: it is a ROM image, not a Palm OS "
             "database! {" +
                 other + ": File > Open opens it in place of this ROM.}");
    QVERIFY2(shown[2].startsWith("message: Error reading Absent.pdb! {" + absent + ": "),
             qPrintable(shown[2]));
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "First", "Second"}));
    QCOMPARE(PanelTexts(*window)[1], "6 databases");
    QVERIFY_OPEN_HEAP_OK(image);
    QVERIFY(window->isWindowModified());

    window->undo();
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "First"}));
    QVERIFY_OPEN_HEAP_OK(image);
    window->undo();
    QVERIFY(DecodeOpenImage(image) == opened);
    QVERIFY(!rom.modified);
    QVERIFY(!window->isWindowModified());
    QVERIFY(!Action(*window, "undoAction")->isEnabled());
  }

  // Before the ROM is open, and for anything that is no local file, the window takes no
  // drop.
  void dropRefusedBeforeStartUpAndForNonFiles() {
    ScratchFolder folder;
    const QString file = DatabaseFileIn(folder, "First.pdb", "First", "frst");
    {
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

  // Add takes several files and imports them in the order chosen.
  void addTakesSeveralFilesInOrder() {
    ScratchFolder folder;
    // Same type and creator order as their names, reversed: the list shows the
    // directory order, so the order of import shows in the undo steps.
    const QString zulu = DatabaseFileIn(folder, "Zulu.pdb", "Zulu", "zzzz");
    const QString alpha = DatabaseFileIn(folder, "Alpha.pdb", "Alpha", "zzzy");
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    ScriptedPerson person;
    person.chosenFileLists = {{zulu.toStdString(), alpha.toStdString()}};
    window->addDatabase();
    QCOMPARE(person.Shown(),
             QStringList{"choose files: .prc  Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "Alpha", "Zulu"}));
    window->undo();  // the last one imported goes first
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "Zulu"}));
    QVERIFY_OPEN_HEAP_OK(image);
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
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(4);
    ScriptedPerson person;
    person.answers = {Answer::Yes};
    window->removeSelected();
    QCOMPARE(person.Shown(), QStringList{"question: Remove also Mail_deDE and Mail_enUS?"});
    QCOMPARE(Names(*window), (QStringList{"Alpha", "Zulu"}));
    QCOMPARE(CurrentName(*window), "Zulu");
    QVERIFY_OPEN_HEAP_OK(image);
  }

  // Extract... (Ctrl+E, and in the list's context menu) saves the highlighted database
  // where the person says, the choice offering the database's name; the image stays as
  // it was, and a cancelled choice writes nothing.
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
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    QAction* extract = Action(*window, "extractAction");
    QVERIFY(Table(*window)->actions().contains(extract));
    QCOMPARE(extract->shortcut(), QKeySequence("Ctrl+E"));
    QVERIFY(extract->isEnabled());
    const Bytes before(image.Bytes().begin(), image.Bytes().end());

    window->SetCurrentRow(2);
    // The key is a shortcut of the window in front.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const std::string path = folder.File("copy.prc").string();
    ScriptedPerson person;
    person.chosenFiles = {path};
    QTest::keyClick(Table(*window), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(ReadFile(path), DatabaseFileBytes(image, 2));
    QVERIFY(Bytes(image.Bytes().begin(), image.Bytes().end()) == before);
    QVERIFY(!rom.modified);

    window->SetCurrentRow(1);
    extract->trigger();
    QCOMPARE(person.Shown(),
             (QStringList{QString::fromUtf8("save file: .prc Pr\u00E9fs.prc Palm OS Resource "
                                            "Database (*.prc)|*.prc"),
                          "save file: .pdb Alpha.pdb Palm OS Record Database (*.pdb)|*.pdb"}));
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
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    QAction* undo = Action(*window, "undoAction");
    QAction* redo = Action(*window, "redoAction");
    QVERIFY(Table(*window)->actions().contains(undo));
    QVERIFY(Table(*window)->actions().contains(redo));
    QCOMPARE(Table(*window)->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(undo->shortcut(), QKeySequence("Ctrl+Z"));
    QCOMPARE(redo->shortcut(), QKeySequence("Ctrl+Shift+Z"));

    std::vector<HeapModel> states{DecodeOpenImage(image)};
    std::vector<QStringList> lists{Names(*window)};
    const auto remember = [&] {
      states.push_back(DecodeOpenImage(image));
      lists.push_back(Names(*window));
    };
    ScriptedPerson person;
    person.chosenFileLists = {{middle.toStdString()}, {late.toStdString()}};
    person.answers = {Answer::Yes};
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
      QVERIFY_OPEN_HEAP_OK(image);
      QVERIFY(DecodeOpenImage(image) == states[step - 1]);
      QCOMPARE(Names(*window), lists[step - 1]);
      QCOMPARE(rom.modified, step - 1 > 0);
      QCOMPARE(window->isWindowModified(), step - 1 > 0);
    }
    QVERIFY(!undo->isEnabled());
    window->undo();  // nothing left: nothing happens
    QVERIFY(DecodeOpenImage(image) == states[0]);

    // And forward again.
    for (int step = 1; step <= 3; ++step) {
      if (step == 1)
        QTest::keyClick(Table(*window), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      if (step == 2) redo->trigger();
      if (step == 3) window->redo();
      QVERIFY_OPEN_HEAP_OK(image);
      QVERIFY(DecodeOpenImage(image) == states[step]);
      QCOMPARE(Names(*window), lists[step]);
      QVERIFY(rom.modified);
    }
    QVERIFY(!redo->isEnabled());

    // A new edit after two undos: what was undone cannot come back.
    window->undo();
    window->undo();
    window->addDatabase();
    QVERIFY(person.chosenFileLists.empty());
    QCOMPARE(person.questions, std::vector<std::string>{"Remove also Prefs_enUS?"});
    QVERIFY(Names(*window).contains("Late"));
    QCOMPARE(Names(*window).size(), lists[1].size() + 1);
    QVERIFY_OPEN_HEAP_OK(image);
    QVERIFY(!redo->isEnabled());
    window->undo();
    QVERIFY(DecodeOpenImage(image) == states[1]);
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
    ScriptedPerson person;
    QVERIFY(window->close());
    QVERIFY(person.Shown().isEmpty());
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

  // Closing without a change writes and asks nothing, however the window is closed.
  void closeWithoutChange_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Quit") << "quit";
    QTest::newRow("close box") << "close";
  }
  void closeWithoutChange() {
    QFETCH(QString, how);
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    ScriptedPerson person;
    if (how == "quit") {
      Action(*window, "quitAction")->trigger();
    } else {
      window->close();
    }
    QVERIFY(!window->isVisible());
    QVERIFY(person.Shown().isEmpty());
    QVERIFY(!std::filesystem::exists(folder.File("Corvale.ROM")));
  }

  // A Palm OS 5 NOR image in the window, from start to end: it opens and lists, takes the
  // eight real files by Add, extracts every database into a folder, each one it took byte
  // for byte as its file (OnBoardHeaderV40.pdb, written without the 2 gap bytes after its
  // record list, comes back with them), lets an application go with its overlay, is
  // written whole at close and opens again to the same store, the heap sound at every step
  // and nothing outside it changed.
  void palmOs5NorImage() {
    const std::filesystem::path shared = CORVALE_SHARED_TESTDATA;
    if (!std::filesystem::is_directory(shared)) QSKIP("the shared test data folder is absent");
    ScratchFolder folder;
    Os5RomPlan plan = Os5TwinPlan();
    QCOMPARE(plan.databases[3].name, "MemoDB");
    plan.databases[3].name = "Memo Twin";  // the real MemoDB.pdb goes in beside it
    const corvale::testing::Bytes original = BuildOs5Rom(plan).file;
    const std::string path = folder.File("tungsten.rom").string();
    WriteFile(path, original);
    auto window = ShowWindow({path});
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    const auto nor = [&image] {
      return corvale::testing::Bytes(image.Bytes().begin(),
                                     image.Bytes().begin() + corvale::testing::os5::norSize);
    };
    // The rules the independent decoder finds broken (a saved file holds no slack), and
    // the bytes outside the heap that changed, one a line.
    const auto independentFaults = [&original](const corvale::testing::Bytes& bytes, bool saved) {
      namespace nor = corvale::testing::independent;
      std::string text;
      for (const std::string& fault : nor::DecodeNor(bytes, {.slackIsFault = saved}).faults)
        text += fault + "\n";
      for (const std::string& change : nor::FixedBytesChanged(original, bytes))
        text += "outside the heap: " + change + "\n";
      return text;
    };
    const auto sound = [&] {
      return VerifyOs5Nor(nor()).empty() && Os5FixedBytesChanged(original, nor()).empty() &&
             independentFaults(nor(), false).empty();
    };
    QCOMPARE(Names(*window), (QStringList{"Empty", "Memo Twin", "Clock", "Net Library", "DAL",
                                          "Clock_enUS", "Boot"}));
    QCOMPARE(PanelTexts(*window).mid(0, 2), (QStringList{"ROM Store", "7 databases"}));
    QVERIFY(sound());

    std::vector<std::string> files;
    for (const char* name :
         {"BlueBlocks.prc", "OnBoard.prc", "OnBoardHeaderV40.pdb", "MemoDB.pdb", "ToDoDB.pdb",
          "DatebookDB.pdb", "ExpenseDB.pdb", "AddressDB-Palm_V-FR.pdb"})
      files.push_back((shared / name).string());
    {
      ScriptedPerson person;
      person.chosenFileLists = {files};
      window->addDatabase();
      QCOMPARE(person.Shown(),
               QStringList{"choose files: .prc  Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    }
    QCOMPARE(Names(*window).size(), 15);
    QCOMPARE(PanelTexts(*window)[1], "15 databases");
    QVERIFY(sound());

    // Every database into a folder; each file that went in comes back as it was.
    const std::filesystem::path out = folder.File("out");
    std::filesystem::create_directory(out);
    const corvale::testing::Bytes beforeExtracting = nor();
    Action(*window, "selectAllAction")->trigger();
    {
      ScriptedPerson person;
      person.chosenFiles = {out.string()};
      window->extractSelected();
      QCOMPARE(person.messages.size(), std::size_t{0});
    }
    QVERIFY(nor() == beforeExtracting);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(out),
                           std::filesystem::directory_iterator()),
             15);
    for (const std::string& file : files) {
      const corvale::testing::Bytes bytes = ReadFile(file);
      const std::string name(reinterpret_cast<const char*>(bytes.data()),
                             strnlen(reinterpret_cast<const char*>(bytes.data()), 32));
      QVERIFY2(ReadFile(out / SafeFileName(name, (bytes[33] & 1) != 0)) == WithRecordListGap(bytes),
               file.c_str());
    }

    // Every file extracted, the ROM's own included, is the file the independent decoder
    // reads out of the image.
    for (const auto& db : corvale::testing::independent::DecodeNor(nor()).databases)
      QVERIFY2(ReadFile(out / SafeFileName(db.name, db.resource)) == db.file, db.name.c_str());

    window->SetCurrentRow(static_cast<int>(Names(*window).indexOf("Clock")) + 1);
    QCOMPARE(CurrentName(*window), "Clock");
    {
      ScriptedPerson person;
      person.answers = {Answer::Yes};
      window->removeSelected();
      QCOMPARE(person.Shown(), QStringList{"question: Remove also Clock_enUS?"});
    }
    const QStringList names = Names(*window);
    QCOMPARE(names.size(), 13);
    QVERIFY(!names.contains("Clock") && !names.contains("Clock_enUS"));
    QVERIFY(sound());
    HeapModel edited = DecodeFile(nor());
    {
      ModalHand hand({"save"});
      QVERIFY(window->close());
    }
    const corvale::testing::Bytes file = ReadFile(folder.File("Corvale.ROM"));
    QCOMPARE(file.size(), original.size());
    QVERIFY(VerifyFile(file).empty());
    QVERIFY(Os5FixedBytesChanged(original, file).empty());
    QVERIFY2(independentFaults(file, true).empty(), independentFaults(file, true).c_str());
    const HeapModel saved = DecodeFile(file);
    edited.storeCreated = saved.storeCreated;  // saving stamps the store's date
    QVERIFY2(saved == edited, DescribeDifference(edited, saved).c_str());
    window.reset();

    auto reopened = ShowWindow({folder.File("Corvale.ROM").string()});
    QVERIFY(StartedUp(*reopened));
    QCOMPARE(Names(*reopened), names);
    RomImage& again = reopened->OpenedRom().image;
    const corvale::testing::Bytes reopenedNor(
        again.Bytes().begin(), again.Bytes().begin() + corvale::testing::os5::norSize);
    QVERIFY(VerifyOs5Nor(reopenedNor).empty());
    QVERIFY2(DecodeFile(reopenedNor) == saved,
             DescribeDifference(saved, DecodeFile(reopenedNor)).c_str());
  }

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
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    QCOMPARE(image.RomSize(), openedSize);
    QCOMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four"}));
    QVERIFY(Drop(*window, {added}));
    QTRY_COMPARE(Names(*window), (QStringList{"One", "Two", "Three", "Four", "Added"}));
    window->SetCurrentRow(2);
    window->removeSelected();
    QCOMPARE(Names(*window), (QStringList{"One", "Three", "Four", "Added"}));
    QVERIFY_OPEN_HEAP_OK(image);
    {
      ModalHand hand({"save"});
      QVERIFY(window->close());
    }
    const Bytes file = ReadFile(folder.File("Corvale.ROM"));
    QVERIFY(VerifyFile(file).empty());
    window.reset();

    auto reopened = ShowWindow({folder.File("Corvale.ROM").string()});
    const RomImage& reopenedImage = reopened->OpenedRom().image;
    QVERIFY(StartedUp(*reopened));
    QCOMPARE(reopenedImage.RomSize(), openedSize);
    QCOMPARE(Names(*reopened), (QStringList{"One", "Three", "Four", "Added"}));
    QVERIFY_OPEN_HEAP_OK(reopenedImage);
  }

  // Closing after an edit asks Save / Discard / Cancel; Save writes Corvale.ROM (asking
  // first when one is there, where No goes on to Save As), Discard closes without
  // writing, Cancel keeps the window and the edits.
  void closeAfterChange_data() {
    QTest::addColumn<bool>("outputExists");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("closed");
    using Answers = QList<Answer>;
    QTest::newRow("save") << false << Answers{Answer::Yes} << true << true;
    QTest::newRow("discard") << false << Answers{Answer::No} << false << true;
    QTest::newRow("cancel") << false << Answers{Answer::Cancel} << false << false;
    QTest::newRow("save, replace: yes")
        << true << Answers{Answer::Yes, Answer::Yes} << true << true;
    QTest::newRow("save, replace: no, Save As cancelled")
        << true << Answers{Answer::Yes, Answer::No} << false << false;
    QTest::newRow("save, replace: cancel")
        << true << Answers{Answer::Yes, Answer::Cancel} << false << false;
  }
  void closeAfterChange() {
    QFETCH(bool, outputExists);
    QFETCH(QList<Answer>, answers);
    QFETCH(bool, written);
    QFETCH(bool, closed);
    ScratchFolder folder;
    const auto output = folder.File("Corvale.ROM");
    const Bytes old = {'o', 'l', 'd'};
    if (outputExists) WriteFile(output, old);
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    Rom& rom = window->OpenedRom();
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    window->removeSelected();
    ScriptedPerson person;
    person.answers.assign(answers.begin(), answers.end());
    QCOMPARE(window->close(), closed);
    QVERIFY(person.answers.empty());
    const QStringList shown = person.Shown();
    QCOMPARE(shown[0],
             "question: Save the changes to test.rom before closing? {Save writes "
             "them to " +
                 QString::fromStdString(output.string()) + "; Discard leaves them behind.}");
    if (outputExists) {
      QVERIFY2(shown[1].startsWith("question: Do you want to replace Corvale.ROM? {"),
               qPrintable(shown[1]));
    }
    if (answers == QList<Answer>{Answer::Yes, Answer::No}) {
      QVERIFY2(shown.back().startsWith("save file: .rom "), qPrintable(shown.back()));
    }
    QCOMPARE(window->isVisible(), !closed);
    QCOMPARE(rom.modified, !written);
    const Bytes file = ReadFile(output);
    if (!written) {
      QCOMPARE(file, outputExists ? old : Bytes{});
      return;
    }
    QVERIFY(VerifyFile(file).empty());
    const HeapModel saved = DecodeFile(file);
    QCOMPARE(saved.databases.size(), std::size_t{3});
    QCOMPARE(saved.databases[1].name, "Three");
  }

  // Save (Ctrl+S) writes the edits and the status bar says where; the title loses its
  // marker; Save As writes another name, which Save then writes again without asking.
  void saveAndSaveAs() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    window->removeSelected();
    QVERIFY(window->isWindowModified());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString output = QString::fromStdString(folder.File("Corvale.ROM").string());
    {
      ModalHand none;
      QTest::keyClick(Table(*window), Qt::Key_S, Qt::ControlModifier);
      QVERIFY(none.seen.isEmpty());
    }
    QCOMPARE(window->statusBar()->currentMessage(), "Saved to " + output);
    QVERIFY(!window->isWindowModified());
    QCOMPARE(DecodeFile(ReadFile(output.toStdString())).databases.size(), std::size_t{3});

    const QString copy = QString::fromStdString(folder.File("copy.rom").string());
    window->SetCurrentRow(1);
    window->removeSelected();
    // The next edit takes the message back: the image is no longer what was saved there.
    QCOMPARE(window->statusBar()->currentMessage(), "");
    {
      ModalHand hand({"file:" + copy});
      window->saveAs();
      QCOMPARE(hand.fileDialogs,
               QStringList{"Save As in " + QString::fromStdString(folder.Path().string())});
      QVERIFY(hand.unexpected.isEmpty());
    }
    QCOMPARE(window->statusBar()->currentMessage(), "Saved to " + copy);
    QCOMPARE(DecodeFile(ReadFile(copy.toStdString())).databases.size(), std::size_t{2});
    QCOMPARE(DecodeFile(ReadFile(output.toStdString())).databases.size(), std::size_t{3});
    window->undo();
    QVERIFY(window->isWindowModified());
    QCOMPARE(window->statusBar()->currentMessage(), "");
    window->redo();
    QVERIFY(!window->isWindowModified());
    // Undone and saved again: to copy.rom, without a question.
    window->undo();
    ModalHand hand;
    window->save();
    QVERIFY(hand.seen.isEmpty());
    QCOMPARE(DecodeFile(ReadFile(copy.toStdString())).databases.size(), std::size_t{3});
  }

  // After Save As the edits belong to the file written, as in every editor: the title
  // and the top of Open Recent name it, the next Save writes it without asking, and the
  // close question names it. Save's No leads to a Save As that does the same. Opened
  // again, the file is a ROM like any other: Save writes Corvale.ROM beside it.
  void saveAsNamesTheFileWritten() {
    ScratchFolder folder;
    const std::string opened = WriteRom(FourDatabases(), folder, "palmv.rom");
    const std::string copy = folder.File("copy.rom").string();
    const std::string second = folder.File("second.rom").string();
    auto window = ShowWindow({opened});
    Rom& rom = window->OpenedRom();
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    window->removeSelected();
    {
      ScriptedPerson person;
      person.chosenFiles = {copy};
      window->saveAs();
      QCOMPARE(
          person.Shown(),
          (QStringList{"save file: .rom Corvale.ROM Palm OS ROM Files (*.rom)|*.rom", "checksum"}));
    }
    QCOMPARE(window->windowTitle(), "copy.rom[*] - Corvale");
    QVERIFY(!window->isWindowModified());
    QCOMPARE(window->RecentRoms(),
             (QStringList{QString::fromStdString(copy), QString::fromStdString(opened)}));
    QCOMPARE(Action(*window, "recentRom1Action")->text(), "&1 copy.rom");
    QCOMPARE(rom.path, opened);

    window->SetCurrentRow(1);
    window->removeSelected();
    QCOMPARE(window->windowHandle()->title(), "copy.rom* - Corvale");
    {
      ScriptedPerson person;
      window->save();
      QCOMPARE(person.Shown(), QStringList{"checksum"});
    }
    QCOMPARE(DecodeFile(ReadFile(copy)).databases.size(), std::size_t{2});
    QVERIFY(!std::filesystem::exists(folder.File("Corvale.ROM")));

    // The close question names the file the edits belong to, and where Save writes.
    window->SetCurrentRow(1);
    window->removeSelected();
    {
      ScriptedPerson person;
      person.answers = {Answer::Cancel};
      QVERIFY(!window->close());
      QCOMPARE(person.Shown(),
               QStringList{"question: Save the changes to copy.rom before closing? {Save writes "
                           "them to " +
                           QString::fromStdString(copy) + "; Discard leaves them behind.}"});
    }
    window->undo();

    // Opened again from Open Recent, copy.rom is the opened ROM: Save writes Corvale.ROM
    // beside it, and copy.rom stays as it was saved.
    Action(*window, "recentRom1Action")->trigger();
    QCOMPARE(rom.path, copy);
    QCOMPARE(window->windowTitle(), "copy.rom[*] - Corvale");
    QCOMPARE(Names(*window), (QStringList{"Three", "Four"}));
    window->SetCurrentRow(1);
    window->removeSelected();
    {
      ScriptedPerson person;
      window->save();
      QCOMPARE(person.Shown(), QStringList{"checksum"});
    }
    QCOMPARE(DecodeFile(ReadFile(folder.File("Corvale.ROM"))).databases.size(), std::size_t{1});
    QCOMPARE(DecodeFile(ReadFile(copy)).databases.size(), std::size_t{2});
    QCOMPARE(window->windowTitle(), "copy.rom[*] - Corvale");

    // Save's No to replacing a file it did not write goes on to Save As, which names the
    // title as Save As does.
    ScriptedPerson person;
    person.answers = {Answer::No};
    person.chosenFiles = {second};
    WriteFile(folder.File("Corvale.ROM"), Bytes{'o', 'l', 'd'});
    // A new run of the window would not know it wrote Corvale.ROM: open copy.rom afresh.
    QVERIFY(window->openRomFile(copy));
    window->SetCurrentRow(1);
    window->removeSelected();
    window->save();
    QCOMPARE(
        person.Shown(),
        (QStringList{"checksum",
                     "question: Do you want to replace Corvale.ROM? {Yes writes the edited "
                     "ROM over " +
                         QString::fromStdString(folder.File("Corvale.ROM").string()) +
                         ", No lets you choose another name.}",
                     "save file: .rom Corvale.ROM Palm OS ROM Files (*.rom)|*.rom", "checksum"}));
    QCOMPARE(window->windowTitle(), "second.rom[*] - Corvale");
    QCOMPARE(window->RecentRoms().front(), QString::fromStdString(second));
    QCOMPARE(DecodeFile(ReadFile(second)).databases.size(), std::size_t{1});
  }

  // Save As of a ROM whose file held the small ROM in front asks whether to keep it, with
  // its size in the locale's grouping, as every figure of the window.
  void keepSmallRomQuestionGroupsItsFigures() {
    ScratchFolder folder;
    RomPlan plan = FourDatabases();
    plan.headerVersion = 5;
    plan.romBase = 0x10C1'0000;
    plan.leadingBlock = true;
    plan.leadingBlockLength = 65536;
    plan.romSize = 3801088;
    plan.freeBytes = 8000;
    auto window = ShowWindow({WriteRom(plan, folder, "m515.rom")});
    QVERIFY(StartedUp(*window));
    const QString copy = QString::fromStdString(folder.File("copy.rom").string());
    const QString grouped = NumberText(65536);
    QVERIFY2(grouped.size() > 5, qPrintable(grouped));
    ModalHand hand({"file:" + copy, "yes"});
    window->saveAs();
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(hand.Done());
    QVERIFY2(hand.seen.back().contains("Keep the small ROM in front of the ROM?") &&
                 hand.seen.back().contains("held the device's small ROM (" + grouped + " bytes)"),
             qPrintable(hand.seen.back()));
    QCOMPARE(ReadFile(copy.toStdString()).size(), std::size_t{65536 + 3801088});
  }

  // Clicking a header sorts by that column, the position column gives the store's order
  // back, and the filter keeps the databases whose name, type or creator holds its text;
  // the selected database stays selected through all of it.
  void sortAndFilter() {
    RomPlan plan;
    plan.databases = {Database("Zulu", "appl", "zulu"), Database("Mail", "appl", "mail"),
                      Database("Alpha", "DATA", "alfa"), Database("Memo", "DATA", "memo")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    QVERIFY(StartedUp(*window));
    const QStringList stored = Names(*window);
    window->SetCurrentRow(static_cast<int>(stored.indexOf("Mail")) + 1);
    QHeaderView* header = Table(*window)->horizontalHeader();
    const auto clickHeader = [&](int column) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickHeader(DatabaseTableModel::NameColumn);
    QCOMPARE(Names(*window), (QStringList{"Alpha", "Mail", "Memo", "Zulu"}));
    clickHeader(DatabaseTableModel::NameColumn);
    QCOMPARE(Names(*window), (QStringList{"Zulu", "Memo", "Mail", "Alpha"}));
    QCOMPARE(SelectedNames(*window), QStringList{"Mail"});
    clickHeader(DatabaseTableModel::PositionColumn);
    QCOMPARE(Names(*window), stored);

    auto* filter = Child<QLineEdit>(*window, "filterField");
    for (const auto& [text, names] :
         {std::pair{QString("m"), QStringList{"Mail", "Memo"}},      // names and creators
          std::pair{QString("data"), QStringList{"Alpha", "Memo"}},  // a type, any case
          std::pair{QString("ZULU"), QStringList{"Zulu"}}}) {
      filter->setText(text);
      QStringList sorted = Names(*window);
      sorted.sort();
      QCOMPARE(sorted, names);
      // The count says how many the filter shows: what it hides is still in the store.
      QCOMPARE(PanelTexts(*window)[1], QString("4 databases, %1 shown").arg(names.size()));
    }
    filter->clear();
    QCOMPARE(Names(*window), stored);
    QCOMPARE(PanelTexts(*window)[1], "4 databases");
    QCOMPARE(SelectedNames(*window), QStringList{"Mail"});
    // Ctrl+F goes to the field.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(Table(*window), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(filter->hasFocus());
  }

  // The trial's fault: with Mail highlighted, dropped files left another database
  // highlighted. The same databases stay selected after imports, undo and redo, whatever
  // positions they move to; after a removal, the database that followed in view is.
  void selectionFollowsTheDatabase() {
    RomPlan plan;
    plan.databases = {Database("Date Book", "DATA", "date"), Database("Mail", "DATA", "mail"),
                      Database("Zulu", "DATA", "zulu")};
    ScratchFolder folder;
    const QString a = DatabaseFileIn(folder, "A.pdb", "A", "aaaa");
    const QString b = DatabaseFileIn(folder, "B.pdb", "B", "bbbb");
    const QString c = DatabaseFileIn(folder, "C.pdb", "C", "cccc");
    auto window = ShowWindow({WriteRom(plan, folder)});
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    QCOMPARE(SelectedNames(*window), QStringList{"Mail"});
    QVERIFY(Drop(*window, {a, b, c}));
    QTRY_COMPARE(Names(*window).size(), 6);
    QCOMPARE(SelectedNames(*window), QStringList{"Mail"});
    QCOMPARE(CurrentName(*window), "Mail");
    window->undo();
    QCOMPARE(SelectedNames(*window), QStringList{"Mail"});
    window->redo();
    QCOMPARE(SelectedNames(*window), QStringList{"Mail"});
    window->removeSelected();
    QVERIFY(!Names(*window).contains("Mail"));
    // Mail sat before Zulu in the store (types and creators sort it so).
    QCOMPARE(SelectedNames(*window), QStringList{"Zulu"});
    QVERIFY_OPEN_HEAP_OK(image);
  }

  // Several selected: Remove takes them all as one step to undo (the protected ones
  // stay, and the status bar says so), Extract writes each into the folder chosen; Remove
  // is off while only protected databases are selected, which the padlock and its
  // tooltip mark.
  void severalSelectedAndProtected() {
    RomPlan plan;
    plan.databases = {Database("Boot", "rsrc", "psys"), Database("One", "DATA", "aaaa"),
                      Database("Two", "DATA", "bbbb"), Database("Three", "DATA", "cccc")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage(image);
    const int boot = static_cast<int>(Names(*window).indexOf("Boot"));
    const QModelIndex bootName =
        Table(*window)->model()->index(boot, DatabaseTableModel::NameColumn);
    QVERIFY(!bootName.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(bootName.data(Qt::ToolTipRole).toString(),
             "Cannot be removed: system database (creator psys)");
    QVERIFY(Table(*window)
                ->model()
                ->index(boot + 1 == 4 ? 0 : boot + 1, DatabaseTableModel::NameColumn)
                .data(Qt::DecorationRole)
                .isNull());
    window->SetCurrentRow(boot + 1);
    QVERIFY(!Action(*window, "removeAction")->isEnabled());

    Action(*window, "selectAllAction")->trigger();
    QCOMPARE(SelectedNames(*window).size(), 4);
    QVERIFY(Action(*window, "removeAction")->isEnabled());
    const QString into = QString::fromStdString(folder.File("out").string());
    std::filesystem::create_directory(folder.File("out"));
    {
      ModalHand hand({"file:" + into});
      window->extractSelected();
      QVERIFY(hand.unexpected.isEmpty());
    }
    for (const char* name : {"Boot.pdb", "One.pdb", "Two.pdb", "Three.pdb"})
      QVERIFY2(std::filesystem::exists(folder.File("out") / name), name);
    QCOMPARE(
        ReadFile(folder.File("out") / "Two.pdb"),
        DatabaseFileBytes(image, static_cast<std::uint32_t>(Names(*window).indexOf("Two")) + 1));

    ModalHand hand;
    window->removeSelected();
    QVERIFY(hand.seen.isEmpty());
    QCOMPARE(Names(*window), QStringList{"Boot"});
    QCOMPARE(window->statusBar()->currentMessage(),
             "Kept 1 protected database: the removal rule keeps it.");
    QVERIFY_OPEN_HEAP_OK(image);
    window->undo();
    QVERIFY(DecodeOpenImage(image) == opened);
    QCOMPARE(window->statusBar()->currentMessage(), "");
  }

  // Extract of several into a folder: a file that is there is replaced only on Yes (No
  // keeps it and goes on), and a file that cannot be written says the system's reason.
  void extractSeveralAsksBeforeReplacing() {
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    QVERIFY(StartedUp(*window));
    std::filesystem::create_directory(folder.File("out"));
    const Bytes kept = {'k', 'e', 'p', 't'};
    WriteFile(folder.File("out") / "Two.pdb", kept);
    Action(*window, "selectAllAction")->trigger();
    {
      ScriptedPerson person;
      person.chosenFiles = {folder.File("out").string()};
      person.answers = {Answer::No};
      window->extractSelected();
      const QString out = QString::fromStdString(folder.File("out").string());
      QCOMPARE(person.Shown(),
               (QStringList{"choose folder:   ",
                            "question: Do you want to replace Two.pdb? {" + out + "/Two.pdb}"}));
      QCOMPARE(person.fileChoices[0].title, "Extract Databases");
      QCOMPARE(person.fileChoices[0].folder, folder.Path().string() + "/");
    }
    QCOMPARE(ReadFile(folder.File("out") / "Two.pdb"), kept);
    for (const char* name : {"One.pdb", "Three.pdb", "Four.pdb"})
      QVERIFY2(std::filesystem::exists(folder.File("out") / name), name);
    QVERIFY(window->statusBar()->currentMessage().startsWith("Extracted 3 of 4 databases"));

    // A folder that is not there yet is made, as corvale-cli extract -d makes it, and
    // those it lies in; one that cannot be made says why, and nothing is written.
    {
      ScriptedPerson person;
      const std::string made = folder.File("new").string() + "/folder";
      person.chosenFiles = {made};
      window->extractSelected();
      QCOMPARE(person.Shown(), QStringList{"choose folder:   "});
      for (const char* name : {"One.pdb", "Two.pdb", "Three.pdb", "Four.pdb"})
        QVERIFY2(std::filesystem::exists(std::filesystem::path(made) / name), name);
      QCOMPARE(window->statusBar()->currentMessage(),
               "Extracted 4 of 4 databases into " + QString::fromStdString(made) + "/");
    }
    ScriptedPerson person;
    const std::string underFile = (folder.File("out") / "Two.pdb" / "sub").string();
    person.chosenFiles = {underFile};
    window->extractSelected();
    QCOMPARE(person.Shown(),
             (QStringList{"choose folder:   ", "message: Can't make the folder sub! {" +
                                                   QString::fromStdString(underFile) +
                                                   ": Not a directory}"}));
    QCOMPARE(ReadFile(folder.File("out") / "Two.pdb"), kept);
  }

  // "Database already exists!" offers Replace: the database goes and the file's comes
  // in its place, one step that one undo takes back.
  void duplicateOffersReplace() {
    ScratchFolder folder;
    DatabaseFile db;
    db.name = "Two";
    db.creator = "bbbb";
    db.records = {Pattern(77), Pattern(5)};
    const QString path = QString::fromStdString(WriteIn(folder, "Two.pdb", db.Build()));
    auto window = ShowWindow({WriteRom(FourDatabases(), folder)});
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage(image);
    ModalHand hand({"file:" + path, "replace"});
    window->addDatabase();
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(hand.Done());
    QCOMPARE(Names(*window).size(), 4);
    const HeapModel replaced = DecodeOpenImage(image);
    const auto two = std::find_if(replaced.databases.begin(), replaced.databases.end(),
                                  [](const auto& model) { return model.name == "Two"; });
    QVERIFY(two != replaced.databases.end());
    QCOMPARE(two->records.size(), std::size_t{2});
    QVERIFY_OPEN_HEAP_OK(image);
    window->undo();
    QVERIFY(DecodeOpenImage(image) == opened);
    QVERIFY(!rom.modified);
  }

  // Replace is the edit batch's one step: the removal under the removal rule (its overlay
  // question included), then the import, all or nothing. A cancelled question says no
  // more, a refused import its own message, and either leaves the ROM as it was.
  void replaceIsAllOrNothing_data() {
    QTest::addColumn<Answer>("overlays");
    QTest::addColumn<int>("recordCount");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("overlay question cancelled") << Answer::Cancel << 1 << QStringList{};
    QTest::newRow("import refused after the removal")
        << Answer::Yes << 40 << QStringList{"message: Not enough free space to import Prefs.prc!"};
  }
  void replaceIsAllOrNothing() {
    QFETCH(Answer, overlays);
    QFETCH(int, recordCount);
    QFETCH(QStringList, after);
    RomPlan plan;
    plan.databases = {Database("Alpha", "DATA", "alfa"), Database("Prefs_enUS", "ovly", "pref"),
                      Database("Prefs", "panl", "pref"), Database("Zulu", "zulu", "zulu")};
    ScratchFolder folder;
    DatabaseFile file;
    file.name = "Prefs";
    file.type = "panl";
    file.creator = "pref";
    file.resource = true;
    for (int i = 0; i < recordCount; ++i) file.records.push_back(Pattern(60000));
    const std::string path = WriteIn(folder, "Prefs.prc", file.Build());
    auto window = ShowWindow({WriteRom(plan, folder)});
    Rom& rom = window->OpenedRom();
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage(rom.image);
    ScriptedPerson person;
    person.answers = {Answer::Yes, overlays};
    window->importFiles({path});
    const QStringList shown = person.Shown();
    QVERIFY2(shown.size() >= 2, qPrintable(shown.join('\n')));
    QVERIFY(shown[0].startsWith("question: Database already exists! {\"Prefs\" (type panl"));
    QCOMPARE(shown[1], "question: Remove also Prefs_enUS?");
    QStringList rest = shown.mid(2);
    for (QString& line : rest) line = line.section(" {", 0, 0);
    QCOMPARE(rest, after);
    QVERIFY(DecodeOpenImage(rom.image) == opened);
    QVERIFY(!rom.modified);
    QVERIFY(!Action(*window, "undoAction")->isEnabled());
    QCOMPARE(Names(*window), (QStringList{"Alpha", "Prefs_enUS", "Prefs", "Zulu"}));
  }

  // File > Open with changes asks first; Discard opens the other ROM, which joins the
  // recent ROMs; one that opening refuses says why and leaves the open ROM as it was;
  // a ROM dropped on the window opens the same way.
  void openAnotherRom() {
    ScratchFolder folder;
    const std::string first = WriteRom(FourDatabases(), folder, "first.rom");
    RomPlan plan;
    plan.databases = {Database("Other", "DATA", "othr")};
    const std::string second = WriteRom(plan, folder, "second.rom");
    const std::string broken = folder.File("broken.rom").string();
    WriteFile(broken, Pattern(40000));
    auto window = ShowWindow({first});
    Rom& rom = window->OpenedRom();
    RomImage& image = rom.image;
    QVERIFY(StartedUp(*window));
    window->SetCurrentRow(2);
    window->removeSelected();
    {
      ModalHand hand({"discard", "file:" + QString::fromStdString(second)});
      window->openRom();
      QVERIFY(hand.unexpected.isEmpty());
      QCOMPARE(hand.fileDialogs,
               QStringList{"Open ROM in " + QString::fromStdString(folder.Path().string())});
    }
    QCOMPARE(Names(*window), QStringList{"Other"});
    QCOMPARE(rom.path, second);
    QCOMPARE(window->windowTitle(), "second.rom[*] - Corvale");
    QVERIFY(!window->isWindowModified());
    QVERIFY(!Action(*window, "undoAction")->isEnabled());
    QCOMPARE(window->RecentRoms(),
             (QStringList{QString::fromStdString(second), QString::fromStdString(first)}));
    QCOMPARE(Action(*window, "recentRom2Action")->text(), "&2 first.rom");

    const HeapModel before = DecodeOpenImage(image);
    {
      ModalHand hand({"ok"});
      QVERIFY(!window->openRomFile(broken));
      QCOMPARE(hand.seen.size(), 1);
      QVERIFY2(hand.seen[0].startsWith("Corvale: File is corrupted or not a valid ROM image! {" +
                                       QString::fromStdString(broken)),
               qPrintable(hand.seen[0]));
    }
    QCOMPARE(rom.path, second);
    QVERIFY(DecodeOpenImage(image) == before);
    QCOMPARE(Names(*window), QStringList{"Other"});

    {
      ModalHand hand;
      QVERIFY(Drop(*window, {QString::fromStdString(first)}));
      QTRY_COMPARE(rom.path, first);
      QCOMPARE(Names(*window).size(), 4);
      QVERIFY(hand.seen.isEmpty());
    }
    // A recent ROM that has gone says so and leaves the list.
    std::filesystem::remove(second);
    ScriptedPerson person;
    Action(*window, "recentRom2Action")->trigger();
    QCOMPARE(person.Shown(), QStringList{"message: Can't find second.rom! {" +
                                         QString::fromStdString(second) + "}"});
    QCOMPARE(window->RecentRoms(), QStringList{QString::fromStdString(first)});
    QCOMPARE(rom.path, first);
  }

  // Properties... changes a database's attribute bits as one step to undo; the bits the
  // heap depends on are shown and cannot change, and a protected database cannot be
  // made recyclable.
  void propertiesChangeTheAttributes() {
    RomPlan plan;
    plan.databases = {Database("Boot", "rsrc", "psys"), Database("One", "DATA", "aaaa")};
    ScratchFolder folder;
    auto window = ShowWindow({WriteRom(plan, folder)});
    const RomImage& image = window->OpenedRom().image;
    QVERIFY(StartedUp(*window));
    const HeapModel opened = DecodeOpenImage(image);
    const int one = static_cast<int>(Names(*window).indexOf("One"));
    window->SetCurrentRow(one + 1);
    QAction* properties = Action(*window, "propertiesAction");
    QVERIFY(Table(*window)->actions().contains(properties));
    {
      ModalHand hand({"click:attributehiddenBox", "click:attributebackupBox", "ok"});
      properties->trigger();
      QCOMPARE(hand.seen, QStringList{"dialog: Properties of One"});
      QVERIFY(hand.unexpected.isEmpty());
    }
    QCOMPARE(Cell(*window, one, DatabaseTableModel::AttributesColumn), "backup, hidden");
    QVERIFY(window->isWindowModified());
    QVERIFY_OPEN_HEAP_OK(image);
    window->undo();
    QVERIFY(DecodeOpenImage(image) == opened);
    QCOMPARE(Cell(*window, one, DatabaseTableModel::AttributesColumn), "");

    const int boot = 1 - one;
    window->SetCurrentRow(boot + 1);
    ModalHand hand({"click:attributerecyclableBox", "ok", "ok"});
    properties->trigger();
    QCOMPARE(hand.seen.size(), 2);
    QVERIFY2(hand.seen[1].startsWith("Corvale: Can't change the properties of Boot! {"),
             qPrintable(hand.seen[1]));
    QVERIFY(DecodeOpenImage(image) == opened);
    QVERIFY(!window->isWindowModified());
  }

  // The table's columns and the recent ROMs outlast the window; Add and Extract start
  // in the ROM's folder, Add titled for what it does.
  void settingsAndDialogFolders() {
    ScratchFolder folder;
    const std::string rom = WriteRom(FourDatabases(), folder);
    {
      auto window = ShowWindow({rom});
      QVERIFY(StartedUp(*window));
      QAction* created = Action(*window, "column9Action");
      created->setChecked(false);
      QVERIFY(Table(*window)->isColumnHidden(DatabaseTableModel::CreatedColumn));
      Table(*window)->sortByColumn(DatabaseTableModel::NameColumn, Qt::DescendingOrder);
      QCOMPARE(Names(*window), (QStringList{"Two", "Three", "One", "Four"}));
      ModalHand hand({"cancel", "cancel"});
      window->addDatabase();
      window->extractSelected();
      const QString in = " in " + QString::fromStdString(folder.Path().string());
      QCOMPARE(hand.fileDialogs, (QStringList{"Add Databases" + in, "Extract Database" + in}));
      QVERIFY(window->close());
    }
    auto window = ShowWindow({rom});
    QVERIFY(StartedUp(*window));
    QVERIFY(Table(*window)->isColumnHidden(DatabaseTableModel::CreatedColumn));
    QVERIFY(!Table(*window)->isColumnHidden(DatabaseTableModel::ModifiedColumn));
    QCOMPARE(Names(*window), (QStringList{"Two", "Three", "One", "Four"}));
    QCOMPARE(window->RecentRoms(), QStringList{QString::fromStdString(rom)});
    QVERIFY(window->close());
  }
};

CORVALE_UI_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
