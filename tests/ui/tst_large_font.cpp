// The window and its dialogs at twice the font resolution (QT_FONT_DPI=192, as a
// desktop set to 200 % gives it): every form grows by the same ratio, and no text is
// cut or covered.
#include <QAbstractButton>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>

#include "modal_hand.h"
#include "support/demo_rom.h"
#include "ui/about_dialog.h"
#include "ui/form_look.h"
#include "ui/info_dialog.h"
#include "ui/qt_dialogs.h"
#include "ui_test_main.h"
#include "window_fixture.h"

using namespace corvale;
using namespace corvale::testing;

namespace {

// The text a widget shows, without the accelerator's "&".
QString ShownText(const QWidget* widget) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
  return text.remove('&');
}

// Every label and button of the form shows its whole text, inside the form.
void ExpectTextsFit(const QWidget& form) {
  for (const QWidget* widget : form.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&form)) continue;
    const QString text = ShownText(widget);
    if (text.isEmpty()) continue;
    const QFontMetrics metrics = widget->fontMetrics();
    const QString what = widget->objectName() + ": " + text;
    QVERIFY2(metrics.horizontalAdvance(text) <= widget->width(), qPrintable(what));
    QVERIFY2(metrics.height() <= widget->height(), qPrintable(what));
    const QRect inForm(widget->mapTo(&form, QPoint(0, 0)), widget->size());
    QVERIFY2(form.rect().contains(inForm), qPrintable(what));
  }
}

}  // namespace

class LargeFontTest : public QObject {
  Q_OBJECT

  InstalledQtDialogs dialogs_;

 private slots:
  void init() { dialogs_.Fresh(); }
  void initTestCase() {
    QCOMPARE(FormScale(), 2.0);  // the test runs with QT_FONT_DPI=192
  }

