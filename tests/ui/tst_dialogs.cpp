// The Info, progress and About dialogs, and the Qt side of the user-dialog seam.
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <filesystem>

#include "lifecycle/open_rom.h"
#include "lifecycle/version.h"
#include "modal_hand.h"
#include "rom/checksum.h"
#include "rom/image.h"
#include "support/heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/rom_builder.h"
#include "ui/about_dialog.h"
#include "ui/checksum_progress_dialog.h"
#include "ui/info_dialog.h"
#include "ui/links.h"
#include "ui/manual.h"
#include "ui/qt_dialogs.h"
#include "ui_test_main.h"
#include "window_fixture.h"

using namespace corvale;
using namespace corvale::testing;

namespace {

// Whether a window of that class is open as a top-level window.
template <typename Window>
bool AnyTopLevel() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<Window*>(window) != nullptr) return true;
  }
  return false;
}

// Watches every progress dialog the checksum shows: the bar when the dialog appears,
// each position it is set to, how often the bar is drawn, and close requests made
// before the run (which must not end it).
class ProgressWatch : public QObject {
 public:
  Q_DISABLE_COPY_MOVE(ProgressWatch)
  ProgressWatch() { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }

  QList<QPair<int, int>> atShow;  // value and maximum
  QList<int> positions;
  int maximum = 0;
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* dialog = qobject_cast<ChecksumProgressDialog*>(watched);
        dialog != nullptr && event->type() == QEvent::Show) {
      auto* bar = Child<QProgressBar>(*dialog, "progressBar");
      atShow << qMakePair(bar->value(), bar->maximum());
      positions.clear();
      connect(bar, &QProgressBar::valueChanged, this, [this, bar](int value) {
        positions << value;
        maximum = bar->maximum();
      });
      bar->installEventFilter(this);
      dialog->close();
      dialog->reject();
    }
    if (qobject_cast<QProgressBar*>(watched) != nullptr && event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

  InstalledQtDialogs dialogs_;

 private slots:
  void init() { dialogs_.Fresh(); }

  void infoShowsTheCardAndTheStore() {
    RomPlan plan;
    plan.cardName = "Card \xE9";  // Palm OS text
    plan.manufacturer = "Maker";
    plan.cardCreated = 0xB2D05E00;
    plan.storeCreated = 0xB6000000;  // edits stamp this one; Info does not show it
    plan.storeName = "My Store";
    plan.romSize = 2064384;
    plan.freeBytes = 1234566;
    plan.databases.resize(3);
    plan.databases[0].name = "A";
    plan.databases[1].name = "B";
    plan.databases[2].name = "C";
    plan.databases[1].creator = "bbbb";
    plan.databases[2].creator = "cccc";
    RomImage image;
    QVERIFY(LoadOpenForm(image, BuildRomFile(plan)));

    InfoDialog info(image);
    info.show();
    QCOMPARE(info.windowTitle(), "Info");
    // The design size with the ROM column's three lines under the free space, wider only
    // where a value would come within 12 pixels of the edge; the OK button stays in the
    // middle.
    QCOMPARE(info.height(), 169 + 72);
    QVERIFY(info.width() >= 337);
    QCOMPARE(info.minimumSize(), info.maximumSize());
    // A value starts at its design place, or further right where its column's widest
    // label would run into it; all values of a column start together.
    const struct {
      const char* name = nullptr;
      QPoint position;
      const char* text = nullptr;
      const char* labelOfValue = nullptr;
    } expected[] = {
        {"cardHeading", {64, 8}, "Card Info", nullptr},
        {"cardNameLabel", {24, 48}, "Name:", nullptr},
        {"cardNameValue", {96, 48}, "Card \u00E9", "cardNameLabel"},
        {"manufacturerLabel", {24, 72}, "Manufacturer:", nullptr},
        {"manufacturerValue", {96, 72}, "Maker", "manufacturerLabel"},
        {"creationDateLabel", {24, 96}, "Creation date:", nullptr},
        {"creationDateValue", {96, 96}, "1/24/99", "creationDateLabel"},
        {"storeHeading", {224, 8}, "ROM Info", nullptr},
        {"storeNameLabel", {192, 48}, "Name:", nullptr},
        {"storeNameValue", {256, 48}, "My Store", "storeNameLabel"},
        {"databaseCountLabel", {192, 72}, "Databases:", nullptr},
        {"databaseCountValue", {256, 72}, "3", "databaseCountLabel"},
        {"freeSpaceLabel", {192, 96}, "Free space:", nullptr},
        {"freeSpaceValue", {256, 96}, "1,234,566 bytes", "freeSpaceLabel"},
        {"headerVersionLabel", {192, 120}, "Header version:", nullptr},
        {"headerVersionValue", {256, 120}, "3", "headerVersionLabel"},
        {"romSizeLabel", {192, 144}, "ROM size:", nullptr},
        {"checksumLabel", {192, 168}, "Checksum:", nullptr},
    };
    QMap<int, int> columnLeft;  // design left of a value column -> where its values start
    for (const auto& item : expected) {
      const auto* label = Child<QLabel>(info, item.name);
      QCOMPARE(label->text(), QString::fromUtf8(item.text));
      QCOMPARE(label->y(), item.position.y());
      if (item.labelOfValue == nullptr) {
        QCOMPARE(label->pos(), item.position);
      } else {
        QVERIFY(label->x() >= item.position.x());
        QVERIFY(label->x() >= Child<QLabel>(info, item.labelOfValue)->geometry().right() + 4);
        if (!columnLeft.contains(item.position.x())) columnLeft[item.position.x()] = label->x();
        QCOMPARE(label->x(), columnLeft[item.position.x()]);
      }
      // Sized to the text, and inside the dialog: nothing is cut off.
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
      QVERIFY(label->x() + label->width() <= info.width() - 12);
    }
    QVERIFY(Child<QLabel>(info, "cardHeading")->font().bold());
    QCOMPARE(QFontInfo(Child<QLabel>(info, "cardHeading")->font()).pixelSize(), 13);
    const auto* ok = Child<QPushButton>(info, "okButton");
    QCOMPARE(ok->geometry(), QRect((info.width() - 129) / 2, 136 + 72, 129, 25));
    QCOMPARE(ok->text(), "OK");
    // Only a version-5 card names its hardware and build.
    for (const char* name : {"companyIdLabel", "companyIdValue", "hardwareIdLabel",
                             "hardwareIdValue", "buildLabel", "buildValue"}) {
      QVERIFY(Child<QLabel>(info, name)->isHidden());
    }
  }

  // What opening saw: the ROM's size as edited and in the file, the stored and computed
  // checksum, and the small ROM the file held in front, on a line of its own that makes
  // the dialog one line taller.
  void infoShowsTheRomAsOpened() {
    RomPlan plan;
    plan.romSize = 1048576;
    plan.leadingBlock = true;
    plan.databases.resize(1);
    ScratchFolder folder;
    const auto rom = folder.File("palmv.rom");
    WriteFile(rom, BuildRomFile(plan));
    Rom opened;
    const OpenReport report = OpenRom(opened, rom.string());
    QCOMPARE(report.refusedBy, OpenCheck::Accepted);
    InfoDialog info(opened);
    info.show();
    QCOMPARE(info.height(), 169 + 96);
    QCOMPARE(Child<QLabel>(info, "romSizeValue")->text(),
             "2,064,384 bytes (1,048,576 in the file)");
    const QString checksum = QStringLiteral("0x%1")
                                 .arg(report.storedChecksum, 4, 16, QChar('0'))
                                 .toUpper()
                                 .replace("0X", "0x");
    QCOMPARE(Child<QLabel>(info, "checksumValue")->text(),
             checksum + " stored, " + checksum + " computed");
    QVERIFY(!Child<QLabel>(info, "smallRomValue")->isHidden());
    QCOMPARE(Child<QLabel>(info, "smallRomValue")->text(), "32,768 bytes");
    const auto* ok = Child<QPushButton>(info, "okButton");
    QVERIFY(ok->geometry().top() > Child<QLabel>(info, "smallRomValue")->geometry().bottom());
  }

  // A version-5 card's company and hardware IDs and build text take three lines under
  // the creation date; the dialog grows by them and the OK button moves down with them.
  void infoShowsTheBuildOfAVersion5Card() {
    RomPlan plan;
    plan.headerVersion = 5;
    plan.companyId = "palm";
    plan.hardwareId = "astn";
    plan.buildText = "2001-02-23 19:13:30 58630";
    plan.databases.resize(1);
    RomImage image;
    QVERIFY(LoadOpenForm(image, BuildRomFile(plan)));

    InfoDialog info(image);
    info.show();
    QCOMPARE(info.height(), 169 + 72);
    const struct {
      const char* name;
      int top;
      const char* text;
    } expected[] = {
        {"companyIdLabel", 120, "Company ID:"},   {"companyIdValue", 120, "palm"},
        {"hardwareIdLabel", 144, "Hardware ID:"}, {"hardwareIdValue", 144, "astn"},
        {"buildLabel", 168, "ROM build:"},        {"buildValue", 168, "2001-02-23 19:13:30 58630"},
    };
    for (const auto& item : expected) {
      const auto* label = Child<QLabel>(info, item.name);
      QVERIFY(!label->isHidden());
      QCOMPARE(label->text(), QString::fromUtf8(item.text));
      QCOMPARE(label->y(), item.top);
      QVERIFY(label->x() + label->width() <= info.width() - 12);
    }
    // The values start with the card column's others, clear of the widest label.
    const int left = Child<QLabel>(info, "cardNameValue")->x();
    for (const char* name : {"companyIdValue", "hardwareIdValue", "buildValue"}) {
      QCOMPARE(Child<QLabel>(info, name)->x(), left);
    }
    QVERIFY(left >= Child<QLabel>(info, "hardwareIdLabel")->geometry().right() + 4);
    // The build text is longer than the card column's design width: the ROM column moves
    // right rather than have its labels drawn over it.
    const QList<QLabel*> labels = info.findChildren<QLabel*>();
    for (const QLabel* one : labels) {
      for (const QLabel* other : labels) {
        if (one == other || one->isHidden() || other->isHidden()) continue;
        QVERIFY2(!one->geometry().intersects(other->geometry()),
                 qPrintable(one->objectName() + " overlaps " + other->objectName()));
      }
    }
    const auto* ok = Child<QPushButton>(info, "okButton");
    QCOMPARE(ok->geometry(), QRect((info.width() - 129) / 2, 136 + 72, 129, 25));
    QVERIFY(ok->geometry().top() > Child<QLabel>(info, "buildValue")->geometry().bottom());
  }

  // A NOR image keeps its small ROM in place before the card header, and Info says so as
  // corvale-cli info does; nothing verifies its checksum.
  void infoShowsTheSmallRomOfANorImage() {
    ScratchFolder folder;
    const auto rom = folder.File("tungsten.rom");
    WriteFile(rom, BuildOs5Rom(Os5TwinPlan()).file);
    Rom opened;
    QCOMPARE(OpenRom(opened, rom.string()).refusedBy, OpenCheck::Accepted);
    InfoDialog info(opened);
    info.show();
    QVERIFY(!Child<QLabel>(info, "smallRomValue")->isHidden());
    QCOMPARE(Child<QLabel>(info, "smallRomValue")->text(),
             "kept in place, in the 131,072 bytes before the card header");
    QCOMPARE(Child<QLabel>(info, "checksumValue")->text(), "none (not verified on Palm OS 5)");
    // The card header's ROM size, to the NOR's end, and the file's length beside it.
    QCOMPARE(Child<QLabel>(info, "romSizeValue")->text(),
             "8,257,536 bytes (8,388,608 in the file)");
    const QList<QLabel*> labels = info.findChildren<QLabel*>();
    for (const QLabel* label : labels) {
      if (!label->isHidden()) QVERIFY(label->x() + label->width() <= info.width() - 12);
    }
    const auto* ok = Child<QPushButton>(info, "okButton");
    QVERIFY(ok->geometry().top() > Child<QLabel>(info, "smallRomValue")->geometry().bottom());
  }

  void infoClosesByEveryWay_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
  }
  void infoClosesByEveryWay() {
    QFETCH(QString, step);
    const RomImage image;
    ModalHand hand({step});
    {
      InfoDialog info(image);
      info.exec();
    }
    QCOMPARE(hand.seen, QStringList{"dialog: Info"});
    QVERIFY(!AnyTopLevel<InfoDialog>());
  }

  // The checksum's sink: each run shows a fresh dialog whose bar starts at 0, follows
  // every progress step (drawing each at once), ignores close requests, and is gone when
  // the sink is.
  void checksumRunsInAFreshDialog() {
    RomPlan plan;
    plan.romSize = 70000;
    plan.databases.resize(1);
    RomImage image;
    QVERIFY(LoadOpenForm(image, BuildRomFile(plan)));
    const std::uint16_t expected = ReferenceChecksum(image.Bytes().data(), image.RomSize());
    const int step = static_cast<int>(ChecksumProgressStep(image.RomSize()));
    QList<int> steps;
    for (int position = step; position <= 70000 - 1; position += step) steps << position;

    ProgressWatch watch;
    QCOMPARE(RomChecksum(image, *dialogs_->ShowChecksumProgress()), expected);
    QVERIFY(!AnyTopLevel<ChecksumProgressDialog>());
    QCOMPARE(watch.maximum, 70000 - 1);
    QCOMPARE(watch.positions, steps);
    QVERIFY(watch.paints >= steps.size());

    image.Write8(600, image.Read8(600) ^ 0xFF);  // another image, another checksum
    QCOMPARE(RomChecksum(image, *dialogs_->ShowChecksumProgress()),
             ReferenceChecksum(image.Bytes().data(), image.RomSize()));
    QCOMPARE(watch.atShow, (QList<QPair<int, int>>{{0, 100}, {0, 100}}));
    QCOMPARE(watch.positions, steps);
  }

  void progressDialogLayout() {
    ChecksumProgressDialog dialog;
    QCOMPARE(dialog.windowTitle(), "Checking ROM");
    QCOMPARE(dialog.size(), QSize(177, 81));
    QCOMPARE(Child<QProgressBar>(dialog, "progressBar")->geometry(), QRect(8, 24, 161, 17));
    const auto* wait = Child<QLabel>(dialog, "waitLabel");
    QCOMPARE(wait->geometry(), QRect(8, 56, 153, 13));
    QCOMPARE(wait->text(), "Please wait...");
  }

  // The title, the authors, and a link to the manual only where it is installed: no web
  // address stands in for one.
  void aboutLayoutAndLinks() {
    AboutDialog about;
    about.show();
    const auto* title = Child<QLabel>(about, "titleLabel");
    auto* writtenBy = Child<QLabel>(about, "writtenByLabel");
    auto* author = Child<QLabel>(about, "authorLabel");
    QCOMPARE(about.windowTitle(), "About");
    QCOMPARE(about.size(), QSize(241, 177));
    QCOMPARE(title->geometry(), QRect(8, 16, 225, 20));
    QCOMPARE(title->text(), QString("Corvale v") + releaseText);
    QVERIFY(title->font().bold());
    QCOMPARE(QFontInfo(title->font()).pixelSize(), 16);
    // "written by" ends just before the authors' name; where the name is moved left, it
    // takes the end of this text along.
    QCOMPARE(writtenBy->pos(), QPoint(8, 68));
    QCOMPARE(writtenBy->text(), "written by");
    QVERIFY(writtenBy->alignment() & Qt::AlignRight);
    QCOMPARE(author->text(), "The Corvale developers");
    QCOMPARE(author->y(), 68);
    QVERIFY(writtenBy->geometry().right() < author->x());
    QVERIFY(author->x() + author->width() <= 241 - 8);
    QVERIFY(author->width() >= author->fontMetrics().horizontalAdvance(author->text()));
    const bool manual = !InstalledManual().empty();
    QCOMPARE(!Child<QLabel>(about, "manualLink")->isHidden(), manual);
    QCOMPARE(!Child<QLabel>(about, "manualLabel")->isHidden(), manual);
    for (const QLabel* label : about.findChildren<QLabel*>())
      QVERIFY2(!label->text().contains("://") && !label->text().contains("@"),
               qPrintable(label->text()));
    QCOMPARE(Child<QPushButton>(about, "okButton")->geometry(), QRect(56, 144, 129, 25));
  }

  // Every message of the logic tells of a refusal or a failure: the warning icon.
  void messageBox() {
    ModalHand hand({"ok"});
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    hand.onLine = [&](const char*, const QString&) {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        icon = box->icon();
      }
    };
    dialogs_->ShowMessage("Error reading <b>x</b>.prc!");
    QCOMPARE(hand.seen, QStringList{"Corvale: Error reading <b>x</b>.prc! [OK]"});
    QCOMPARE(icon, QMessageBox::Warning);
  }
  // The detail line of a refusal wraps between words, never inside the file's path: its
  // spaces are spaces where a line may break.
  void messageDetailWrapsBetweenWords() {
    const QString path = "/home/someone/Palm/Downloads/junk.pdb";
    const QString reason =
        ": the AppInfo offset 2684764046 points past the end of the file (700000 bytes), which "
        "no Palm program writes";
    ModalHand hand({"ok"});
    QStringList lines;
    hand.onLine = [&](const char*, const QString&) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      const auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
      QTextDocument document;
      document.setDefaultFont(label->font());
      document.setDocumentMargin(0);
      document.setHtml(label->text());
      document.setTextWidth(label->contentsRect().width());
      (void)document.size();  // lays the text out
      for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
          const QTextLine line = layout->lineAt(i);
          lines << block.text().mid(line.textStart(), line.textLength());
        }
      }
    };
    dialogs_->ShowMessageWithDetail("Error reading junk.pdb!", (path + reason).toStdString());
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
    QVERIFY2(lines[0].startsWith(path + ":"), qPrintable(lines.join('|')));
    for (int i = 0; i + 1 < lines.size(); ++i) {
      QVERIFY2(lines[i].endsWith(' '), qPrintable(lines.join('|')));
    }
  }

  // Each kind of question with its buttons, and what every way of answering it answers:
  // Esc and the close box answer Cancel where it is offered, otherwise the answer that
  // changes nothing.
  void question_data() {
    QTest::addColumn<QuestionButtons>("buttons");
    QTest::addColumn<QString>("step");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("offered");
    const QString yesNoCancel = "[Yes No Cancel]";
    const QString saveDiscard = "[Save Discard Cancel]";
    const QString replaceOk = "[OK Replace]";
    const QuestionButtons ync = QuestionButtons::YesNoCancel;
    const QuestionButtons sdc = QuestionButtons::SaveDiscardCancel;
    const QuestionButtons rok = QuestionButtons::ReplaceOk;
    QTest::newRow("Yes") << ync << "yes" << Answer::Yes << yesNoCancel;
    QTest::newRow("No") << ync << "no" << Answer::No << yesNoCancel;
    QTest::newRow("Cancel") << ync << "cancel" << Answer::Cancel << yesNoCancel;
    QTest::newRow("close box") << ync << "close" << Answer::Cancel << yesNoCancel;
    QTest::newRow("Esc") << ync << "esc" << Answer::Cancel << yesNoCancel;
    QTest::newRow("Yes/No: Yes") << QuestionButtons::YesNo << "yes" << Answer::Yes << "[Yes No]";
    QTest::newRow("Yes/No: Esc") << QuestionButtons::YesNo << "esc" << Answer::No << "[Yes No]";
    QTest::newRow("Save") << sdc << "save" << Answer::Yes << saveDiscard;
    QTest::newRow("Discard") << sdc << "discard" << Answer::No << saveDiscard;
    QTest::newRow("Save/Discard: Cancel") << sdc << "cancel" << Answer::Cancel << saveDiscard;
    QTest::newRow("Save/Discard: close box") << sdc << "close" << Answer::Cancel << saveDiscard;
    QTest::newRow("Replace") << rok << "replace" << Answer::Yes << replaceOk;
    QTest::newRow("Replace/OK: OK") << rok << "ok" << Answer::No << replaceOk;
    QTest::newRow("Replace/OK: Esc") << rok << "esc" << Answer::No << replaceOk;
    QTest::newRow("Replace/OK: close box") << rok << "close" << Answer::No << replaceOk;
  }
  void question() {
    QFETCH(QuestionButtons, buttons);
    QFETCH(QString, step);
    QFETCH(Answer, answer);
    QFETCH(QString, offered);
    ModalHand hand({step});
    const Answer given =
        dialogs_->AskQuestion({QuestionTopic::RemoveOverlayToo, "Remove also Caf\xE9?", buttons});
    QCOMPARE(given, answer);
    // A refusal that offers a way round it is captioned as the program's messages are.
    const QString caption = buttons == QuestionButtons::ReplaceOk ? "Corvale" : "Warning";
    QCOMPARE(hand.seen,
             QStringList{caption + QString::fromUtf8(": Remove also Caf\u00E9? ") + offered});
    QVERIFY(hand.unexpected.isEmpty());
  }

  // The chosen name need not exist; a name without extension gets the default one.
  void fileChoice_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("existing file") << "Exists.pdb"
                                   << "Exists.pdb";
    QTest::newRow("no such file") << "Missing.pdb"
                                  << "Missing.pdb";
    QTest::newRow("no extension") << "Bare"
                                  << "Bare.prc";
    QTest::newRow("cancelled") << ""
                               << "";
  }
  void fileChoice() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    ScratchFolder folder;
    WriteFile(folder.File("Exists.pdb"), Bytes{1, 2, 3});
    const QString base = QString::fromStdString(folder.Path().string()) + "/";
    ModalHand hand({typed.isEmpty() ? "cancel" : "file:" + base + typed});
    const std::optional<std::string> result = dialogs_->ChooseFileToOpen(
        FileChoice{".prc", "", "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    QCOMPARE(hand.seen, QStringList{"open: Palm OS Files (*.prc, *.pdb) .prc name="});
    if (chosen.isEmpty()) {
      QVERIFY(!result.has_value());
    } else {
      QVERIFY(result.has_value());
      QCOMPARE(QString::fromStdString(*result), base + chosen);
    }
  }

  // Several existing files, in the order typed.
  void filesChoice() {
    ScratchFolder folder;
    const QString base = QString::fromStdString(folder.Path().string()) + "/";
    WriteFile(folder.File("Zulu.prc"), Bytes{1});
    WriteFile(folder.File("Alpha.pdb"), Bytes{2});
    ModalHand hand({"files:" + base + "Zulu.prc|" + base + "Alpha.pdb"});
    const std::vector<std::string> chosen = dialogs_->ChooseFilesToOpen(
        FileChoice{".prc", "", "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    QCOMPARE(hand.seen, QStringList{"open: Palm OS Files (*.prc, *.pdb) .prc name="});
    QVERIFY(hand.unexpected.isEmpty());
    QCOMPARE(chosen, (std::vector<std::string>{(base + "Zulu.prc").toStdString(),
                                               (base + "Alpha.pdb").toStdString()}));
  }

  // The file to save is offered by its name; a name typed without extension gets the
  // default one.
  void saveChoice() {
    ScratchFolder folder;
    const QString base = QString::fromStdString(folder.Path().string()) + "/";
    ModalHand hand({"file:" + base + "Copy"});
    const std::optional<std::string> chosen = dialogs_->ChooseFileToSave(
        FileChoice{".pdb", "Memo.pdb", "Palm OS Record Database (*.pdb)|*.pdb"});
    QCOMPARE(hand.seen, QStringList{"open: Palm OS Record Database (*.pdb) .pdb name=Memo.pdb"});
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), base + "Copy.pdb");
  }

  // The folder of an Extract of several can be a new one: the dialog's New Folder
  // button makes it, and the folder made is the one chosen.
  void folderChoiceMakesANewFolder() {
    ScratchFolder folder;
    const QString base = QString::fromStdString(folder.Path().string());
    bool offered = false;
    ModalHand hand({"click:newFolderButton", "file:" + base + "/New Folder"});
    hand.onLine = [&](const char*, const QString&) {
      auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      const auto* button =
          files != nullptr ? files->findChild<QWidget*>("newFolderButton") : nullptr;
      offered = button != nullptr && button->isVisible() && button->isEnabled();
    };
    const std::optional<std::string> chosen =
        dialogs_->ChooseFolder(FileChoice{"", "", "", "Extract Databases", base.toStdString()});
    QVERIFY(hand.unexpected.isEmpty());
    QVERIFY(offered);
    QVERIFY(std::filesystem::is_directory(folder.File("New Folder")));
    QVERIFY(chosen.has_value());
    QCOMPARE(QDir(QString::fromStdString(*chosen)).absolutePath(), base + "/New Folder");
  }

  // A file dialog opens where the last one was left, unless that folder has gone.
  void fileDialogsOpenWhereTheLastWasLeft() {
    auto first = std::make_unique<ScratchFolder>();
    const QString firstFolder = QString::fromStdString(first->Path().string());
    WriteFile(first->File("A.pdb"), Bytes{1});
    QStringList folders;
    ModalHand hand({"file:" + firstFolder + "/A.pdb", "cancel", "cancel"});
    hand.onLine = [&](const char*, const QString&) {
      if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        folders << files->directory().absolutePath();
      }
    };
    const FileChoice choice{".pdb", "", "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"};
    QVERIFY(dialogs_->ChooseFileToOpen(choice).has_value());
    QVERIFY(!dialogs_->ChooseFileToOpen(choice).has_value());
    first.reset();
    QVERIFY(!dialogs_->ChooseFileToOpen(choice).has_value());
    QCOMPARE(folders.size(), 3);
    QCOMPARE(folders[1], QDir(firstFolder).absolutePath());
    QVERIFY(folders[2] != folders[1]);
    QVERIFY(hand.unexpected.isEmpty());
  }
};

CORVALE_UI_TEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
