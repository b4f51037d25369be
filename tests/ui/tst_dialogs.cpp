// The Info, progress and About dialogs, and the Qt side of the user-dialog seam.
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <filesystem>

#include "lifecycle/session.h"
#include "modal_hand.h"
#include "rom/checksum.h"
#include "rom/image.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "ui/about_dialog.h"
#include "ui/checksum_progress_dialog.h"
#include "ui/info_dialog.h"
#include "ui/links.h"
#include "ui/qt_dialogs.h"
#include "ui_test_main.h"

using namespace corvale;
using namespace corvale::testing;

namespace {

// Receives the targets that the About dialog hands to the desktop.
class LinkCatcher : public QObject {
  Q_OBJECT

 public:
  QStringList opened;

 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

// Watches every progress dialog the checksum shows: the bar when the dialog appears,
// each position it is set to, how often the bar is drawn, and close requests made
// before the run (which must not end it).
class ProgressWatch : public QObject {
 public:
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
      atShow << qMakePair(dialog->ProgressBar1->value(), dialog->ProgressBar1->maximum());
      positions.clear();
      connect(dialog->ProgressBar1, &QProgressBar::valueChanged, this, [this, dialog](int value) {
        positions << value;
        maximum = dialog->ProgressBar1->maximum();
      });
      dialog->ProgressBar1->installEventFilter(this);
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

  QtUserDialogs dialogs_;

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    SetDialogs(&dialogs_);
  }
  void cleanupTestCase() { SetDialogs(nullptr); }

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
    ResetSession();
    QVERIFY(LoadOpenForm(BuildRomFile(plan)));

    InfoDialog info;
    QCOMPARE(FInfo, &info);
    info.show();
    QCOMPARE(info.windowTitle(), "Info");
    QCOMPARE(info.size(), QSize(337, 169));
    QCOMPARE(info.minimumSize(), info.maximumSize());
    const struct {
      QLabel* label;
      QPoint position;
      const char* text;
    } expected[] = {
        {info.CardInfo, {64, 8}, "Card Info"},
        {info.Label1, {24, 48}, "Name:"},
        {info.CName, {96, 48}, "Card \u00E9"},
        {info.Label2, {24, 72}, "Manufacturer:"},
        {info.Manuf, {96, 72}, "Maker"},
        {info.Label3, {24, 96}, "Creation date:"},
        {info.CreationDate, {96, 96}, "01/24/1999"},
        {info.ROMInfo, {224, 8}, "ROM Info"},
        {info.Label4, {192, 48}, "Name:"},
        {info.RName, {256, 48}, "My Store"},
        {info.Label5, {192, 72}, "Databases:"},
        {info.Databases, {256, 72}, "3"},
        {info.Label6, {192, 96}, "Free space:"},
        {info.FreeSpace, {256, 96}, "1,234,566"},
    };
    for (const auto& item : expected) {
      QCOMPARE(item.label->text(), QString::fromUtf8(item.text));
      QCOMPARE(item.label->pos(), item.position);
      // Sized to the text: nothing is cut off.
      QVERIFY(item.label->width() >=
              item.label->fontMetrics().horizontalAdvance(item.label->text()));
    }
    QVERIFY(info.CardInfo->font().bold());
    QCOMPARE(info.CardInfo->font().pixelSize(), 13);
    QCOMPARE(info.OKButton->geometry(), QRect(104, 136, 129, 25));
    QCOMPARE(info.OKButton->text(), "OK");
  }

