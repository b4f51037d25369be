// The window on the same ROM in the Palm OS 3/4 layout and in the byte-swapped test
// layout: it opens each (with and without a small ROM in front), shows the same list,
// panels and Info, takes the same import, removal, undo and redo, extracts the same
// database files, and saves files that are the same once turned to one byte order, which
// File > Open takes again in their layout. Whatever the window reads or writes of the
// image goes through the image's format.
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "support/byte_swap.h"
#include "support/database_file_builder.h"
#include "support/fixed_clock.h"
#include "ui/info_dialog.h"
#include "ui_test_main.h"
#include "window_fixture.h"

using namespace corvale;
using namespace corvale::testing;

namespace {

// A store of record and resource databases on both sides of the free chunk, in a
// version-5 header; with the m515's 64 KB small ROM in front where asked.
RomPlan Store(bool smallRom) {
  RomPlan plan;
  plan.headerVersion = 5;
  plan.romSize = 2097152;
  plan.freeBytes = 8000;
  DatabasePlan app = Database("Blocks", "appl", "BBlk");
  app.resource = true;
  app.records = {Resource("code", 1, Pattern(301, 5)), Resource("tAIN", 1000, Pattern(7, 1))};
  app.side = Side::Above;
  DatabasePlan memos = Database("MemoLite", "DATA", "memo");
  memos.records = {Record(Pattern(40, 3)), Record(Pattern(17, 9), 0x40, 0x123456)};
  plan.databases = {app, memos, Database("Three", "DATA", "cccc"),
                    Database("Four", "DATA", "dddd")};
  if (smallRom) {
    plan.romBase = 0x10C1'0000;
    plan.leadingBlock = true;
    plan.leadingBlockLength = 65536;
    plan.romSize = 3801088;
  }
  return plan;
}

// Every value the Info dialog shows, by its object name. The checksum, which is of the
// bytes in their own order, is said to match or not.
QStringList InfoValues(const Rom& rom) {
  InfoDialog info(rom);
  info.show();  // its values are filled in as it is shown
  QStringList values;
  for (const QLabel* label : info.findChildren<QLabel*>()) {
    if (!label->objectName().endsWith("Value") || label->isHidden()) continue;
    QString text = label->text();
    if (label->objectName() == "checksumValue") {
      const QStringList words = text.split(' ');
      text = words.size() == 4 && words[0] == words[2] ? "stored as computed" : text;
    }
    values << label->objectName() + ": " + text;
  }
  values.sort();
  return values;
}

// What the window showed and wrote for the store in one layout.
struct Seen {
  QStringList shown;             // the list, the panels and Info after each step
  std::vector<Bytes> extracted;  // each database's file, in list order
  Bytes saved;                   // Corvale.ROM in the Palm OS 3/4 byte order
};

}  // namespace

class ByteSwappedWindowTest : public QObject {
  Q_OBJECT

  InstalledQtDialogs dialogs_;
  // The store date that the edits and the save stamp is the same in both runs.
  FixedClock clock_;

  // The whole run on the store in `layout`; its checks fail the test where they fail.
  void Run(bool smallRom, const RomFormat& layout, Seen& seen) {
    ScratchFolder folder;
    const std::string path = folder.File("test.rom").string();
    WriteFile(path, ToLayout(BuildRomFile(Store(smallRom)), layout));
    DatabaseFile added;
    added.name = "Added";
    added.creator = "zzzz";
    added.records = {Pattern(30), PatternRecord(301, 4)};
    const QString addedPath = QString::fromStdString(WriteIn(folder, "Added.pdb", added.Build()));

    auto window = ShowWindow({path}, testFormats);
    Rom& rom = window->OpenedRom();
    QVERIFY(StartedUp(*window));
    QCOMPARE(&rom.image.Format(), &layout);
    const auto look = [&](const char* step) {
      seen.shown << QString::fromLatin1(step) << GridRows(*window) << PanelTexts(*window)
                 << InfoValues(rom);
    };
    look("opened");

    QVERIFY(Drop(*window, {addedPath}));
    QTRY_COMPARE(GridRows(*window).size(), 5);
    QVERIFY_OPEN_HEAP_OK(rom.image);
    look("imported");
    window->SetCurrentRow(3);
    {
      ScriptedPerson person;
      window->removeSelected();
      QCOMPARE(person.Shown(), QStringList{});
    }
    QVERIFY_OPEN_HEAP_OK(rom.image);
    look("removed");
    window->undo();
    look("undone");
    window->redo();
    look("redone");

    const int count = static_cast<int>(GridRows(*window).size());
    for (int position = 1; position <= count; ++position) {
      const std::string file = folder.File("extracted-" + std::to_string(position)).string();
      ScriptedPerson person;
      person.chosenFiles = {file};
      window->SetCurrentRow(position);
      window->extractSelected();
      QCOMPARE(person.messages, std::vector<std::string>{});
      seen.extracted.push_back(ReadFile(file));
    }

    {
      ScriptedPerson person;
      window->save();
      QCOMPARE(person.questions, std::vector<std::string>{});
      QCOMPARE(person.messages, std::vector<std::string>{});
    }
    const std::string output = folder.File("Corvale.ROM").string();
    seen.saved = ToPalmOs4Layout(ReadFile(output), layout);
    QVERIFY(VerifyFile(seen.saved).empty());

    {
      ScriptedPerson person;
      person.chosenFiles = {output};
      window->openRom();
      QCOMPARE(person.messages, std::vector<std::string>{});
    }
    QCOMPARE(rom.path, output);
    QCOMPARE(&rom.image.Format(), &layout);
    QVERIFY_OPEN_HEAP_OK(rom.image);
    look("saved and opened again");
    QVERIFY(window->close());
  }

 private slots:
  void init() { dialogs_.Fresh(); }

  void sameInBothLayouts_data() {
    QTest::addColumn<bool>("smallRom");
    QTest::newRow("2 MB ROM") << false;
    QTest::newRow("m515 ROM behind its small ROM") << true;
  }
  void sameInBothLayouts() {
    QFETCH(bool, smallRom);
    Seen big;
    Seen swapped;
    Run(smallRom, palmOs4Format, big);
    if (QTest::currentTestFailed()) return;
    Run(smallRom, byteSwappedTestFormat, swapped);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(swapped.shown, big.shown);
    QCOMPARE(swapped.extracted.size(), big.extracted.size());
    for (std::size_t i = 0; i < big.extracted.size(); ++i) {
      QVERIFY2(swapped.extracted[i] == big.extracted[i], qPrintable(QString::number(i + 1)));
    }
    QVERIFY(swapped.saved == big.saved);
  }
};

CORVALE_UI_TEST_MAIN(ByteSwappedWindowTest)
#include "tst_byte_swapped.moc"
