// corvale-cli run as a process on builder ROMs and database files: what each command
// prints and how it ends, that a batch is all or nothing, and that its result is the
// result of the same steps done through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "cli/json_reader.h"
#include "databases/database_file_reader.h"
#include "databases/edit_fixture.h"
#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/version.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/database_file_builder.h"
#include "support/heap_checker.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"

namespace corvale::testing {
namespace {

namespace fs = std::filesystem;

// A store sorted by type+creator: a record database, an application with its overlay,
// and a system database, plus a name that needs escaping.
RomPlan StoreWithSystemDatabases() {
  RomPlan plan;
  // The tests compare these texts and the date literally, so a change here has to be carried into
  // the info tests.
  plan.cardName = "Card One";
  plan.manufacturer = "Maker Inc";
  // The value is 3,000,000,000 seconds counted from 1904-01-01, which falls on 24 January 1999 at
  // 05:20.
  plan.cardCreated = 0xB2D0'5E00;  // 1999-01-24
  plan.storeName = "Store One";
  // The order fixes the positions the tests write out as numbers: #1 Notes, #2 Odd, #3 App, #4
  // Boot, #5 App_enUS. It is byte order of type+creator, where capitals come before small letters:
  // DATANote, DATAOdd!, applAbcd, bootpsys, ovlyAbcd. Inserting an entry shifts the numbers in
  // many expectations.
  plan.databases = {
      {.name = "Notes",
       .type = "DATA",
       .creator = "Note",
       .records = {Record(Pattern(33, 3)), Record(Pattern(64, 9))}},
      {.name = std::string("Odd\x01\xE9\"\\", 7),
       .type = "DATA",
       .creator = "Odd!",
       .records = {Record(Pattern(10, 5))}},
      {.name = "App",
       .resource = true,
       .type = "appl",
       .creator = "Abcd",
       .records = {Resource("code", 1, Pattern(120, 7)), Resource("tAIN", 1000, Pattern(7, 2))}},
      {.name = "Boot",
       .resource = true,
       .type = "boot",
       .creator = "psys",
       .records = {Resource("boot", 1, Pattern(40, 4))}},
      {.name = "App_enUS",
       .resource = true,
       .type = "ovly",
       .creator = "Abcd",
       .records = {Resource("tSTR", 1, Pattern(21, 6))}},
  };
  return plan;
}

// Its key applZed1 sorts behind applAbcd and before bootpsys, so imported into the standard store
// it lands at #4, right after App.
DatabaseFile AppFile() {
  DatabaseFile file;
  file.name = "Zed App";
  file.type = "appl";
  file.creator = "Zed1";
  file.resource = true;
  file.records = {PatternRecord(301, 1), PatternRecord(64, 2), PatternRecord(1, 3)};
  return file;
}

// Its key DATAMemo sorts before DATANote, so an import into the standard store puts it at #1 and
// moves the other databases one position down.
DatabaseFile DataFile() {
  DatabaseFile file;
  file.name = "Memo Data";
  file.type = "DATA";
  file.creator = "Memo";
  file.gap = true;
  file.records = {PatternRecord(99, 4), PatternRecord(250, 5)};
  return file;
}

// The ROM with the stamped bytes (checksum and store date) cleared, which differ between
// two saves made at different moments.
Bytes WithoutStamps(Bytes rom) {
  for (const std::uint32_t at : {layout4.checksumField, layout4.checksumField + 1}) rom.at(at) = 0;
  for (std::uint32_t at = layout4.storeCreated; at < layout4.storeCreated + 4; ++at) rom.at(at) = 0;
  return rom;
}

// Compares two saved images byte by byte and reports the first offset that differs, which is more
// use than a dump of two whole ROMs.
void ExpectSameExceptStamps(const Bytes& expected, const Bytes& actual) {
  // The sizes have to agree before the search below, since std::mismatch walks the second range
  // for as long as the first one lasts. A failure here returns from this helper, and the calling
  // test goes on.
  ASSERT_EQ(expected.size(), actual.size());
  const Bytes a = WithoutStamps(expected);
  const Bytes b = WithoutStamps(actual);
  const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
  EXPECT_TRUE(differ.first == a.end())
      << "first difference at offset " << (differ.first - a.begin());
}

// The bare names of what lies directly in the folder. They are sorted because a directory iterator
// promises no order. The order is by bytes, so "App.prc" comes before "App_enUS.prc" and "Notes
// (2).pdb" before "Notes.pdb".
std::vector<std::string> FolderContents(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the options in one expression, so that a row of a case table can say what standard input
// is and what it carries.
CliOptions Input(CliInput kind, std::string text) {
  CliOptions options;
  options.kind = kind;
  options.input = std::move(text);
  return options;
}

class CliTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.File(name).string(); }
  // Runs in the scratch folder, so that files can be named there as a person types them.
  CliOptions InScratch() const {
    CliOptions options;
    options.workingDirectory = folder_.Path().string();
    return options;
  }
  std::string Output() const { return Path("Corvale.ROM"); }

  // An empty build is reported as a failure but does not end the test, because the helper has to
  // return a path and so cannot use ASSERT.
  std::string WriteRom(const RomPlan& plan, const std::string& name = "Store.rom") {
    const Bytes file = BuildRomFile(plan);
    EXPECT_FALSE(file.empty());
    WriteFile(Path(name), file);
    return Path(name);
  }
  std::string WriteDatabase(const DatabaseFile& file, const std::string& name) {
    WriteFile(Path(name), file.Build());
    return Path(name);
  }
  // A resource database "Boot" of creator psys, as the store's own: a duplicate to import
  // and a system database to remove.
  std::string WriteSystemDatabase(const std::string& name) {
    // What makes it the same database as the store's #4 is name, type and creator; the records
    // play no part in that.
    DatabaseFile boot;
    boot.name = "Boot";
    boot.type = "boot";
    boot.creator = "psys";
    boot.resource = true;
    boot.records = {PatternRecord(40, 4)};
    return WriteDatabase(boot, name);
  }

  // A file that add or remove wrote: its heap is sound in file form, its checksum right,
  // and the command line accepts it when it opens it again.
  void ExpectWrittenRomSound(const std::string& path) {
    // Names the file in the output of a failure below, as some tests call this helper for several
    // files.
    SCOPED_TRACE(path);
    const Bytes written = ReadFile(path);
    EXPECT_FILE_HEAP_OK(written);
    // The second opinion comes from a separate process, which has to read the file from the disk
    // with no state left from the one that wrote it.
    const CliRun verify = RunCli({"verify", path});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
  }

  // The same ROM opened in this process, as the window would open it.
  void OpenInLibrary(const std::string& path) {
    library = Rom{};
    const OpenReport report = OpenRom(library, FullPath(path));
    ASSERT_EQ(report.refusedBy, OpenCheck::Accepted) << OpenDiagnosis(library, report);
  }

  // The ROM opened in this process.
  Rom library;
  RomImage& image = library.image;

  ScratchFolder folder_;
  // Plays the person for steps done through the library: it answers questions from `answers` and
  // keeps the messages and questions for comparison. The child processes never meet it.
  ScriptedDialogs dialogs_;
};

// Errors in the arguments themselves end with exit code 2, nothing on standard output and a text
// on standard error. A command that was understood but refused ends with 1, as the later tests
// check.
TEST_F(CliTest, UsageErrorsExitWithTwoAndAUsageLine) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // A piece of text looked for anywhere in standard error, so the wording around it may change
    // without touching this table.
    const char* usage;
  } cases[] = {
      {"no command", {}, "Usage: corvale-cli [OPTIONS] SUBCOMMAND"},
      {"unknown command", {"frob", rom}, "Usage: corvale-cli [OPTIONS] SUBCOMMAND"},
      {"no ROM", {"list"}, "Usage: corvale-cli list"},
      {"unknown option", {"info", rom, "--bogus"}, "Usage: corvale-cli info"},
      {"an option of another command",
       {"remove", rom, "App", "--replace"},
       "Usage: corvale-cli remove"},
      {"add without files", {"add", rom}, "Usage: corvale-cli add"},
      {"remove without databases", {"remove", rom}, "Usage: corvale-cli remove"},
      {"bad overlay answer",
       {"remove", rom, "App", "--overlays=maybe"},
       "Usage: corvale-cli remove"},
      {"output without a path", {"add", rom, Path("x.prc"), "-o"}, "Usage: corvale-cli add"},
      {"output of an empty name",
       {"add", rom, Path("x.prc"), "-o", ""},
       "-o needs the name of the file to write, not an empty one"},
      {"output that is a folder",
       {"remove", rom, "App", "-o", folder_.Path().string()},
       "give the name of the file to write"},
      {"output that ends in a slash",
       {"add", rom, Path("x.prc"), "--output", Path("new/")},
       "give the name of the file to write"},
      {"a position that is not a number",
       {"remove", rom, "#2x"},
       "\"#2x\" is not a position: write # and the digits 'list' shows"},
      {"a bare #", {"remove", rom, "#"}, "\"#\" is not a position"},
      {"--in-place with another output",
       {"remove", rom, "App", "--in-place", "-o", Path("other.rom")},
       "corvale-cli: --in-place writes over the opened ROM, but -o names "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.usage), std::string::npos) << run.err;
  }
  // No output was made in any case. The file x.prc named above does not exist either: had a
  // command got as far as reading it, the exit code would have been 1 and not 2.
  EXPECT_EQ(FolderContents(folder_.Path()), std::vector<std::string>{"Store.rom"});
}

TEST_F(CliTest, HelpAndVersionNeedNoDisplay) {
  CliOptions noDisplay;
  noDisplay.withoutVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const CliRun version = RunCli({"--version"}, noDisplay);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("corvale-cli ") + releaseText + "\n");
  for (const std::string command : {"info", "list", "verify", "add", "remove"}) {
    SCOPED_TRACE(command);
    const CliRun help = RunCli({command, "--help"}, noDisplay);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: corvale-cli " + command), std::string::npos) << help.out;
  }
  EXPECT_NE(RunCli({"remove", "--help"}).out.find("#N"), std::string::npos);

  // The windowing toolkit is not even linked.
  const std::string libraries = Path("libraries.txt");
  ASSERT_EQ(std::system(("ldd " + CliPath() + " > " + libraries).c_str()), 0);
  const Bytes listing = ReadFile(libraries);
  EXPECT_EQ(std::string(listing.begin(), listing.end()).find("Qt"), std::string::npos);
}

