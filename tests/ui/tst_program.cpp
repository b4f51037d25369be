// Whole runs of the corvale program as a process: start-up, refusals, closing, and the
// exit code. The program runs with a hand in it that answers its dialogs as scripted and
// prints what each showed.
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "ui_test_main.h"

using namespace corvale::testing;

namespace {

// Result of one program run. An exitCode of -1 covers both a timeout and a crash; seen keeps the
// dialog texts in the order they were printed, and errors stays empty unless the run timed out or
// printed an unexpected line.
struct Run {
  int exitCode = -1;
  QStringList seen;
  QString errors;
};

// Starts the robot build in folder, waits for it to end and sorts its standard output by line
// prefix. Relative arguments such as test.rom resolve against folder, since it is also the working
// directory.
Run RunProgram(const QString& folder, const QStringList& arguments, const QStringList& steps,
               const QString& home) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // Steps are separated by newlines, so a single step must not contain one.
  environment.insert("CORVALE_ROBOT_STEPS", steps.join('\n'));
  environment.insert("HOME", home);
  // An inherited XDG_CONFIG_HOME would take precedence over HOME and send the settings outside the
  // scratch folder.
  environment.remove("XDG_CONFIG_HOME");
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  process.start(CORVALE_ROBOT, arguments);
  Run run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    // Waits again after the kill so that the process is gone before its QProcess is destroyed.
    process.waitForFinished();
    run.errors = "did not end";
    return run;
  }
  // QProcess gives a meaningful exitCode() only after a normal exit, so a crash is mapped to -1,
  // which no row expects.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
    // The prefix "seen: " is 6 characters long, so mid(6) leaves just the dialog text.
    if (line.startsWith("seen: ")) run.seen << line.mid(6);
    if (line.startsWith("unexpected: ")) run.errors += line + '\n';
  }
  return run;
}

RomPlan TwoDatabases() {
  RomPlan plan;
  plan.databases.resize(2);
  plan.databases[0].name = "First";
  plan.databases[1].name = "Second";
  plan.databases[1].creator = "scnd";
  return plan;
}

// The files below a folder, as paths relative to it.
QStringList FilesBelow(const std::filesystem::path& folder) {
  QStringList files;
  // The iterator throws if folder does not exist, which is why run() creates home before anything
  // lists it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) {
      files << QString::fromStdString(std::filesystem::relative(entry.path(), folder).string());
    }
  }
  return files;
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row is one run. In seen, %1 stands for the scratch folder, whose path is known only once
  // run() has created it.
  void run_data() {
    QTest::addColumn<QString>("rom");  // what test.rom holds: "good", "short", "bad checksum"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("savedDatabases");  // databases in Corvale.ROM; -1: none written
    const QString romDialog = "open: Palm OS ROM Files (*.rom) .rom name=";
    QTest::newRow("opened and closed") << "good" << QStringList{"test.rom"}
                                       << QStringList{"main:close"} << QStringList{} << 0 << -1;
    // The plan holds two databases and one is removed, so the saved file must hold 1. The second
    // argument names a file that does not exist, yet no dialog about it is expected.
    QTest::newRow("edited and closed")
        << "good" << QStringList{"test.rom", "ignored.rom"}
        << QStringList{"main:click:removeAction", "main:close", "save"}
        << QStringList{"Warning: Save the changes to test.rom before closing? {Save writes them to "
                       "%1/Corvale.ROM; Discard leaves them behind.} [Save Discard Cancel]"}
        << 0 << 1;
    QTest::newRow("unknown option")
        << "good" << QStringList{"--frob"} << QStringList{} << QStringList{} << 2 << -1;
    QTest::newRow("chosen in the dialog")
        << "good" << QStringList{} << QStringList{"file:test.rom", "main:close"}
        << QStringList{romDialog} << 0 << -1;
    QTest::newRow("dialog cancelled")
        << "good" << QStringList{"missing.rom"} << QStringList{"ok", "cancel"}
        << QStringList{"Corvale: Can't find missing.rom! [OK]", romDialog} << 1 << -1;
    // 33280 is one byte below the smallest accepted length, 33281, so this row pins the lower
    // bound.
    QTest::newRow("too short")
        << "short" << QStringList{"test.rom"} << QStringList{"ok"}
        << QStringList{"Corvale: File is corrupted or not a valid ROM image! {%1/test.rom: file "
                       "length 33280 bytes, outside 33281..8388608} [OK]"}
        << 1 << -1;
    // The checksums in the text depend on the bytes built from TwoDatabases() and on the byte
    // flipped in run(); changing either can call for new values here.
    QTest::newRow("checksum wrong")
        << "bad checksum" << QStringList{"test.rom"} << QStringList{"ok"}
        << QStringList{"Corvale: Error reading test.rom! {%1/test.rom: stored checksum 0x9158, computed 0x948C; not a TRG ROM} [OK]"} << 1 << -1;
  }
  void run() {
    QFETCH(QString, rom);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, seen);
    QFETCH(int, exitCode);
    QFETCH(int, savedDatabases);
    ScratchFolder folder;
    Bytes file = BuildRomFile(TwoDatabases());
    if (rom == "short") file.resize(33280);
    // XOR with 0xFF inverts all eight bits, so the byte differs whatever it held before.
    if (rom == "bad checksum") file[600] ^= 0xFF;
    WriteFile(folder.File("test.rom"), file);
    std::filesystem::create_directory(folder.File("home"));

    const Run run = RunProgram(QString::fromStdString(folder.Path().string()), arguments, steps,
                               QString::fromStdString(folder.File("home").string()));
    // Checked first, so that a timeout is reported as such and not as a mismatch in dialogs or
    // exit code.
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    QStringList expected;
    for (const QString& line : seen)
      expected << QString(line).replace("%1", QString::fromStdString(folder.Path().string()));
    QCOMPARE(run.seen, expected);
    QCOMPARE(run.exitCode, exitCode);
    // The opened ROM is never written; the settings go where the desktop keeps them.
    QCOMPARE(ReadFile(folder.File("test.rom")), file);
    for (const QString& kept : FilesBelow(folder.File("home")))
      QVERIFY2(kept.startsWith(".config/"), qPrintable(kept));
    if (exitCode == 0) {
      QVERIFY(FilesBelow(folder.File("home")).contains(".config/Corvale/Corvale.conf"));
    }
    const auto output = folder.File("Corvale.ROM");
    // Any count from 0 up requires the file to exist, while -1 requires that it does not.
    QCOMPARE(std::filesystem::exists(output), savedDatabases >= 0);
    if (savedDatabases >= 0) {
      const Bytes saved = ReadFile(output);
      QVERIFY(VerifyFile(saved).empty());
      QCOMPARE(DecodeFile(saved).databases.size(), std::size_t(savedDatabases));
    }
  }
};

CORVALE_UI_TEST_MAIN(ProgramTest)
#include "tst_program.moc"