  void windowAndListGrowWithTheFont() {
    ScratchFolder folder;
    const auto rom = folder.File("demo.rom");
    QVERIFY(WriteDemoRom(rom));
    auto window = ShowWindow({rom.string()});
    QVERIFY(StartedUp(*window));
    QCOMPARE(window->minimumSize(), QSize(818, 498));
    ExpectTextsFit(*window);
    // Rows and headers are as tall as the text, and every column starts wide enough for
    // its heading and, in the demo, its texts.
    QTableView* table = Table(*window);
    const QFontMetrics metrics = table->fontMetrics();
    const QHeaderView* header = table->horizontalHeader();
    QVERIFY(header->height() >= metrics.height());
    QVERIFY(table->verticalHeader()->defaultSectionSize() >= metrics.height());
    // The window opens with every column in view, beside a vertical scroll bar too: no
    // horizontal scroll bar on a ROM of more databases than rows.
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                      table->verticalScrollBar());
    QVERIFY2(header->length() + scrollBar <= table->width() - 2 * table->frameWidth(),
             qPrintable(QStringLiteral("%1 + %2 in %3")
                            .arg(header->length())
                            .arg(scrollBar)
                            .arg(table->width())));
    const QAbstractItemModel* model = table->model();
    for (int column = 0; column < model->columnCount(); ++column) {
      const QString heading = model->headerData(column, Qt::Horizontal).toString();
      QVERIFY2(metrics.horizontalAdvance(heading) <= table->columnWidth(column),
               qPrintable(heading));
      if (column == DatabaseTableModel::AttributesColumn) continue;  // long lists are cut
      for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, column).data().toString();
        QVERIFY2(metrics.horizontalAdvance(text) <= table->columnWidth(column), qPrintable(text));
      }
    }
  }

  // The program at 96 dpi, as a run at the usual font resolution, taking the robot's steps
  // and closing, which writes its settings where this process reads them
  // ($XDG_CONFIG_HOME/Corvale/Corvale.conf).
  static bool RunAtTheUsualResolution(const std::filesystem::path& rom, QStringList steps,
                                      const QString& dpi = QStringLiteral("96")) {
    const QString settingsFile = QSettings(settingsName, settingsName).fileName();
    QProcess process;
    // The same platform and screen as this process's, at the other resolution.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_FONT_DPI", dpi);
    environment.insert("XDG_CONFIG_HOME", QFileInfo(settingsFile).absoluteDir().absolutePath() +
                                              QStringLiteral("/.."));
    steps << "main:close";
    environment.insert("CORVALE_ROBOT_STEPS", steps.join('\n'));
    process.setProcessEnvironment(environment);
    process.start(CORVALE_ROBOT, {QString::fromStdString(rom.string())});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return false;
    return !process.readAllStandardOutput().contains("unexpected");
  }

  // The window's own size as that run left it comes back as large for its text: twice
  // the pixels at twice the resolution, but never beyond the screen's work area; a run at
  // this resolution on this screen gets its pixels back.
  void windowSizeOutlastsAChangeOfScale_data() {
    QTest::addColumn<QSize>("left");
    QTest::addColumn<QString>("dpi");
    QTest::newRow("room on the screen") << QSize(700, 450) << "96";
    QTest::newRow("more than the screen") << QSize(1400, 1000) << "96";
    QTest::newRow("the same resolution") << QSize(1500, 950) << "192";
  }
  void windowSizeOutlastsAChangeOfScale() {
    QFETCH(QSize, left);
    QFETCH(QString, dpi);
    ScratchFolder folder;
    const auto rom = folder.File("demo.rom");
    QVERIFY(WriteDemoRom(rom));
    QVERIFY(RunAtTheUsualResolution(
        rom, {QStringLiteral("main:resize:%1x%2").arg(left.width()).arg(left.height())}, dpi));
    auto window = ShowWindow({rom.string()});
    QVERIFY(StartedUp(*window));
    const QSize area = window->screen()->availableGeometry().size();
    const QSize twice = (dpi == "192" ? left : left * 2).expandedTo(window->minimumSize());
    const QSize size = window->size();
    const QString shown = QStringLiteral("%1x%2 for %3x%4 on %5x%6")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(twice.width())
                              .arg(twice.height())
                              .arg(area.width())
                              .arg(area.height());
    QVERIFY2(size.width() <= area.width() && size.height() <= area.height(), qPrintable(shown));
    if (dpi == "192") QCOMPARE(size, left);
    const auto about = [](int width, int wanted) {
      return width >= wanted * 9 / 10 && width <= wanted * 11 / 10;
    };
    if (twice.width() <= area.width() - 32 && twice.height() <= area.height() - 96) {
      QVERIFY2(about(size.width(), twice.width()) && about(size.height(), twice.height()),
               qPrintable(shown));
    } else {
      QVERIFY2(size.width() >= std::min(twice.width(), area.width()) * 9 / 10, qPrintable(shown));
    }
    QVERIFY(window->close());
  }

  // The table's columns as a run at the usual font resolution left them come back at
  // twice the resolution as wide for their text: twice the pixels, in the same order,
  // hidden and sorted as they were.
  void columnLayoutOutlastsAChangeOfScale() {
    ScratchFolder folder;
    const auto rom = folder.File("demo.rom");
    QVERIFY(WriteDemoRom(rom));
    const QString name = QString::number(DatabaseTableModel::NameColumn);
    const QString creator = QString::number(DatabaseTableModel::CreatorColumn);
    const QString created = QString::number(DatabaseTableModel::CreatedColumn);
    QVERIFY(RunAtTheUsualResolution(
        rom, {"main:column:" + name + ":300", "main:column:" + created + ":150",
              "main:move:" + creator + ":1", "main:click:column" + created + "Action",
              "main:sort:" + name + ":desc"}));
    QVERIFY(QSettings(settingsName, settingsName).contains("window/columnWidths"));

    auto window = ShowWindow({rom.string()});
    QVERIFY(StartedUp(*window));
    const QHeaderView* header = Table(*window)->horizontalHeader();
    // Twice the pixels, within what the fonts' hinting makes of twice the text.
    const auto about = [](int width, int twice) {
      return width >= twice * 9 / 10 && width <= twice * 11 / 10;
    };
    QVERIFY2(about(header->sectionSize(DatabaseTableModel::NameColumn), 600),
             qPrintable(QString::number(header->sectionSize(DatabaseTableModel::NameColumn))));
    QCOMPARE(header->visualIndex(DatabaseTableModel::CreatorColumn), 1);
    QVERIFY(header->isSectionHidden(DatabaseTableModel::CreatedColumn));
    QCOMPARE(header->sortIndicatorSection(), DatabaseTableModel::NameColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Shown again, the hidden column has the width it had, at this scale.
    Table(*window)->setColumnHidden(DatabaseTableModel::CreatedColumn, false);
    QVERIFY2(about(header->sectionSize(DatabaseTableModel::CreatedColumn), 300),
             qPrintable(QString::number(header->sectionSize(DatabaseTableModel::CreatedColumn))));
    QVERIFY(window->close());
  }

  void dialogsGrowWithTheFont() {
    ScratchFolder folder;
    const auto rom = folder.File("demo.rom");
    QVERIFY(WriteDemoRom(rom));
    auto window = ShowWindow({rom.string()});
    QVERIFY(StartedUp(*window));
    InfoDialog info(window->OpenedRom());
    info.show();
    QCOMPARE(info.height(), 482);  // (169 + 72) at twice the size
    QVERIFY(info.width() >= 674);
    ExpectTextsFit(info);
    AboutDialog about;
    about.show();
    QCOMPARE(about.size(), QSize(482, 354));
    ExpectTextsFit(about);
  }
};

CORVALE_UI_TEST_MAIN(LargeFontTest)
#include "tst_large_font.moc"