TEST_F(CliTest, InfoAsTextAndJson) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  OpenInLibrary(rom);
  const std::uint32_t freeBytes = FreeBytes(image);

  // The free space the saved file will have is what a save that moves nothing leaves.
  ASSERT_EQ(RunCli({"set", rom, "Notes", "--version", "1", "-o", Path("saved.rom")}).exitCode, 0);
  const std::uint32_t savedFree = DecodeFile(ReadFile(Path("saved.rom"))).freeBytes;
  const Bytes file = ReadFile(rom);
  char sum[8];
  std::snprintf(sum, sizeof sum, "0x%04X", ReferenceChecksum(file.data(), 1048576));

  const CliRun text = RunCli({"info", rom});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "Card name:      Card One\n"
            "Manufacturer:   Maker Inc\n"
            "Creation date:  01/24/1999\n"
            "Header version: 3\n"
            "ROM size:       1048576 bytes in the file, 2064384 once opened\n"
            "Checksum:       " +
                std::string(sum) + " stored, " + sum +
                " computed\n"
                "Small ROM:      none\n"
                "Store name:     Store One\n"
                "Databases:      5\n"
                "Free space:     " +
                std::to_string(freeBytes) + " bytes once opened, " + std::to_string(savedFree) +
                " in the saved file\n");

  const CliRun json = RunCli({"info", "--json", rom});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const auto parsed = JsonReader::Parse(json.out);
  ASSERT_TRUE(parsed) << json.out;
  const Json& info = *parsed;
  EXPECT_EQ(info["card"]["name"].text, "Card One");
  EXPECT_EQ(info["card"]["manufacturer"].text, "Maker Inc");
  EXPECT_EQ(info["card"]["created"].number, 0xB2D0'5E00);
  EXPECT_EQ(info["card"]["createdDate"].text, "1999-01-24");
  EXPECT_EQ(info["store"]["name"].text, "Store One");
  EXPECT_EQ(info["store"]["databases"].number, 5);
  EXPECT_EQ(info["store"]["freeBytes"].number, freeBytes);
  EXPECT_EQ(info["headerVersion"].number, 3);
  EXPECT_EQ(info["romSize"].number, 1048576);  // as in the file, before opening grew it
  EXPECT_EQ(info["romSizeOpened"].number, 2064384);
  EXPECT_EQ(info["store"]["freeBytesSaved"].number, savedFree);
  EXPECT_EQ(info["checksum"]["stored"].number, ReferenceChecksum(file.data(), 1048576));
  EXPECT_EQ(info["checksum"]["computed"].number, info["checksum"]["stored"].number);
  EXPECT_EQ(info["smallRomSize"].number, 0);
}

// A version-5 card says which hardware and build the ROM is for.
TEST_F(CliTest, InfoShowsTheBuildOfAVersion5Card) {
  RomPlan plan = StoreWithSystemDatabases();
  plan.headerVersion = 5;
  plan.hardwareId = "astn";
  const std::string rom = WriteRom(plan);

  const CliRun text = RunCli({"info", rom});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Creation date:  01/24/1999\n"
                          "Company ID:     palm\n"
                          "Hardware ID:    astn\n"
                          "ROM build:      2001-02-23 19:13:30 58630\n"
                          "Header version: 5\n"),
            std::string::npos)
      << text.out;

  const CliRun json = RunCli({"info", "--json", rom});
  const auto parsed = JsonReader::Parse(json.out);
  ASSERT_TRUE(parsed) << json.out;
  EXPECT_EQ((*parsed)["card"]["companyId"].text, "palm");
  EXPECT_EQ((*parsed)["card"]["hardwareId"].text, "astn");
  EXPECT_EQ((*parsed)["card"]["build"].text, "2001-02-23 19:13:30 58630");
  EXPECT_EQ((*parsed)["headerVersion"].number, 5);

  const CliRun verify = RunCli({"verify", rom});
  EXPECT_NE(
      verify.out.find("company ID palm, hardware ID astn, ROM build 2001-02-23 19:13:30 58630"),
      std::string::npos)
      << verify.out;
}

// Palm OS 4 ROMs through the command line: a 2 MB one as on the Palm IIIc and a 4 MB one
// with the m515's 64 KB small ROM in front take imports and removals, and every written
// file is sound and opens again.
TEST_F(CliTest, PalmOs4RomsTakeImportsAndRemovals) {
  RomPlan iiic = StoreWithSystemDatabases();
  iiic.headerVersion = 5;
  iiic.hardwareId = "astn";
  iiic.romSize = 2097152;
  iiic.freeBytes = 8000;  // full as a real ROM is: saving gives back no more than grew
  RomPlan m515 = iiic;
  m515.hardwareId = "m515";
  m515.romBase = 0x10C1'0000;
  m515.leadingBlock = true;
  m515.leadingBlockLength = 65536;
  m515.romSize = 3801088;
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const std::string data = WriteDatabase(DataFile(), "memo.pdb");
  for (const auto& [name, plan] : {std::pair{"IIIc", iiic}, std::pair{"m515", m515}}) {
    SCOPED_TRACE(name);
    const std::string rom = WriteRom(plan, std::string(name) + ".rom");
    const CliRun verify = RunCli({"verify", rom});
    ASSERT_EQ(verify.exitCode, 0) << verify.err;
    const CliRun add = RunCli({"add", rom, app, data, "-o", Path("added.rom"), "--force"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    ExpectWrittenRomSound(Path("added.rom"));
    const CliRun remove = RunCli({"remove", Path("added.rom"), "Notes", "App", "-o",
                                  Path("removed.rom"), "--overlays=yes", "--force"});
    ASSERT_EQ(remove.exitCode, 0) << remove.err;
    ExpectWrittenRomSound(Path("removed.rom"));
    const CliRun list = RunCli({"list", Path("removed.rom"), "--json"});
    const auto parsed = JsonReader::Parse(list.out);
    ASSERT_TRUE(parsed) << list.out;
    std::vector<std::string> names;
    for (const Json& entry : (*parsed)["databases"].items) names.push_back(entry["name"].text);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Memo Data", "Odd\x01\xC3\xA9\"\\", "Zed App", "Boot"}));
    OpenInLibrary(Path("removed.rom"));
    EXPECT_OPEN_HEAP_OK(image);
    EXPECT_EQ(image.RomSize(), name == std::string("m515") ? 4128768u : 2097152u);
  }
}

