// The texts the windows compose: sizes, dates, numbers, names and file filters.
#include <QComboBox>
#include <QFileDialog>
#include <QTest>

#include "rom/palm_time.h"
#include "ui/database_table.h"
#include "ui/form_look.h"
#include "ui/info_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"
#include "ui_test_main.h"

using namespace corvale;

class TextsTest : public QObject {
  Q_OBJECT

 private slots:
  // Bytes in the locale's grouping, and from a kilobyte on a short form: no database
  // shows as 0.
  void sizeColumn_data() {
    QTest::addColumn<quint32>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0u << "0";
    QTest::newRow("under a kilobyte") << 412u << "412";
    QTest::newRow("a kilobyte") << 1024u << "1,024 (1.0 kB)";
    QTest::newRow("a megabyte") << 1048576u << "1,048,576 (1.0 MB)";
    QTest::newRow("widest value") << 0xFFFFFFFFu << "4,294,967,295 (4.0 GB)";
  }
  void sizeColumn() {
    QFETCH(quint32, bytes);
    QFETCH(QString, text);
    QCOMPARE(SizeText(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    QCOMPARE(SizeText(1234567, QLocale(QLocale::German, QLocale::Germany)), "1.234.567 (1,2 MB)");
    // The same grouping as the status bar's free space, in every locale.
    QCOMPARE(SizeText(12345, QLocale::c()), "12,345 (12.1 kB)");
  }

  // Dates of the table in the locale's form; a date never set shows as nothing.
  void tableDates() {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(PalmTimeText(0, english), QString());
    QCOMPARE(PalmTimeText(0x004DC880u, english), "2/29/04 12:00 AM");  // leap day of 1904
    QCOMPARE(PalmTimeText(0x004DC880u + 3661, QLocale(QLocale::German, QLocale::Germany)),
             "29.02.04 01:01");
  }

  // The values are seconds counted from the start of 1904, with 86400 to a day; a part of a day is
  // dropped.
  void creationDate_data() {
    QTest::addColumn<quint32>("palmTime");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0x00000000u << "01/01/1904";
    QTest::newRow("one second short of a day") << 86399u << "01/01/1904";
    QTest::newRow("one whole day") << 86400u << "01/02/1904";
    // 0x004DC880 is 5097600, which is 59 whole days: 31 for January and 28 more lead to February
    // 29.
    QTest::newRow("leap day of 1904") << 0x004DC880u << "02/29/1904";
    // One second more makes 35124 whole days, which is March 1. The row also needs 2000 to count
    // as a leap year although it is divisible by 100.
    QTest::newRow("last second of 2000-02-29") << 0xB4E20DFFu << "02/29/2000";
    // Read as a signed number this would be -1, a second before the epoch, and give a date in
    // 1903.
    QTest::newRow("unsigned, not negative") << 0xFFFFFFFFu << "02/06/2040";
    QTest::newRow("a 1999 ROM") << 0xB2D05E00u << "01/24/1999";
  }
  void creationDate() {
    QFETCH(quint32, palmTime);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(PalmDateText(palmTime)), text);
  }

  void numberText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QString>("text");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("small") << english << quint64{999} << "999";
    QTest::newRow("one group") << english << quint64{2064} << "2,064";
    QTest::newRow("two groups") << english << quint64{2064384} << "2,064,384";
    QTest::newRow("largest free space") << english << quint64{4294967295} << "4,294,967,295";
    QTest::newRow("the locale's separator") << german << quint64{2064384} << "2.064.384";
    QTest::newRow("the C locale groups with commas")
        << QLocale::c() << quint64{2064384} << "2,064,384";
    // Groups of three even where the locale's own format would leave four digits whole
    // or group by two.
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QLocale indian(QLocale::English, QLocale::India);
    QTest::newRow("four digits in Spanish") << spanish << quint64{1234} << "1.234";
    QTest::newRow("millions in Spanish") << spanish << quint64{2001862} << "2.001.862";
    QTest::newRow("threes in India") << indian << quint64{2001862} << "2,001,862";
  }
  void numberText() {
    QFETCH(QLocale, locale);
    QFETCH(quint64, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText(value, locale), text);
  }

  // Names stored in the ROM are Palm OS text (code page 1252); the logic's messages mix
  // file names (UTF-8) with such names.
  void romAndMessageTexts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("palm");
    QTest::addColumn<QString>("display");
    QTest::newRow("plain") << QByteArray("Memo Pad") << "Memo Pad"
                           << "Memo Pad";
    // A lone E9 byte is not valid UTF-8, so DisplayText has to read it as code page 1252 and agree
    // with PalmText.
    QTest::newRow("Latin-1 letter") << QByteArray("Caf\xE9") << QString::fromUtf8("Caf\u00E9")
                                    << QString::fromUtf8("Caf\u00E9");
    // In Latin-1 the bytes 80 to 9F are control characters, so these signs appear only if the text
    // is decoded as code page 1252.
    QTest::newRow("code page 1252 signs")
        << QByteArray("\x80 \x99 \x93x\x94") << QString::fromUtf8("\u20AC \u2122 \u201Cx\u201D")
        << QString::fromUtf8("\u20AC \u2122 \u201Cx\u201D");
    // The same bytes part the two functions: C3 A9 is one letter in UTF-8 but two characters in
    // code page 1252, where every byte stands alone.
    QTest::newRow("UTF-8 file name in a message")
        << QByteArray("Error reading Caf\xC3\xA9.prc!")
        << QString::fromUtf8("Error reading Caf\u00C3\u00A9.prc!")
        << QString::fromUtf8("Error reading Caf\u00E9.prc!");
  }
  void romAndMessageTexts() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, palm);
    QFETCH(QString, display);
    QCOMPARE(PalmText(bytes.toStdString()), palm);
    QCOMPARE(DisplayText(bytes.toStdString()), display);
  }

  // The description stays as the logic wrote it; the file dialog shows it alone and
  // matches the patterns.
  void fileFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qtFilter");
    QTest::addColumn<QString>("shown");
    // Qt takes the patterns from the last parentheses, separated by spaces. The description has
    // parentheses of its own, so the patterns follow in a second pair.
    QTest::newRow("databases") << databaseFileFilter << "Palm OS Files (*.prc, *.pdb) (*.prc *.pdb)"
                               << "Palm OS Files (*.prc, *.pdb)";
    QTest::newRow("ROM files") << "Palm OS ROM Files (*.rom)|*.rom"
                               << "Palm OS ROM Files (*.rom) (*.rom)"
                               << "Palm OS ROM Files (*.rom)";
  }
  void fileFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, qtFilter);
    QFETCH(QString, shown);
    QCOMPARE(QtNameFilter(filter.toStdString()), qtFilter);
    QFileDialog dialog;
    // Hides the last parentheses in the list of types. Without the second pair, the description
    // would lose its own.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The lookup of the combo box below needs Qt's own widgets, which a native dialog does not
    // offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(qtFilter);
    // nameFilters() still returns the full filter with its patterns; the shortening affects just
    // the text shown.
    QCOMPARE(dialog.nameFilters(), QStringList{qtFilter});
    const auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types != nullptr);
    QCOMPARE(types->currentText(), shown);
  }
};

CORVALE_UI_TEST_MAIN(TextsTest)
#include "tst_texts.moc"