  void infoClosesByEveryWay_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
  }
  void infoClosesByEveryWay() {
    QFETCH(QString, step);
    ResetSession();
    ModalHand hand({step});
    {
      InfoDialog info;
      info.exec();
    }
    QCOMPARE(hand.seen, QStringList{"dialog: Info"});
    QVERIFY(FInfo == nullptr);
  }

  // Each run shows a fresh dialog whose bar starts at 0, reports every progress step
  // (drawing each at once), ignores close requests, and returns the image's checksum.
  void checksumRunsInAFreshDialog() {
    RomPlan plan;
    plan.romSize = 70000;
    plan.databases.resize(1);
    ResetSession();
    QVERIFY(LoadOpenForm(BuildRomFile(plan)));
    const std::uint16_t expected = ReferenceChecksum(RomImage().data(), RomSize());
    const int step = static_cast<int>(ChecksumProgressStep(RomSize()));
    QList<int> steps;
    for (int position = step; position <= 70000 - 1; position += step) steps << position;

    ProgressWatch watch;
    QCOMPARE(ChecksumWithProgress(), expected);
    QVERIFY(FCRC == nullptr);
    QCOMPARE(watch.maximum, 70000 - 1);
    QCOMPARE(watch.positions, steps);
    QVERIFY(watch.paints >= steps.size());

    Write8(600, Read8(600) ^ 0xFF);  // another image, another checksum
    QCOMPARE(ChecksumWithProgress(), ReferenceChecksum(RomImage().data(), RomSize()));
    QCOMPARE(watch.atShow, (QList<QPair<int, int>>{{0, 100}, {0, 100}}));
    QCOMPARE(watch.positions, steps);
  }

  void progressDialogLayout() {
    ChecksumProgressDialog dialog;
    QCOMPARE(dialog.windowTitle(), "Checking ROM");
    QCOMPARE(dialog.size(), QSize(177, 81));
    QCOMPARE(dialog.ProgressBar1->geometry(), QRect(8, 24, 161, 17));
    QCOMPARE(dialog.Label1->geometry(), QRect(8, 56, 153, 13));
    QCOMPARE(dialog.Label1->text(), "Please wait...");
    QVERIFY(!dialog.Timer1->isActive());
  }

  void aboutLayoutAndLinks() {
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    AboutDialog about;
    about.Title->setText(aboutTitleText);
    about.show();
    QCOMPARE(about.windowTitle(), "About");
    QCOMPARE(about.size(), QSize(241, 177));
    QCOMPARE(about.Title->geometry(), QRect(8, 16, 225, 20));
    QCOMPARE(about.Title->text(), "Corvale v0.96beta2");
    QVERIFY(about.Title->font().bold());
    QCOMPARE(about.Title->font().pixelSize(), 16);
    QCOMPARE(about.Label1->geometry(), QRect(8, 68, 113, 13));
    QCOMPARE(about.Label1->text(), "written by");
    QVERIFY(about.Label1->alignment() & Qt::AlignRight);
    QCOMPARE(about.Label2->geometry(), QRect(8, 96, 225, 13));
    QCOMPARE(about.Label2->text(), "get the latest release at:");
    QCOMPARE(about.MailTo->text(), "The Corvale developers");
    QCOMPARE(about.ReleaseLink->text(), "https://example.org/corvale/releases");
    // At the designed place where the text fits there, else moved left to stay inside.
    const struct {
      QLabel* link;
      QPoint designed;
    } links[] = {{about.MailTo, {124, 68}}, {about.ReleaseLink, {66, 112}}};
    for (const auto& [link, designed] : links) {
      QCOMPARE(link->y(), designed.y());
      if (designed.x() + link->width() <= 241) {
        QCOMPARE(link->x(), designed.x());
      } else {
        QVERIFY(link->x() < designed.x());
      }
      QVERIFY(link->x() >= 0 && link->geometry().right() < 241);
    }
    QVERIFY(about.Label1->geometry().right() < about.MailTo->x());
    for (QLabel* link : {about.MailTo, about.ReleaseLink}) {
      QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
      QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
      QVERIFY(!link->font().underline());
      QVERIFY(link->width() >= link->fontMetrics().horizontalAdvance(link->text()));
    }
    QCOMPARE(about.OKButton->geometry(), QRect(56, 144, 129, 25));

    QTest::mouseClick(about.MailTo, Qt::LeftButton);
    QTest::mouseClick(about.ReleaseLink, Qt::LeftButton);
    QCOMPARE(catcher.opened,
             (QStringList{"mailto:corvale@example.org", "https://example.org/corvale/releases"}));
    QVERIFY(about.isVisible());
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler("https");
  }

  void messageBox() {
    ModalHand hand({"ok"});
    dialogs_.ShowMessage("Error reading <b>x</b>.prc!");
    QCOMPARE(hand.seen, QStringList{"Corvale: Error reading <b>x</b>.prc! [OK]"});
  }

  // Closing or escaping a question with Cancel answers Cancel; a Yes/No question
  // answers No.
  void question_data() {
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << true << "yes" << int(Answer::Yes);
    QTest::newRow("No") << true << "no" << int(Answer::No);
    QTest::newRow("Cancel") << true << "cancel" << int(Answer::Cancel);
    QTest::newRow("close box") << true << "close" << int(Answer::Cancel);
    QTest::newRow("Esc") << true << "esc" << int(Answer::Cancel);
    QTest::newRow("Yes/No: Yes") << false << "yes" << int(Answer::Yes);
    QTest::newRow("Yes/No: Esc") << false << "esc" << int(Answer::No);
  }
  void question() {
    QFETCH(bool, withCancel);
    QFETCH(QString, step);
    QFETCH(int, answer);
    ModalHand hand({step});
    const Answer given = dialogs_.AskQuestion(
        "Remove also Caf\xE9?", withCancel ? QuestionButtons::YesNoCancel : QuestionButtons::YesNo);
    QCOMPARE(int(given), answer);
    QCOMPARE(hand.seen, QStringList{QString::fromUtf8("Warning: Remove also Caf\u00E9? [") +
                                    (withCancel ? "Yes No Cancel]" : "Yes No]")});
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
    const std::optional<std::string> result = dialogs_.ChooseFileToOpen(
        FileChoice{".prc", "", "Palm OS Files (*.prc, *.pdb)|*.prc;*.pdb"});
    QCOMPARE(hand.seen, QStringList{"open: Palm OS Files (*.prc, *.pdb) .prc name="});
    if (chosen.isEmpty()) {
      QVERIFY(!result.has_value());
    } else {
      QVERIFY(result.has_value());
      QCOMPARE(QString::fromStdString(*result), base + chosen);
    }
  }
};

CORVALE_UI_TEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