// A Palm OS 5 NOR image through the command line, from start to end: verify and info show
// its card and list its store; it takes all the real files, extracts every database it
// holds, each one it took byte for byte as its file, lets an application go with its
// overlay, keeps its system databases, and each image it writes is the whole NOR, sound,
// unchanged outside its heap, and opens again to the same store.
TEST_F(CliTest, PalmOs5NorImageOpensListsAndTakesEdits) {
  const std::filesystem::path shared = CORVALE_SHARED_TESTDATA;
  if (!std::filesystem::is_directory(shared)) GTEST_SKIP() << "no shared test data at " << shared;
  // The twin's memo database by another name: the real MemoDB.pdb goes in beside it.
  Os5RomPlan plan = Os5TwinPlan();
  ASSERT_EQ(plan.databases[3].name, "MemoDB");
  plan.databases[3].name = "Memo Twin";
  const Bytes original = BuildOs5Rom(plan).file;
  const std::string rom = Path("tungsten.rom");
  WriteFile(rom, original);

  const CliRun verify = RunCli({"verify", rom});
  ASSERT_EQ(verify.exitCode, 0) << verify.err;
  // The card header's ROM size counts from the card header to the NOR's end.
  EXPECT_NE(verify.out.find("header version 6, ROM size 8257536 bytes, file length 8388608 bytes"),
            std::string::npos)
      << verify.out;
  EXPECT_NE(verify.out.find("company ID Palm, hardware ID Twn5, ROM build Palm OS 5.2.8 twin"),
            std::string::npos)
      << verify.out;
  const CliRun info = RunCli({"info", rom});
  EXPECT_NE(info.out.find("Card name:      PalmCard\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Hardware ID:    Twn5\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Header version: 6\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Databases:      7\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("ROM size:       8257536 bytes in the card header, 8388608 in the "
                          "file\nChecksum:       none (not verified on Palm OS 5)\nSmall ROM: "
                          "     kept in place, in the 131072 bytes before the card header\n"),
            std::string::npos)
      << info.out;
  const CliRun infoJson = RunCli({"info", rom, "--json"});
  const auto parsed = JsonReader::Parse(infoJson.out);
  ASSERT_TRUE(parsed) << infoJson.out;
  EXPECT_EQ((*parsed)["romSize"].number, 8257536);
  EXPECT_EQ((*parsed)["romSizeOpened"].number, 8257536);
  EXPECT_EQ((*parsed)["smallRomSize"].number, 131072);
  EXPECT_EQ((*parsed)["fileLength"].number, 8388608);

  // The names `list --json` gives, in directory order.
  const auto names = [](const std::string& path) {
    const CliRun list = RunCli({"list", path, "--json"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> listed;
    const auto json = JsonReader::Parse(list.out);
    if (!json) return listed;
    for (const Json& db : (*json)["databases"].items) listed.push_back(db["name"].text);
    return listed;
  };
  EXPECT_EQ(names(rom), (std::vector<std::string>{"Empty", "Memo Twin", "Clock", "Net Library",
                                                  "DAL", "Clock_enUS", "Boot"}));
  // Each image written: the whole NOR, sound, nothing outside the heap changed, and opened
  // again the store that the file holds.
  const auto expectWrittenNor = [&](const std::string& path) {
    SCOPED_TRACE(path);
    const Bytes written = ReadFile(path);
    ASSERT_EQ(written.size(), original.size());
    EXPECT_FILE_HEAP_OK(written);
    EXPECT_EQ(Os5FixedBytesChanged(original, written), std::vector<std::string>{});
    OpenInLibrary(path);
    ASSERT_TRUE(image.IsNor());
    EXPECT_OPEN_HEAP_OK(image);
    EXPECT_SAME_HEAP(DecodeFile(written), DecodeOpenImage(image));
    EXPECT_EQ(RunCli({"verify", path}).exitCode, 0);
  };

  std::vector<std::string> files;
  for (const char* name :
       {"BlueBlocks.prc", "OnBoard.prc", "OnBoardHeaderV40.pdb", "MemoDB.pdb", "ToDoDB.pdb",
        "DatebookDB.pdb", "ExpenseDB.pdb", "AddressDB-Palm_V-FR.pdb"})
    files.push_back((shared / name).string());
  std::vector<std::string> add = {"add", rom};
  add.insert(add.end(), files.begin(), files.end());
  add.insert(add.end(), {"-o", Path("added.rom")});
  const CliRun added = RunCli(add);
  ASSERT_EQ(added.exitCode, 0) << added.err;
  expectWrittenNor(Path("added.rom"));
  const std::vector<std::string> addedNames = names(Path("added.rom"));
  EXPECT_EQ(addedNames.size(), 15u);

  // Every database comes out; each file that went in comes back byte for byte, but that
  // extraction writes the 2 gap bytes after the record list, which OnBoardHeaderV40.pdb was
  // written without: it comes back with them, 2 bytes longer, its data 2 bytes on.
  const std::filesystem::path out = Path("extracted");
  const CliRun extract = RunCli({"extract", Path("added.rom"), "--all", "-d", out.string()});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(out),
                                                   std::filesystem::directory_iterator())),
            addedNames.size());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Bytes bytes = ReadFile(file);
    const std::string name(reinterpret_cast<const char*>(bytes.data()),
                           strnlen(reinterpret_cast<const char*>(bytes.data()), 32));
    EXPECT_NE(std::find(addedNames.begin(), addedNames.end(), name), addedNames.end());
    const Bytes extracted = ReadFile(out / SafeFileName(name, (bytes[33] & 1) != 0));
    EXPECT_TRUE(extracted == WithRecordListGap(bytes))
        << extracted.size() << " bytes, from a file of " << bytes.size();
  }

  const CliRun removed =
      RunCli({"remove", Path("added.rom"), "Clock", "-o", Path("removed.rom"), "--overlays=yes"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_NE(removed.out.find("(overlay of \"Clock\")"), std::string::npos) << removed.out;
  expectWrittenNor(Path("removed.rom"));
  std::vector<std::string> left = addedNames;
  std::erase(left, "Clock");
  std::erase(left, "Clock_enUS");
  EXPECT_EQ(names(Path("removed.rom")), left);
  const CliRun refused = RunCli({"remove", Path("removed.rom"), "DAL", "-o", Path("no.rom")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE((refused.out + refused.err).find("You can't delete this system resource!"),
            std::string::npos)
      << refused.out << refused.err;
  EXPECT_FALSE(std::filesystem::exists(Path("no.rom")));
}

TEST_F(CliTest, ListAsTextAndJsonAgreesWithTheDirectory) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  OpenInLibrary(rom);

  const CliRun text = RunCli({"list", rom});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 6u) << text.out;
  EXPECT_EQ(lines[0], "    #  Name                              Type  Crtr      Size  Kind");
  lines.erase(lines.begin());
  char expectedFirst[128];
  std::snprintf(expectedFirst, sizeof expectedFirst, "%5u  %-32s  DATA  Note  %8u  PDB", 1u,
                "Notes", DatabaseSize(image, 1));
  EXPECT_EQ(lines[0], expectedFirst);
  // Names in UTF-8, decoded from code page 1252; what a terminal would act on escaped.
  EXPECT_NE(lines[1].find("Odd\\x01\xC3\xA9\"\\\\ "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("appl  Abcd"), std::string::npos);
  EXPECT_TRUE(lines[2].ends_with("  PRC"));

  const CliRun json = RunCli({"list", rom, "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const auto parsed = JsonReader::Parse(json.out);
  ASSERT_TRUE(parsed) << json.out;
  const Json& databases = (*parsed)["databases"];
  ASSERT_EQ(databases.items.size(), DatabaseCount(image));
  for (const ListedDatabase& db : ListedDatabases(image)) {
    SCOPED_TRACE(db.position);
    const Json& entry = databases.items[db.position - 1];
    EXPECT_EQ(entry["position"].number, db.position);
    // The reader turns \u00XX back into the byte XX: the control byte comes back as it
    // was, the rest as UTF-8.
    EXPECT_EQ(entry["name"].text, db.position == 2 ? std::string("Odd\x01\xC3\xA9\"\\") : db.name);
    EXPECT_EQ(entry["type"].text + entry["creator"].text, db.type + db.creator);
    EXPECT_EQ(entry["size"].number, db.size);
    EXPECT_EQ(entry["kind"].text, db.Kind());
    EXPECT_EQ(entry["version"].number, db.version);
    EXPECT_EQ(entry["attributes"].number, db.attributes);
    EXPECT_EQ(entry["records"].number, db.records);
    EXPECT_EQ(entry["created"].number, db.created);
    EXPECT_EQ(entry["modified"].number, db.modified);
    EXPECT_EQ(entry["heapOffset"].number, db.headerOffset);
    EXPECT_EQ(entry["protected"].boolean, db.protection.Protected());
  }
  EXPECT_EQ(databases.items[3]["protectedBy"].text, "system");
  EXPECT_EQ(databases.items[3]["protectedWhy"].text, "system database (creator psys)");
  EXPECT_EQ(databases.items[0]["protectedBy"].kind, Json::Kind::Null);
  EXPECT_EQ(databases.items[0]["createdDate"].text, "2000-08-16 08:23:28");
  // Never backed up: a time of 0, which has no date.
  EXPECT_EQ(databases.items[0]["backedUp"].number, 0);
  EXPECT_EQ(databases.items[0]["backedUpDate"].kind, Json::Kind::Null);

  // The long listing: every column of the window's table, one database a line.
  const CliRun longText = RunCli({"list", "-l", rom});
  EXPECT_EQ(longText.exitCode, 0) << longText.err;
  const std::vector<std::string> longLines = Lines(longText.out);
  ASSERT_EQ(longLines.size(), 6u) << longText.out;
  EXPECT_TRUE(longLines[0].starts_with("    #  Name  ")) << longLines[0];
  EXPECT_TRUE(
      longLines[0].ends_with("Kind   Vers   Recs      Size  Created     Modified    "
                             "Offset    Kept    Attributes"))
      << longLines[0];
  char expectedApp[256];
  std::snprintf(
      expectedApp, sizeof expectedApp,
      "%5u  %-32s  appl  Abcd  PRC  %5u  %5u  %8u  2000-08-16  2000-08-16  %08X  -       -", 3u,
      "App", 1u, 2u, DatabaseSize(image, 3), DatabaseHeaderOffset(image, 3));
  EXPECT_EQ(longLines[3], expectedApp);
  EXPECT_NE(longLines[4].find("  system  "), std::string::npos) << longLines[4];
  EXPECT_NE(json.out.find("\"Odd\\u0001\xC3\xA9\\\"\\\\\""), std::string::npos) << json.out;

  RomPlan empty = StoreWithSystemDatabases();
  empty.databases.clear();
  const CliRun none = RunCli({"list", "--json", WriteRom(empty, "Empty.rom")});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  const auto noneParsed = JsonReader::Parse(none.out);
  ASSERT_TRUE(noneParsed) << none.out;
  EXPECT_EQ((*noneParsed)["databases"].kind, Json::Kind::Array);
  EXPECT_TRUE((*noneParsed)["databases"].items.empty());
}

TEST_F(CliTest, VerifyAcceptsAndNeverWrites) {
  RomPlan trg = StoreWithSystemDatabases();
  trg.trg = true;
  trg.manufacturer.reset();  // "TRG Products"
  Bytes damaged = BuildRomFile(trg);
  ASSERT_FALSE(damaged.empty());
  // A TRG ROM whose header addresses were lost: the repair at opening rebuilds them and
  // the stored checksum matches again.
  Put32(damaged, layout4.resetCodeAddress, 0x1234'5678);
  WriteFile(Path("Trg.rom"), damaged);
  const std::string plain = WriteRom(StoreWithSystemDatabases(), "Plain.rom");
  const Bytes plainBytes = ReadFile(plain);

  const CliRun accepted = RunCli({"verify", plain});
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_EQ(Lines(accepted.out).at(0), Path("Plain.rom") + ": accepted");
  EXPECT_NE(accepted.out.find("5 databases"), std::string::npos) << accepted.out;

  RomPlan withBlock = StoreWithSystemDatabases();
  withBlock.leadingBlock = true;
  const CliRun dropped = RunCli({"verify", WriteRom(withBlock, "Block.rom")});
  EXPECT_EQ(dropped.exitCode, 0) << dropped.err;
  EXPECT_NE(dropped.out.find("a leading block of 32768 bytes was dropped"), std::string::npos)
      << dropped.out;
  fs::remove(Path("Block.rom"));

  const CliRun repaired = RunCli({"verify", Path("Trg.rom")});
  EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
  EXPECT_TRUE(repaired.out.starts_with(Path("Trg.rom") + ": accepted after a repair"))
      << repaired.out;

  // Opening grew both images and repaired one; none of the read-only commands writes.
  for (const std::string command : {"verify", "info", "list"}) {
    EXPECT_EQ(RunCli({command, Path("Trg.rom")}).exitCode, 0);
    EXPECT_EQ(RunCli({command, plain}).exitCode, 0);
  }
  EXPECT_EQ(ReadFile(Path("Trg.rom")), damaged);
  EXPECT_EQ(ReadFile(plain), plainBytes);
  EXPECT_EQ(FolderContents(folder_.Path()), (std::vector<std::string>{"Plain.rom", "Trg.rom"}));
}

TEST_F(CliTest, VerifyRefusalGivesTheMessageThenTheDetailOfTheOpening) {
  const BuiltRom built = BuildRom(StoreWithSystemDatabases());
  const Bytes& good = built.file;
  ASSERT_FALSE(good.empty());
  // The free chunk's link, 4 units (8 bytes) on, leads into its own data.
  Bytes linkIntoItsChunk = good;
  Put32(linkIntoItsChunk, layout4.ChainLinkField(built.layout.freeChunk), 4);
  FixChecksum(linkIntoItsChunk);
  const std::string linkField = std::to_string(layout4.ChainLinkField(built.layout.freeChunk));
  Bytes version6 = good;
  Put16(version6, layout4.headerVersion, 6);
  FixChecksum(version6);
  Bytes badChecksum = good;
  badChecksum[layout4.checksumField] ^= 0x5A;
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes tooShort(good.begin(), good.begin() + (shortestRomFile - 1));
  const struct {
    const char* name;
    Bytes file;
    const char* message;
    std::string named;  // what the detail must name, if anything
  } cases[] = {
      {"header version 6", version6, "Error reading Bad.rom!", ""},
      {"wrong checksum", badChecksum, "Error reading Bad.rom!", ""},
      {"shorter than its ROM size", truncated, "Error reading Bad.rom!", ""},
      {"too short a file", tooShort, "File is corrupted or not a valid ROM image!", ""},
      {"a free-chain link into its own chunk", linkIntoItsChunk,
       "File is corrupted or not a valid ROM image!", "the link at offset " + linkField},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("Bad.rom"), c.file);
    library = Rom{};
    const std::string detail = OpenRom(library, Path("Bad.rom")).detail;
    ASSERT_FALSE(detail.empty());
    EXPECT_NE(detail.find(c.named), std::string::npos) << detail;

    const CliRun run = RunCli({"verify", Path("Bad.rom")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.message) + "\n" + detail + "\n");
    EXPECT_EQ(ReadFile(Path("Bad.rom")), c.file);
  }
  EXPECT_EQ(FolderContents(folder_.Path()), std::vector<std::string>{"Bad.rom"});
}

TEST_F(CliTest, AddThenListShowsTheNewDatabases) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const std::string data = WriteDatabase(DataFile(), "memo.pdb");

  const CliRun add = RunCli({"add", rom, app, data});
  EXPECT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.err, "");
  ExpectWrittenRomSound(Output());
  // One line per file: the position it took at its step (the second went before it).
  OpenInLibrary(Output());
  EXPECT_EQ(add.out, "imported \"Zed App\" at #4, " + std::to_string(DatabaseSize(image, 5)) +
                         " bytes\n"
                         "imported \"Memo Data\" at #1, " +
                         std::to_string(DatabaseSize(image, 1)) + " bytes\nwrote " + Output() +
                         "\n");

  const CliRun list = RunCli({"list", Output(), "--json"});
  const auto parsed = JsonReader::Parse(list.out);
  ASSERT_TRUE(parsed) << list.out;
  std::vector<std::string> order;
  for (const Json& entry : (*parsed)["databases"].items) {
    order.push_back(entry["type"].text + entry["creator"].text + " " + entry["name"].text);
  }
  // Kept sorted by type+creator: the new ones take their places among the old.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "DATAMemo Memo Data", "DATANote Notes", "DATAOdd! Odd\x01\xC3\xA9\"\\",
                       "applAbcd App", "applZed1 Zed App", "bootpsys Boot", "ovlyAbcd App_enUS"}));
}

