// The command line's edits of a Palm OS 5 NOR image, judged by the independent NOR decoder
// (support/independent_nor_decoder.h): on the NOR twin as corvale-demo-rom --os5 writes it,
// corvale-cli removes a database in the middle, takes the eight real files, lets an
// application go with its overlay, removes a database and takes it again, each command
// reading the file the one before it wrote. Each file written keeps every rule of the
// layout, holds its free space as free chunks, is unchanged outside the heap but for the
// fields an edit keeps right, and holds every database as the file it came from; extract
// --all writes each database as the decoder reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_process.h"
#include "support/independent_nor_decoder.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {
namespace {

namespace nor = independent;

std::map<std::string, nor::FileBytes> DecodedFiles(const nor::NorDecoding& decoded) {
  std::map<std::string, nor::FileBytes> files;
  for (const nor::NorDatabase& db : decoded.databases) files[db.name] = db.file;
  return files;
}

TEST(IndependentNorCli, EveryFileTheEditsWriteKeepsEveryRuleOfTheLayout) {
  const std::filesystem::path real = CORVALE_SHARED_TESTDATA;
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real database files in " << real;
  ScratchFolder folder;
  const Bytes original = BuildOs5Rom(Os5TwinPlan()).file;
  ASSERT_FALSE(original.empty());
  WriteFile(folder.File("step0.rom"), original);
  std::map<std::string, nor::FileBytes> expected = DecodedFiles(nor::DecodeNor(original));
  const std::map<std::string, std::string> bootTargets = nor::DecodeNor(original).bootTargets;
  ASSERT_TRUE(expected.contains("MemoDB") && expected.contains("Clock_enUS"));

  int step = 0;
  // Runs the command on the last file written, writing the next, and judges that.
  const auto run = [&](std::vector<std::string> arguments) {
    const std::string in = folder.File("step" + std::to_string(step) + ".rom").string();
    const std::string out = folder.File("step" + std::to_string(++step) + ".rom").string();
    arguments.insert(arguments.begin() + 1, in);
    arguments.insert(arguments.end(), {"-o", out});
    SCOPED_TRACE(arguments[0] + " " + arguments[2]);
    const CliRun cli = RunCli(arguments);
    ASSERT_EQ(cli.exitCode, 0) << cli.out << cli.err;
    const Bytes written = ReadFile(out);
    const nor::NorDecoding decoded = nor::DecodeNor(written, {.slackIsFault = true});
    for (const std::string& fault : decoded.faults) ADD_FAILURE() << fault;
    for (const std::string& change : nor::FixedBytesChanged(original, written))
      ADD_FAILURE() << "outside the heap: " << change;
    EXPECT_EQ(decoded.bootTargets, bootTargets);
    EXPECT_TRUE(DecodedFiles(decoded) == expected);
  };
  const auto imported = [&](const std::filesystem::path& file) {
    const Bytes bytes = ReadFile(file);
    std::string name;
    for (std::size_t i = 0; i < 32 && bytes[i] != 0; ++i)
      name.push_back(static_cast<char>(bytes[i]));
    expected[name] = nor::RewrittenPalmFile(bytes);
    return file.string();
  };

  expected.erase("MemoDB");
  run({"remove", "MemoDB"});
  std::vector<std::string> add = {"add"};
  for (const char* name :
       {"AddressDB-Palm_V-FR.pdb", "BlueBlocks.prc", "DatebookDB.pdb", "ExpenseDB.pdb",
        "MemoDB.pdb", "OnBoard.prc", "OnBoardHeaderV40.pdb", "ToDoDB.pdb"})
    add.push_back(imported(real / name));
  run(add);
  expected.erase("Clock");
  expected.erase("Clock_enUS");
  run({"remove", "Clock", "--overlays=yes"});
  expected.erase("DatebookDB");
  run({"remove", "DatebookDB"});
  run({"add", imported(real / "DatebookDB.pdb")});

  const std::string last = folder.File("step" + std::to_string(step) + ".rom").string();
  const std::filesystem::path out = folder.File("extracted");
  const CliRun extract = RunCli({"extract", last, "--all", "-d", out.string()});
  ASSERT_EQ(extract.exitCode, 0) << extract.err;
  for (const nor::NorDatabase& db : nor::DecodeNor(ReadFile(last)).databases) {
    const std::filesystem::path file = out / (db.name + (db.resource ? ".prc" : ".pdb"));
    EXPECT_TRUE(ReadFile(file) == db.file) << file;
  }
}

}  // namespace
}  // namespace corvale::testing