TEST_F(CliTest, BatchesGiveTheLibrarysResult) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const std::string data = WriteDatabase(DataFile(), "memo.pdb");

  // Import both files, then remove by name and by position with the overlay. The list
  // of added.rom: 1 Memo Data, 2 Notes, 3 Odd, 4 App, 5 Zed App, 6 Boot, 7 App_enUS.
  const CliRun add = RunCli({"add", rom, app, data, "-o", Path("added.rom")});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  const CliRun remove = RunCli(
      {"remove", Path("added.rom"), "Notes", "#4", "-o", Path("removed.rom"), "--overlays=yes"});
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  EXPECT_EQ(remove.err, "Remove also App_enUS? yes (--overlays)\n");
  const std::vector<std::string> lines = Lines(remove.out);
  ASSERT_EQ(lines.size(), 4u) << remove.out;
  EXPECT_TRUE(lines[0].starts_with("removed \"Notes\" at #2, ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("removed \"App\" at #4, ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("removed \"App_enUS\" at #7, ")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(" bytes (overlay of \"App\")")) << lines[2];

  OpenInLibrary(rom);
  ImportDatabase(library, FullPath(app));
  ImportDatabase(library, FullPath(data));
  ASSERT_TRUE(SaveRom(image, Path("library-added.rom")));
  OpenInLibrary(Path("library-added.rom"));
  RemovalRule(library, 2);  // "Notes" comes after "Memo Data"
  dialogs_.answers = {Answer::Yes};
  RemovalRule(library, 3);  // "App": #4 until "Notes" went
  ASSERT_TRUE(SaveRom(image, Path("library-removed.rom")));
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
  EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"Remove also App_enUS?"});

  ExpectSameExceptStamps(ReadFile(Path("library-added.rom")), ReadFile(Path("added.rom")));
  ExpectSameExceptStamps(ReadFile(Path("library-removed.rom")), ReadFile(Path("removed.rom")));
  ExpectWrittenRomSound(Path("added.rom"));
  ExpectWrittenRomSound(Path("removed.rom"));
  EXPECT_FALSE(fs::exists(Output()));
}

// In many rows the first step would succeed and the second is refused, which shows that a batch
// leaves no trace of its good steps.
TEST_F(CliTest, ARefusedStepWritesNothing) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  // Forty records of 65535 bytes make 2,621,400 bytes, far more than a ROM of 1 MB has free.
  DatabaseFile huge = FileWithRecords(40, {65535}, false, false);
  huge.name = "Huge";
  const std::string big = WriteDatabase(huge, "huge.pdb");
  // Some rows have a point of their own. /proc/self/mem can be opened, but reading at its start
  // fails, which gives a true input/output error. "#6" is one past the five databases, and "#5"
  // before it is valid. "#x" has no digit after the sign, so it is looked up as a name and ends
  // with 1, while the malformed "#2x" is a usage error that ends with 2.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
    int exitCode;
  } cases[] = {
      {"unreadable file", {"add", rom, app, Path("missing.prc")}, "Error reading missing.prc!", 1},
      {"duplicate", {"add", rom, app, app}, "Database already exists!", 1},
      {"no room", {"add", rom, app, big}, "Not enough free space to import huge.pdb!", 1},
      {"input/output error",
       {"add", rom, app, "/proc/self/mem"},
       "corvale-cli: cannot read /proc/self/mem: Input/output error\n",
       1},
      {"system database",
       {"remove", rom, "Notes", "Boot"},
       "You can't delete this system resource!",
       1},
      {"unknown name",
       {"remove", rom, "Notes", "Nothing"},
       "corvale-cli: no database named \"Nothing\"",
       1},
      {"position beyond the store",
       {"remove", rom, "#5", "#6"},
       "corvale-cli: no database at position #6 (the store holds 5)",
       1},
      {"position 0", {"remove", rom, "#0"}, "corvale-cli: no database at position #0", 1},
      {"a name that starts with #",
       {"remove", rom, "#x"},
       "corvale-cli: no database named \"#x\"",
       1},
      {"replacing a system database",
       {"add", "--replace", rom, app, Path("boot.prc")},
       "You can't delete this system resource!",
       1},
      {"a ROM that is not there",
       {"add", Path("missing.rom"), app},
       "corvale-cli: no ROM file at ",
       1},
      {"a ROM that is a folder", {"remove", folder_.Path().string(), "App"}, "corvale-cli: ", 1},
  };
  // The table holds no more than the path of this file, so it is early enough to write it here,
  // before the first command runs.
  WriteSystemDatabase("boot.prc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Nothing on standard output even when the first step worked: the lines about finished steps
    // must not appear for a batch that is dropped.
    EXPECT_EQ(run.out, "");
    // The beginning and the end are checked and the details between them left open; the next two
    // tests compare those.
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_TRUE(run.err.ends_with("corvale-cli: nothing was written\n")) << run.err;
    EXPECT_FALSE(fs::exists(Output()));
  }
}

// Each refusal of a database file is the window's message, then one line naming the
// file and what the reader found, then the end of the batch: exit code 1, nothing
// written. The files come after one that imports, so that the refusal ends a batch.
TEST_F(CliTest, ARefusedFileIsFollowedByWhatTheReaderFound) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  // Three records of 10, 11 and 12 bytes: the list ends at 102, the file at 135.
  const DatabaseFile plain = FileWithRecords(3, {10, 11, 12}, false, false);
  // With a 20-byte AppInfo and a 6-byte SortInfo after the gap: they begin at 104 and
  // 124, the records at 130, and the file ends at 163.
  DatabaseFile blocks = FileWithRecords(3, {10, 11, 12}, false, true);
  blocks.appInfo = PatternRecord(20, 50);
  blocks.sortInfo = PatternRecord(6, 51);
  const auto damaged = [](const DatabaseFile& file, std::uint32_t field, std::uint32_t value) {
    Bytes bytes = file.Build();
    Put32(bytes, field, value);
    return bytes;
  };
  const auto cut = [](const DatabaseFile& file, std::size_t length) {
    Bytes bytes = file.Build();
    bytes.resize(length);
    return bytes;
  };
  Bytes swapped = plain.Build();  // records 2 and 3 trade offsets: 102, 123, 112
  Put32(swapped, plain.OffsetField(1), 123);
  Put32(swapped, plain.OffsetField(2), 112);
  Bytes loose = plain.Build();  // one byte between the list and the first record
  loose.insert(loose.begin() + 102, std::uint8_t{0x77});
  for (std::uint32_t i = 0; i < 3; ++i) {
    Put32(loose, plain.OffsetField(i), Get32(loose, plain.OffsetField(i)) + 1);
  }
  const struct {
    const char* name;
    Bytes file;
    const char* detail;
  } cases[] = {
      {"a record past the end", damaged(plain, plain.OffsetField(2), 9000),
       "record 3's offset 9000 points past the end of the file (135 bytes)"},
      {"cut inside the record list", cut(plain, 91),
       "the file (91 bytes) is shorter than its list of 3 records of 8 bytes, which ends at 102"},
      {"cut inside the header", cut(plain, 60),
       "the file (60 bytes) is shorter than the 78-byte header"},
      {"an empty file", Bytes{}, "the file (0 bytes) is shorter than the 78-byte header"},
      {"offsets out of order", swapped, "record 3's offset 112 lies before record 2's offset 123"},
      {"a byte after the list", loose,
       "record 1 begins at 103, not right after the record list (which ends at 102) nor 2 bytes "
       "later"},
      {"a record too long", FileWithRecords(2, {65536, 4}, false, false).Build(),
       "record 1 is 65536 bytes long, more than 65535"},
      {"the AppInfo offset inside the record list", damaged(blocks, 52, 90),
       "the AppInfo offset 90 points inside the header or the record list, which ends at 102"},
      {"the AppInfo offset past the end", damaged(blocks, 52, 100000),
       "the AppInfo offset 100000 points past the end of the file (163 bytes)"},
      {"the SortInfo offset before the AppInfo", damaged(blocks, 56, 103),
       "the SortInfo offset 103 lies before the AppInfo offset 104"},
      {"an empty AppInfo block", damaged(blocks, 56, 104),
       "the AppInfo block is empty: the AppInfo offset 104 is where the SortInfo block begins"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("bad.pdb"), c.file);
    // The detail names the file as it was typed.
    const CliRun run = RunCli({"add", rom, app, "bad.pdb"}, InScratch());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error reading bad.pdb!\nbad.pdb: " + std::string(c.detail) +
                           "\ncorvale-cli: nothing was written\n");
    EXPECT_FALSE(fs::exists(Output()));
  }

  fs::create_directory(Path("folder.pdb"));
  // The system's own reason for a file that is not there.
  for (const auto& [name, why] :
       {std::pair<std::string, std::string>{"missing.pdb",
                                            "cannot read the file: No such file or directory"},
        {"folder.pdb", "a folder, not a database file"}}) {
    const CliRun run = RunCli({"add", rom, app, name}, InScratch());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error reading " + name + "!\n" + name + ": " + why +
                           "\ncorvale-cli: nothing was written\n");
  }
  // A ROM image is refused as one, with the window's message.
  const CliRun aRom = RunCli({"add", rom, "Store.rom"}, InScratch());
  EXPECT_EQ(aRom.exitCode, 1);
  EXPECT_EQ(aRom.err,
            "Can't import Store.rom: it is a ROM image, not a Palm OS database!\n"
            "Store.rom: the file is named as a ROM image (.rom), not a database\n"
            "corvale-cli: nothing was written\n");
  EXPECT_FALSE(fs::exists(Output()));
  // And a database file where the ROM belongs: after the opening's refusal, what it is.
  const CliRun aDatabase = RunCli({"info", "zed.prc"}, InScratch());
  EXPECT_EQ(aDatabase.exitCode, 1);
  EXPECT_TRUE(aDatabase.err.ends_with(
      "\ncorvale-cli: zed.prc is a Palm OS database file, not a ROM image; 'corvale-cli show "
      "zed.prc' shows it, 'corvale-cli add ROM zed.prc' imports it\n"))
      << aDatabase.err;
}

// A duplicate names the database that is there and its position, a file too big for the
// store what it needs and what is free, a refused removal the database it keeps.
TEST_F(CliTest, ARefusedStepSaysWhatStandsInTheWay) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  DatabaseFile odd;  // the same name, type and creator as the store's #2
  odd.name = std::string("Odd\x01\xE9\"\\", 7);
  odd.creator = "Odd!";
  odd.records = {PatternRecord(12, 1)};
  WriteDatabase(odd, "odd.pdb");
  WriteSystemDatabase("boot.prc");

  // 2.6 MB of records, for the free space that the ROM has once opened.
  const DatabaseFile huge = FileWithRecords(40, {65535}, false, true);
  WriteDatabase(huge, "huge.pdb");
  const std::uint64_t needed = SpaceNeeded(huge, false);
  OpenInLibrary(rom);
  const std::uint64_t free = FreeBytes(image);
  ASSERT_LT(free, needed);

  RomPlan one;
  one.databases = {
      {.name = "Only", .type = "DATA", .creator = "Solo", .records = {Record(Pattern(8, 1))}}};
  const std::string single = WriteRom(one, "One.rom");

  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {"a duplicate",
       {"add", rom, "odd.pdb"},
       "Database already exists!\n"
       "odd.pdb: the store already holds \"Odd\\x01\xC3\xA9\"\\\\\" at #2, of the same name, type "
       "(DATA) and creator (Odd!)\n"},
      {"no room",
       {"add", rom, "huge.pdb"},
       "Not enough free space to import huge.pdb!\nhuge.pdb: the database needs " +
           std::to_string(needed) + " bytes of the store, " + std::to_string(needed - free) +
           " more than the " + std::to_string(free) + " free\n"},
      {"a system database",
       {"remove", rom, "Notes", "#4"},
       "You can't delete this system resource!\n\"Boot\" is a system database (creator "
       "psys)\n"},
      {"replacing a system database",
       {"add", "--replace", rom, Path("boot.prc")},
       "You can't delete this system resource!\n\"Boot\" is a system database (creator "
       "psys)\n"},
      {"the last database",
       {"remove", single, "Only"},
       "You can't delete this system resource!\n\"Only\" is the last database of the "
       "store, which keeps one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.arguments, InScratch());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err + "corvale-cli: nothing was written\n");
    EXPECT_FALSE(fs::exists(Output()));
  }
}

// Two databases may share a name when their creators differ. A name that fits both must not pick
// one of them silently.
TEST_F(CliTest, AnAmbiguousNameNamesThePositions) {
  RomPlan plan = StoreWithSystemDatabases();
  // Goes in behind the first Notes and so takes #2, with creator Nota where the first has Note.
  // That letter is how the end of the test tells which of them is left.
  plan.databases.insert(plan.databases.begin() + 1,
                        {.name = "Notes", .type = "DATA", .creator = "Nota", .records = {}});
  const std::string rom = WriteRom(plan);
  const CliRun run = RunCli({"remove", rom, "Notes"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.starts_with(
      "corvale-cli: the name \"Notes\" is ambiguous (positions #1, #2); name the database by"
      " its position\n"))
      << run.err;
  EXPECT_FALSE(fs::exists(Output()));

  // By position it goes, and only that one.
  ASSERT_EQ(RunCli({"remove", rom, "#2"}).exitCode, 0);
  ExpectWrittenRomSound(Output());
  const auto listed = JsonReader::Parse(RunCli({"list", "--json", Output()}).out);
  ASSERT_TRUE(listed);
  // The first entry is still the Note one and the next is Odd, so what went is the Nota database
  // that stood between them.
  EXPECT_EQ((*listed)["databases"].items.at(0)["creator"].text, "Note");
  EXPECT_EQ((*listed)["databases"].items.at(1)["name"].text, "Odd\x01\xC3\xA9\"\\");
}

TEST_F(CliTest, ANameThatStartsWithHashIsAName) {
  // "#Notes" has a letter after the sign. An argument counts as a position when digits follow it,
  // so this one has to be found as a name.
  RomPlan plan = StoreWithSystemDatabases();
  plan.databases.insert(plan.databases.begin(),
                        {.name = "#Notes", .type = "DATA", .creator = "Hash", .records = {}});
  const std::string rom = WriteRom(plan);
  ASSERT_EQ(RunCli({"remove", rom, "#Notes"}).exitCode, 0);
  ExpectWrittenRomSound(Output());
  const auto listed = JsonReader::Parse(RunCli({"list", "--json", Output()}).out);
  ASSERT_TRUE(listed);
  // One database less, and Notes, which was second, is now first: "#Notes" went and nothing else
  // did.
  EXPECT_EQ((*listed)["databases"].items.size(), plan.databases.size() - 1);
  EXPECT_EQ((*listed)["databases"].items.at(0)["name"].text, "Notes");
}

TEST_F(CliTest, OutputIsReplacedOnlyWithForce) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const Bytes old = {1, 2, 3};
  WriteFile(Output(), old);
  WriteFile(Path("elsewhere.rom"), old);

  const CliRun refused = RunCli({"add", rom, app});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "corvale-cli: " + Output() +
                             " exists; use --force to replace it\n"
                             "corvale-cli: nothing was written\n");
  EXPECT_EQ(ReadFile(Output()), old);
  EXPECT_EQ(RunCli({"add", rom, app, "-o", Path("elsewhere.rom")}).exitCode, 1);
  EXPECT_EQ(ReadFile(Path("elsewhere.rom")), old);

  const CliRun forced = RunCli({"add", "--force", rom, app});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  ExpectWrittenRomSound(Output());
  const CliRun elsewhere =
      RunCli({"remove", rom, "App", "-o", Path("elsewhere.rom"), "--force", "--overlays=no"});
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
  ExpectWrittenRomSound(Path("elsewhere.rom"));

  // An output that cannot be made is the system's own message.
  const CliRun unwritable = RunCli({"add", rom, app, "-o", Path("no-folder/out.rom")});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_EQ(unwritable.err, "Error writing out.rom!\n" + Path("no-folder/out.rom") +
                                ": No such file or directory\ncorvale-cli: nothing was written\n");
}

TEST_F(CliTest, OverlayQuestionAnswers) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const struct {
    const char* name;
    std::vector<std::string> options;
    CliOptions input;
    bool overlayRemoved;
    const char* said;
  } cases[] = {
      {"--overlays=yes", {"--overlays=yes"}, {}, true, "Remove also App_enUS? yes (--overlays)\n"},
      {"--overlays=no", {"--overlays", "no"}, {}, false, "Remove also App_enUS? no (--overlays)\n"},
      {"no terminal",
       {},
       Input(CliInput::Pipe, "y\n"),
       false,
       // What stayed, and how to include it, since nobody could be asked.
       "Remove also App_enUS? no (standard input is not a terminal)\n"
       "corvale-cli: kept 1 overlay of App: App_enUS (use --overlays=yes)\n"},
      {"terminal, yes",
       {},
       Input(CliInput::Terminal, "maybe\ny\n"),
       true,
       "Remove also App_enUS? [y/n/c] Remove also App_enUS? [y/n/c] "},
      // Cancel cancels the step: the question comes before anything changes.
      {"terminal, cancel",
       {},
       Input(CliInput::Terminal, "c\n"),
       false,
       "Remove also App_enUS? [y/n/c] corvale-cli: the removal of \"App\" was cancelled\n"
       "corvale-cli: nothing was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool cancelled = std::string(c.name) == "terminal, cancel";
    std::filesystem::remove(Output());
    std::vector<std::string> arguments = {"remove", "--force", rom, "App"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CliRun run = RunCli(arguments, c.input);
    EXPECT_EQ(run.exitCode, cancelled ? 1 : 0) << run.err;
    EXPECT_EQ(run.err, c.said);
    if (cancelled) {
      EXPECT_FALSE(std::filesystem::exists(Output()));
      continue;
    }
    ExpectWrittenRomSound(Output());
    const auto listed = JsonReader::Parse(RunCli({"list", "--json", Output()}).out);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["databases"].items.size(), c.overlayRemoved ? 3u : 4u);
  }
}

// With an application and its overlay the store's last two, only the application goes:
// the overlay is not offered, whatever --overlays says.
TEST_F(CliTest, OverlayOfTheLastDatabaseStays) {
  RomPlan plan = StoreWithSystemDatabases();
  // Keeps the databases of creator Abcd, which are App and its overlay App_enUS.
  std::erase_if(plan.databases, [](const DatabasePlan& db) { return db.creator != "Abcd"; });
  // Guards the setup: with a third database left, the overlay could go as well and the test would
  // check something else.
  ASSERT_EQ(plan.databases.size(), 2u);
  const std::string rom = WriteRom(plan);
  const CliRun run = RunCli({"remove", rom, "App", "--overlays=yes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // An empty standard error shows that the question was not even put, although an answer to it was
  // ready.
  EXPECT_EQ(run.err, "");
  ExpectWrittenRomSound(Output());
  const auto listed = JsonReader::Parse(RunCli({"list", "--json", Output()}).out);
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)["databases"].items.size(), 1u);
  EXPECT_EQ((*listed)["databases"].items[0]["name"].text, "App_enUS");
}

// Every DB names the database `list` showed before the command ran, and each removal has
// its line with that position; one removed already (named twice, or an overlay that went
// with its database) says so.
TEST_F(CliTest, PositionsAreThoseListedBeforeTheCommand) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  OpenInLibrary(rom);
  const std::vector<ListedDatabase> before = ListedDatabases(image);
  const auto line = [&](std::uint32_t position, const std::string& note = {}) {
    const ListedDatabase& db = before.at(position - 1);
    return "removed \"" + db.name + "\" at #" + std::to_string(position) + ", " +
           std::to_string(db.size) + " bytes" + note;
  };

  const CliRun run = RunCli({"remove", rom, "#1", "#3", "--overlays=no"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{line(1), line(3), "wrote " + Output()}));
  ExpectWrittenRomSound(Output());
  OpenInLibrary(Output());
  std::vector<std::string> names;
  for (const ListedDatabase& db : ListedDatabases(image)) names.push_back(db.name);
  EXPECT_EQ(names, (std::vector<std::string>{before[1].name, "Boot", "App_enUS"}));

  const CliRun twice =
      RunCli({"remove", "--force", rom, "App", "App_enUS", "#1", "#1", "--overlays=yes"});
  ASSERT_EQ(twice.exitCode, 0) << twice.err;
  EXPECT_EQ(Lines(twice.out),
            (std::vector<std::string>{line(3), line(5, " (overlay of \"App\")"),
                                      "already removed: \"App_enUS\" at #5", line(1),
                                      "already removed: \"Notes\" at #1", "wrote " + Output()}));
  ExpectWrittenRomSound(Output());
}

// --dry-run runs every step, prints the lines the real run prints, and writes nothing; a
// refused step is refused as in the real run.
TEST_F(CliTest, DryRunPrintsTheStepsAndWritesNothing) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const std::string data = WriteDatabase(DataFile(), "memo.pdb");
  // Taken once the input files are written, so that any new name in the folder comes from a
  // command.
  const std::vector<std::string> before = FolderContents(folder_.Path());
  const std::vector<std::vector<std::string>> commands = {
      {"add", rom, app, data},
      {"remove", rom, "Notes", "#3", "--overlays=yes"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    // The options are added to copies, so the trial and the real run start from the same
    // arguments.
    std::vector<std::string> dry = command;
    dry.emplace_back("--dry-run");
    const CliRun trial = RunCli(dry);
    ASSERT_EQ(trial.exitCode, 0) << trial.err;
    EXPECT_EQ(FolderContents(folder_.Path()), before);
    std::vector<std::string> expected = Lines(trial.out);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.back(), "nothing was written (--dry-run)");
    // The last line is the one place where trial and real run may differ. It is swapped here, so
    // the rest can be compared as a whole.
    expected.back() = "wrote " + Output();

    std::vector<std::string> real = command;
    real.emplace_back("--force");
    const CliRun done = RunCli(real);
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(Lines(done.out), expected);
    // For remove this covers the question about the overlay: the trial asks it and reports the
    // answer just as the real run does.
    EXPECT_EQ(done.err, trial.err);
    // The next command compares the folder with the list taken at the start, in which the output
    // does not appear.
    fs::remove(Output());
  }
  // Notes could go and Boot may not. The trial has to find that out, end with 1, and print no line
  // for Notes.
  const CliRun refused = RunCli({"remove", rom, "Notes", "Boot", "--dry-run"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "You can't delete this system resource!\n\"Boot\" is a system database (creator "
            "psys)\ncorvale-cli: nothing was written\n");
  EXPECT_EQ(FolderContents(folder_.Path()), before);
}

// add --replace removes the database of the same name, type and creator first, under
// the rules of remove, overlay question included; without it the file is a duplicate.
TEST_F(CliTest, AddReplaceRemovesTheSameDatabaseFirst) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  DatabaseFile newer;
  newer.name = "App";
  newer.type = "appl";
  newer.creator = "Abcd";
  newer.resource = true;
  newer.records = {PatternRecord(500, 8)};
  const std::string app = WriteDatabase(newer, "app.prc");
  OpenInLibrary(rom);
  const std::uint32_t oldSize = DatabaseSize(image, 3);

  const CliRun duplicate = RunCli({"add", rom, app});
  EXPECT_EQ(duplicate.exitCode, 1);
  EXPECT_TRUE(duplicate.err.starts_with("Database already exists!\n")) << duplicate.err;
  EXPECT_FALSE(fs::exists(Output()));

  const CliRun replaced = RunCli({"add", "--replace", rom, app, "--overlays=no"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "Remove also App_enUS? no (--overlays)\n");
  ExpectWrittenRomSound(Output());
  OpenInLibrary(Output());
  ASSERT_EQ(DatabaseCount(image), 5u);
  const ListedDatabase app3 = ListedDatabaseAt(image, 3);
  EXPECT_EQ(app3.name, "App");
  EXPECT_NE(app3.size, oldSize);
  EXPECT_EQ(
      Lines(replaced.out),
      (std::vector<std::string>{"removed \"App\" at #3, " + std::to_string(oldSize) + " bytes",
                                "imported \"App\" at #3, " + std::to_string(app3.size) + " bytes",
                                "wrote " + Output()}));

  // A file that replaces nothing is simply imported.
  const std::string zed = WriteDatabase(AppFile(), "zed.prc");
  const CliRun added = RunCli({"add", "--replace", "--force", rom, zed});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  EXPECT_EQ(Lines(added.out).size(), 2u) << added.out;
}

// The opened ROM is written over only when --in-place says so, whether -o names it or
// the ROM is itself the default output, Corvale.ROM.
TEST_F(CliTest, TheOpenedRomIsReplacedOnlyInPlace) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const Bytes original = ReadFile(rom);
  const std::string sameByAnotherName = (folder_.Path() / "." / "Store.rom").string();
  const CliRun refused = RunCli({"remove", rom, "Notes", "-o", sameByAnotherName, "--force"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "corvale-cli: " + sameByAnotherName +
                             " is the opened ROM; use --in-place to write over it\n"
                             "corvale-cli: nothing was written\n");
  EXPECT_EQ(ReadFile(rom), original);

  const CliRun inPlace = RunCli({"remove", rom, "Notes", "--in-place"});
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_EQ(Lines(inPlace.out).back(), "wrote " + rom);
  ExpectWrittenRomSound(rom);
  EXPECT_EQ(FolderContents(folder_.Path()), std::vector<std::string>{"Store.rom"});

  const std::string named = WriteRom(StoreWithSystemDatabases(), "Corvale.ROM");
  const CliRun defaultOutput = RunCli({"remove", named, "Notes", "--force"});
  EXPECT_EQ(defaultOutput.exitCode, 1);
  EXPECT_TRUE(defaultOutput.err.starts_with("corvale-cli: " + named + " is the opened ROM"))
      << defaultOutput.err;
  const CliRun withOutput = RunCli({"remove", named, "Notes", "-o", named, "--in-place"});
  EXPECT_EQ(withOutput.exitCode, 0) << withOutput.err;
  ExpectWrittenRomSound(named);
}

// Names are shown in UTF-8, decoded from code page 1252 unless their bytes already are
// UTF-8 (as the window reads them); bytes the code page leaves undefined and control
// characters stay escaped; a name given in UTF-8 matches.
TEST_F(CliTest, NamesInUtf8BothWays) {
  const struct {
    std::string bytes;
    std::string text;  // in list's text
    std::string json;  // between the quotes of list --json
  } rows[] = {
      {"Pil\xF6t", "Pil\xC3\xB6t", "Pil\xC3\xB6t"},
      {"\x80uro \x93q\x94", "\xE2\x82\xACuro \xE2\x80\x9Cq\xE2\x80\x9D",
       "\xE2\x82\xACuro \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Un\x81"
       "def\x9D",
       "Un\\x81def\\x9D", "Un\\u0081def\\u009D"},
      {"Tab\there", "Tab\\x09here", "Tab\\u0009here"},
  };
  RomPlan plan = StoreWithSystemDatabases();
  for (const auto& row : rows) {
    plan.databases.push_back({.name = row.bytes,
                              .type = "DATA",
                              .creator = "zz" + row.bytes.substr(0, 2),
                              .records = {}});
  }
  const std::string rom = WriteRom(plan);
  const CliRun text = RunCli({"list", rom});
  const CliRun json = RunCli({"list", "--json", rom});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  ASSERT_EQ(json.exitCode, 0) << json.err;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_NE(text.out.find("  " + row.text + " "), std::string::npos) << text.out;
    EXPECT_NE(json.out.find("\"name\": \"" + row.json + "\""), std::string::npos) << json.out;
  }
  EXPECT_TRUE(JsonReader::Parse(json.out)) << json.out;
  // The columns keep their widths in characters, not bytes: every line below the header
  // line is as wide.
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : std::vector(lines.begin() + 1, lines.end())) {
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    EXPECT_EQ(characters, 66) << line;
  }

  // Given in UTF-8 as list shows them, or byte for byte, the names match.
  const CliRun removed = RunCli({"remove", rom, "Pil\xC3\xB6t", "\x80uro \x93q\x94", "--dry-run"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_NE(removed.out.find("removed \"Pil\xC3\xB6t\" at #6, "), std::string::npos) << removed.out;
  EXPECT_NE(removed.out.find("removed \"\xE2\x82\xACuro"), std::string::npos) << removed.out;
  // Escaped as list shows them, the names with undefined bytes or control characters match.
  const CliRun escaped = RunCli({"remove", rom, "Un\\x81def\\x9D", "Tab\\x09here", "--dry-run"});
  EXPECT_EQ(escaped.exitCode, 0) << escaped.err;
  EXPECT_NE(escaped.out.find("removed \"Un\\x81def\\x9D\" at #"), std::string::npos) << escaped.out;
  EXPECT_NE(escaped.out.find("removed \"Tab\\x09here\" at #"), std::string::npos) << escaped.out;
}

// With a person at the terminal the checksum may show its bar (terminal_bar_test.cpp
// holds its half-second rule); whether it appeared or not, nothing of it stays.
TEST_F(CliTest, ProgressBarLeavesNothingOnTheTerminal) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  CliOptions terminal;
  terminal.errorTerminal = true;
  const CliRun run = RunCli({"remove", rom, "Notes"}, terminal);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::size_t bar = run.err.rfind("Checksum [");
  if (bar != std::string::npos) {
    EXPECT_NE(run.err.find("\r\033[K", bar), std::string::npos) << run.err;
  }
  ExpectWrittenRomSound(Output());
}

TEST_F(CliTest, RealDatabaseFiles) {
  const fs::path shared = CORVALE_SHARED_TESTDATA;
  if (!fs::exists(shared / "BlueBlocks.prc")) GTEST_SKIP() << "no shared test data at " << shared;
  const std::string text = Path("guide.txt");
  WriteFile(text, TextBytes("A short guide, made into a Palm DOC text by txt2pdbdoc.\n"));
  const std::string doc = Path("guide.pdb");
  ASSERT_EQ(std::system(("txt2pdbdoc Guide " + text + " " + doc + " > /dev/null").c_str()), 0);
  const std::string rom = WriteRom(StoreWithSystemDatabases());

  const CliRun add = RunCli({"add", rom, (shared / "BlueBlocks.prc").string(),
                             (shared / "OnBoardHeaderV40.pdb").string(), doc});
  EXPECT_EQ(add.exitCode, 0) << add.err;
  ExpectWrittenRomSound(Output());
  const CliRun list = RunCli({"list", Output()});
  EXPECT_NE(list.out.find("BlueBlocks"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Guide"), std::string::npos) << list.out;

  // Files with an AppInfo block, and one without records.
  const CliRun blocks =
      RunCli({"add", "--force", rom, (shared / "MemoDB.pdb").string(),
              (shared / "ToDoDB.pdb").string(), (shared / "ExpenseDB.pdb").string()});
  EXPECT_EQ(blocks.exitCode, 0) << blocks.err;
  ExpectWrittenRomSound(Output());

  Bytes cut = ReadFile(shared / "MemoDB.pdb");
  cut.resize(100);  // inside the record list
  const std::string damaged = Path("Cut.pdb");
  WriteFile(damaged, cut);
  const CliRun refused = RunCli({"add", "--force", rom, doc, damaged});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "Error reading Cut.pdb!\n" + damaged +
                ": the file (100 bytes) is shorter than its list of 5 records of 8 bytes, which "
                "ends at 118\ncorvale-cli: nothing was written\n");
}

// extract writes each database as the file a Palm program would write, named after it
// and made safe; it checks every path before it writes any.
TEST_F(CliTest, ExtractWritesDatabaseFiles) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const fs::path out = folder_.Path() / "out";
  fs::create_directory(out);
  const CliRun all = RunCli({"extract", rom, "--all", "-d", out.string()});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  const std::vector<std::string> names = {"App.prc", "App_enUS.prc", "Boot.prc", "Notes.pdb",
                                          "Odd_\xC3\xA9__.pdb"};
  EXPECT_EQ(FolderContents(out), names);
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 5) << all.out;
  EXPECT_NE(all.out.find("wrote " + (out / "Notes.pdb").string() + "\n"), std::string::npos)
      << all.out;
  std::optional<StagingArea> staged;
  for (const std::string& name : names) {
    DatabaseFileReport report;
    staged = ReadDatabaseFile((out / name).string(), &report);
    EXPECT_TRUE(staged) << name << report.detail;
  }
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->header.recordCount, 1);  // the last one, Odd, has one record
  EXPECT_EQ(ReadFile(rom), BuildRomFile(StoreWithSystemDatabases())) << "the ROM was written";

  // A file that is there ends the command before anything is written.
  fs::remove(out / "Notes.pdb");
  WriteFile(out / "App.prc", TextBytes("keep"));
  const CliRun exists = RunCli({"extract", rom, "Notes", "App", "-d", out.string()});
  EXPECT_EQ(exists.exitCode, 1);
  EXPECT_NE(exists.err.find((out / "App.prc").string() + " exists; use --force"), std::string::npos)
      << exists.err;
  EXPECT_FALSE(fs::exists(out / "Notes.pdb"));
  EXPECT_EQ(ReadFile(out / "App.prc"), TextBytes("keep"));
  const CliRun forced = RunCli({"extract", rom, "Notes", "#3", "-d", out.string(), "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(ReadFile(out / "App.prc"), TextBytes("keep"));

  // The same database named twice, into the current folder: written once. Two databases
  // whose names make the same file name, but for case: two names.
  const fs::path here = folder_.Path() / "here";
  fs::create_directory(here);
  CliOptions inHere;
  inHere.workingDirectory = here.string();
  const CliRun twice = RunCli({"extract", rom, "Notes", "#1", "N*"}, inHere);
  EXPECT_EQ(twice.exitCode, 0) << twice.err;
  EXPECT_EQ(twice.out, "wrote Notes.pdb\n");
  EXPECT_EQ(FolderContents(here), std::vector<std::string>{"Notes.pdb"});
  fs::remove(here / "Notes.pdb");
  RomPlan twins = StoreWithSystemDatabases();
  twins.databases.push_back(
      {.name = "NOTES", .type = "DATA", .creator = "Not2", .records = {Record(Pattern(12, 1))}});
  const CliRun cased = RunCli({"extract", WriteRom(twins, "Twins.rom"), "Notes", "NOTES"}, inHere);
  EXPECT_EQ(cased.exitCode, 0) << cased.err;
  EXPECT_EQ(cased.out, "wrote Notes.pdb\nwrote NOTES (2).pdb\n");
  EXPECT_NE(ReadFile(here / "Notes.pdb"), ReadFile(here / "NOTES (2).pdb"));

  const CliRun unknown = RunCli({"extract", rom, "Nothing", "-d", out.string()});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no database named \"Nothing\""), std::string::npos) << unknown.err;
  EXPECT_EQ(RunCli({"extract", rom, "-d", out.string()}).exitCode, 2);
  EXPECT_EQ(RunCli({"extract", rom, "Notes", "--all"}).exitCode, 2);
  // A folder that is not there is made, as unzip -d makes it, and the files are named as
  // the folder was typed.
  const CliRun absent = RunCli({"extract", rom, "--type", "DATA", "-d", "new/deeper"}, InScratch());
  EXPECT_EQ(absent.exitCode, 0) << absent.err;
  EXPECT_EQ(absent.out, "wrote new/deeper/Notes.pdb\nwrote new/deeper/Odd_\xC3\xA9__.pdb\n");
  EXPECT_EQ(ReadFile(Path("new/deeper/Notes.pdb")), ReadFile(out / "Notes.pdb"));
  WriteFile(Path("a-file"), TextBytes("x"));
  const CliRun blocked = RunCli({"extract", rom, "Notes", "-d", Path("a-file/sub")});
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_EQ(blocked.err, "corvale-cli: cannot make the folder " + Path("a-file/sub") +
                             ": Not a directory\ncorvale-cli: nothing was written\n");
}

// help prints what --help prints, of the program or of one command.
TEST_F(CliTest, HelpCommandIsTheHelpOption) {
  EXPECT_EQ(RunCli({"help"}).out, RunCli({"--help"}).out);
  for (const std::string command : {"list", "edit", "set", "show", "extract"}) {
    SCOPED_TRACE(command);
    const CliRun help = RunCli({"help", command});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, RunCli({command, "--help"}).out);
    EXPECT_NE(help.out.find("Usage: corvale-cli " + command), std::string::npos) << help.out;
  }
  const CliRun unknown = RunCli({"help", "frob"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command \"frob\""), std::string::npos) << unknown.err;
}

// Positions, ranges, names in any case, patterns, types and creators select what they name.
TEST_F(CliTest, SelectingSeveralDatabases) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* out;
  } cases[] = {
      {"a range", {"#1-2"}, R"(removed "Notes" at #1|removed "Odd)"},
      {"a name in another case", {"notes"}, R"(removed "Notes" at #1)"},
      {"a pattern", {"*_enUS"}, R"(removed "App_enUS" at #5)"},
      {"a type", {"--type", "ovly"}, R"(removed "App_enUS" at #5)"},
      {"a creator",
       {"--creator", "Abcd", "--overlays=no"},
       R"(removed "App" at #3|removed "App_enUS" at #5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"remove", rom, "--dry-run"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string joined;
    for (const std::string& line : Lines(run.out)) {
      if (line.starts_with("removed"))
        joined += (joined.empty() ? "" : "|") + line.substr(0, line.find(','));
    }
    EXPECT_TRUE(joined.starts_with(c.out)) << run.out;
  }
  const CliRun near = RunCli({"remove", rom, "Ntoes"});
  EXPECT_EQ(near.exitCode, 1);
  EXPECT_EQ(near.err,
            "corvale-cli: no database named \"Ntoes\"; the nearest: \"Notes\" (#1)\n"
            "corvale-cli: nothing was written\n");
  EXPECT_EQ(RunCli({"remove", rom, "--type", "none"}).exitCode, 1);
  EXPECT_EQ(RunCli({"remove", rom, "#3-"}).exitCode, 2);
  EXPECT_EQ(RunCli({"remove", rom}).exitCode, 2);
}

// edit runs removals, then imports in the order given, as remove and add one after the
// other would; a plan file says the same; the first refused step writes nothing.
TEST_F(CliTest, EditIsRemoveThenAddInOneBatch) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const std::string data = WriteDatabase(DataFile(), "memo.pdb");
  ASSERT_EQ(RunCli({"remove", rom, "Notes", "-o", Path("step1.rom")}).exitCode, 0);
  ASSERT_EQ(RunCli({"add", Path("step1.rom"), data, app, "-o", Path("step2.rom")}).exitCode, 0);

  const CliRun edit = RunCli(
      {"edit", rom, "--add", data, "--remove", "Notes", "--add", app, "-o", Path("edit.rom")});
  ASSERT_EQ(edit.exitCode, 0) << edit.err;
  ExpectWrittenRomSound(Path("edit.rom"));
  ExpectSameExceptStamps(ReadFile(Path("step2.rom")), ReadFile(Path("edit.rom")));
  EXPECT_TRUE(Lines(edit.out).at(0).starts_with("removed \"Notes\" at #1")) << edit.out;
  EXPECT_TRUE(Lines(edit.out).at(1).starts_with("imported \"Memo Data\"")) << edit.out;

  WriteFile(Path("steps.plan"), TextBytes("# the same\nadd memo.pdb\nremove Notes\nadd zed.prc\n"));
  const CliRun planned =
      RunCli({"edit", rom, "--plan", "steps.plan", "-o", "planned.rom"}, InScratch());
  ASSERT_EQ(planned.exitCode, 0) << planned.err;
  EXPECT_EQ(planned.out, edit.out.substr(0, edit.out.rfind("wrote ")) + "wrote planned.rom\n");
  ExpectSameExceptStamps(ReadFile(Path("edit.rom")), ReadFile(Path("planned.rom")));

  // All or nothing: the removal and the first import ran, the second is refused.
  const CliRun refused = RunCli({"edit", rom, "--remove", "Notes", "--add", data, "--replace",
                                 WriteSystemDatabase("boot.prc"), "-o", Path("none.rom")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "You can't delete this system resource!\n\"Boot\" is a system database (creator "
            "psys)\ncorvale-cli: nothing was written\n");
  EXPECT_FALSE(fs::exists(Path("none.rom")));

  WriteFile(Path("bad.plan"), TextBytes("add memo.pdb\nfrob\n"));
  const CliRun badPlan = RunCli({"edit", rom, "--plan", Path("bad.plan")});
  EXPECT_EQ(badPlan.exitCode, 1);
  EXPECT_EQ(badPlan.err, "corvale-cli: " + Path("bad.plan") +
                             ": line 2: \"frob\" is not a step: write remove DB, add FILE or "
                             "replace FILE\ncorvale-cli: nothing was written\n");
  const CliRun noPlan = RunCli({"edit", rom, "--plan", Path("absent.plan")});
  EXPECT_EQ(noPlan.exitCode, 1);
  EXPECT_NE(noPlan.err.find("absent.plan: No such file or directory"), std::string::npos)
      << noPlan.err;
  EXPECT_EQ(RunCli({"edit", rom}).exitCode, 2);
  EXPECT_FALSE(fs::exists(Output()));
}

// set changes attributes and version, which list and show then read; show reads a file as
// it reads the database imported from it.
TEST_F(CliTest, SetThenShow) {
  const std::string rom = WriteRom(StoreWithSystemDatabases());
  const CliRun set =
      RunCli({"set", rom, "notes", "--attributes", "+backup,hidden", "--version", "513"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out,
            "set \"Notes\" at #1: attributes backup, hidden (0x0108), version 513 (was "
            "none, version 1)\nwrote " +
                Output() + "\n");
  ExpectWrittenRomSound(Output());
  const auto listed = JsonReader::Parse(RunCli({"list", "--json", Output()}).out);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["databases"].items[0]["attributes"].number, 0x0108);
  EXPECT_EQ((*listed)["databases"].items[0]["version"].number, 513);
  EXPECT_EQ((*listed)["databases"].items[0]["attributeWords"].items.size(), 2u);

  const CliRun refused =
      RunCli({"set", rom, "Boot", "--attributes", "+recyclable", "-o", Path("x.rom")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("\"Boot\" cannot be made recyclable"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("x.rom")));
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"set", rom, "Notes"},
        {"set", rom, "Notes", "--version", "65536"},
        {"set", rom, "Notes", "--version", "-1"},
        {"set", rom, "Notes", "--attributes", "+resource"}}) {
    EXPECT_EQ(RunCli(usage).exitCode, 2) << usage.back();
  }

  const CliRun text = RunCli({"show", Output(), "#1"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Attributes:          0x0108 backup, hidden\nVersion:             513\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Records:             2\n"), std::string::npos) << text.out;

  // A file and its import show alike, but for where they come from.
  const std::string app = WriteDatabase(AppFile(), "zed.prc");
  const CliRun file = RunCli({"show", app, "--json"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const auto fromFile = JsonReader::Parse(file.out);
  ASSERT_TRUE(fromFile) << file.out;
  EXPECT_EQ((*fromFile)["kind"].text, "PRC");
  ASSERT_EQ((*fromFile)["resources"].items.size(), 3u);
  EXPECT_EQ((*fromFile)["resources"].items[0]["size"].number, 301);
  ASSERT_EQ(RunCli({"add", rom, app, "-o", Path("zed.rom")}).exitCode, 0);
  EXPECT_EQ(RunCli({"show", Path("zed.rom"), "Zed App", "--json"}).out, file.out);

  const CliRun aRom = RunCli({"show", rom});
  EXPECT_EQ(aRom.exitCode, 1);
  EXPECT_NE(aRom.err.find("name a database of it"), std::string::npos) << aRom.err;
  EXPECT_EQ(RunCli({"show", Path("absent.pdb")}).exitCode, 1);
}

// --keep-small-rom gives a Palm V or m515 file back its layout: the small ROM in front,
// unchanged, the file as long as it was; it opens again, and info says so.
TEST_F(CliTest, KeepingTheSmallRom) {
  RomPlan m515 = StoreWithSystemDatabases();
  m515.headerVersion = 5;
  m515.romBase = 0x10C1'0000;
  m515.leadingBlock = true;
  m515.leadingBlockLength = 65536;
  m515.romSize = 4194304 - 65536;
  m515.freeBytes = 8000;
  const std::string rom = WriteRom(m515, "m515.rom");
  const Bytes original = ReadFile(rom);
  const std::string app = WriteDatabase(AppFile(), "zed.prc");

  const CliRun info = RunCli({"info", rom});
  EXPECT_NE(info.out.find("Small ROM:      65536 bytes in front"), std::string::npos) << info.out;

  const CliRun add = RunCli({"add", rom, app, "--keep-small-rom", "-o", Path("kept.rom")});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  const Bytes kept = ReadFile(Path("kept.rom"));
  EXPECT_EQ(kept.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 65536, kept.begin()));
  EXPECT_FILE_HEAP_OK(kept);
  ExpectWrittenRomSound(Path("kept.rom"));
  ASSERT_EQ(RunCli({"add", rom, app, "-o", Path("plain.rom")}).exitCode, 0);
  const Bytes plain = ReadFile(Path("plain.rom"));
  const auto afterSmallRom = kept.begin() + 65536;
  ExpectSameExceptStamps(
      plain, Bytes(afterSmallRom, afterSmallRom + static_cast<std::ptrdiff_t>(plain.size())));

  // Without a small ROM there is nothing to keep, and the command says so.
  const std::string bare = WriteRom(StoreWithSystemDatabases(), "bare.rom");
  const CliRun nothing = RunCli({"add", bare, app, "--keep-small-rom", "-o", Path("bare2.rom")});
  EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
  EXPECT_EQ(nothing.err, "corvale-cli: " + bare +
                             " has no small ROM in front; --keep-small-rom keeps nothing\n");

  // A NOR image keeps its small ROM in place whatever the option says: the same file.
  const std::string nor = Path("nor.rom");
  const Bytes norImage = BuildOs5Rom(Os5TwinPlan()).file;
  WriteFile(nor, norImage);
  const CliRun inPlace = RunCli({"add", nor, app, "--keep-small-rom", "-o", Path("nor2.rom")});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_EQ(inPlace.err, "corvale-cli: " + nor +
                             " is a Palm OS 5 NOR image, saved whole with its small ROM in "
                             "place; --keep-small-rom changes nothing\n");
  const Bytes norSaved = ReadFile(Path("nor2.rom"));
  ASSERT_EQ(norSaved.size(), norImage.size());
  EXPECT_TRUE(std::equal(norImage.begin(), norImage.begin() + 0x20000, norSaved.begin()));
}

}  // namespace
}  // namespace corvale::testing
