// corvale-cli: opening, checking, importing, removing, extracting and saving Palm OS ROM
// images from the command line, with the operations and messages of the window.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_dialogs.h"
#include "databases/selection.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/surroundings.h"
#include "lifecycle/version.h"

namespace {

using corvale::cli::exitRefused;
using corvale::cli::exitUsage;

constexpr const char* commandNames =
    "help, info, list, show, verify, add, remove, edit, set, extract";

// Called once for each of the six subcommands with the same string. They can share it because one
// run parses exactly one subcommand. CLI11 keeps a reference to `rom`, so it must outlive the
// parsing.
void AddRom(CLI::App& command, std::string& rom) {
  command.add_option("ROM", rom, "The Palm OS ROM image (*.rom)")->required();
}

// -o must name a file: an empty name or a folder (one that exists, or a name that ends
// in '/') is a usage error, found before anything is opened.
const CLI::Validator outputFile(
    [](std::string& path) -> std::string {
      // This test comes first because the back() below is undefined on an empty string.
      if (path.empty()) return "-o needs the name of the file to write, not an empty one";
      std::error_code error;
      // The overload with an error code returns false instead of throwing when the path cannot be
      // examined, so a file that does not exist yet passes.
      if (path.back() == '/' || std::filesystem::is_directory(path, error)) {
        return "-o names the folder " + path + "; give the name of the file to write";
      }
      // To CLI11 an empty result means the value is accepted; any other text becomes the message
      // of the error that ends in UsageError.
      return {};
    },
    "", "output file");

void AddSaveOptions(CLI::App& command, corvale::cli::SaveOptions& save) {
  command
      .add_option("-o,--output", save.output,
                  "Write the edited image to this file instead of Corvale.ROM in the ROM's "
                  "folder")
      ->check(outputFile);
  command.add_flag("--force", save.force, "Replace the output file if it exists");
  command.add_flag("--in-place", save.inPlace,
                   "Write over the opened ROM itself (its leading block and layout may change)");
  command.add_flag("--dry-run", save.dryRun, "Run every step and print its line; write nothing");
  command.add_flag("--keep-small-rom", save.keepSmallRom,
                   "Write the small ROM of a Palm V or m515 file back in front, unchanged, so "
                   "that the file keeps its layout");
}

void AddSelectionOptions(CLI::App& command, corvale::cli::DatabaseChoice& choice) {
  command.add_option("--type", choice.type, "Every database of this type (4 characters)");
  command.add_option("--creator", choice.creator, "Every database of this creator (4 characters)");
}

constexpr const char* naming =
    "A DB is a position #N as 'list' shows it, a range #N-M, a name (byte for byte, as\n"
    "'list' shows it, or in any case when that names one database), or a shell pattern\n"
    "('*_enUS', 'Mail*', '[A-C]*'); an unknown name gets the nearest names.\n";

// The answer is kept as text so that "not given" stays distinguishable: the string remains empty,
// and main sets the optional answer only for "yes" or "no".
void AddOverlayOption(CLI::App& command, std::string& overlays) {
  command
      .add_option("--overlays", overlays,
                  "Answer to \"Remove also <name>?\" (default: asked on a terminal, else no)")
      ->check(CLI::IsMember({"yes", "no"}));
}

// A DB that starts like a position must be one.
const CLI::Validator databaseArgument(
    [](std::string& argument) -> std::string {
      if (!corvale::IsMalformedPosition(argument)) return {};
      return "\"" + argument +
             "\" is not a position: write # and the digits 'list' shows, or #N-M for a range";
    },
    "", "database");

int UsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const CLI::App* command = &app;
  const auto chosen = app.get_subcommands();
  if (!chosen.empty()) command = chosen.front();
  const std::string first = argc > 1 ? argv[1] : "";
  if (command == &app && !first.empty() && first.front() != '-') {
    std::fprintf(stderr, "corvale-cli: unknown command \"%s\" (%s)\n", first.c_str(), commandNames);
  } else {
    std::fprintf(stderr, "corvale-cli: %s\n", error.what());
  }
  const CLI::Formatter formatter;
  const std::string name =
      command == &app ? std::string("corvale-cli") : "corvale-cli " + command->get_name();
  std::string usage = formatter.make_usage(command, name);
  while (!usage.empty() && usage.back() == '\n') usage.pop_back();
  while (!usage.empty() && usage.front() == '\n') usage.erase(0, 1);
  std::fprintf(stderr, "%s\nRun '%s --help' for more.\n", usage.c_str(), name.c_str());
  return exitUsage;
}

}  // namespace

// Setting up the options throws only on a mistake in their names, which any run shows.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  CLI::App app{
      "Opens, checks and edits a Palm OS ROM image: the window's editing, for scripts.\n"
      "Names are shown in UTF-8, decoded as the window decodes them (code page 1252).\n"
      "Exit codes: 0 done; 1 a file or its contents refused (a ROM or database file that\n"
      "is missing or unreadable, a database that is not there, a refused step, a file\n"
      "that cannot be written); 2 a malformed command line.\n"
      "'corvale-cli help COMMAND' (or COMMAND --help) shows a command's options.",
      "corvale-cli"};
  app.set_version_flag("--version", std::string("corvale-cli ") + corvale::releaseText);
  app.require_subcommand(1);
  app.fallthrough(false);

  std::string rom;
  bool json = false;
  std::vector<std::string> files;
  corvale::cli::DatabaseChoice choice;
  std::string overlays;
  corvale::cli::EditOptions edit;

  std::string helpTopic;
  CLI::App* help = app.add_subcommand("help", "Shows the options of corvale-cli or of a command");
  help->add_option("COMMAND", helpTopic, "The command to explain");

  CLI::App* info = app.add_subcommand(
      "info", "Card, header version, ROM size, checksums, small ROM; store, databases, free space");
  AddRom(*info, rom);
  info->add_flag("--json", json, "Print a JSON object instead of text");
  info->footer(
      "Free space is given twice: once opened (opening grows the free chunk, the room for\n"
      "imports) and as the saved file will have it (saving gives free space back in whole\n"
      "steps of 32768 bytes). The checksum is the one stored in the card header beside the\n"
      "one computed over the ROM as the file holds it.");

  corvale::cli::ListOptions listOptions;
  CLI::App* list = app.add_subcommand(
      "list", "One line per database: position, name, type, creator, size, PRC/PDB");
  AddRom(*list, rom);
  list->add_flag("-l,--long", listOptions.longListing,
                 "Every column: also version, records, dates, heap offset, whether the removal "
                 "rule keeps it, attributes");
  list->add_flag("--json", listOptions.json,
                 "Print a JSON object with every column and each database's heap offset");
  list->footer(
      "Names, types and creators are shown in UTF-8: as they are when their bytes are\n"
      "valid UTF-8, else decoded from the handheld's code page 1252. Control characters\n"
      "and the bytes that code page leaves undefined are escaped: \\xNN in text (a\n"
      "backslash as \\\\), \\u00NN in JSON. The Kept column of -l says why the removal\n"
      "rule keeps a database: system (creator psys), header (it holds what a card or\n"
      "store header field designates), last (the store's last database). In JSON each\n"
      "date is a Palm time and its text, null for a time of 0 (never backed up).");

  std::string showDatabase;
  CLI::App* show = app.add_subcommand(
      "show", "The header and the records or resources of a .prc/.pdb file or a ROM database");
  show->add_option("FILE", rom, "A database file (.prc, .pdb), or a ROM image with DB")->required();
  show->add_option("DB", showDatabase, "A database of the ROM")->check(databaseArgument);
  show->add_flag("--json", json, "Print a JSON object instead of text");
  show->footer(
      "Prints the name, type, creator, attributes in words, version, dates, modification\n"
      "number, unique-ID seed and AppInfo and SortInfo sizes, then one line per resource\n"
      "(type, ID, size) or record (category, unique ID, size, attributes).\n" +
      std::string(naming));

  CLI::App* verify = app.add_subcommand(
      "verify", "Opens and checks the ROM as the window does; says why it is refused");
  verify->footer(
      "A refusal prints the message the window shows, then one line naming the check that\n"
      "failed and the values it saw. A TRG ROM whose header had to be repaired counts as\n"
      "accepted. verify, info, list and show never write anything.");
  AddRom(*verify, rom);

  constexpr const char* saving =
      "The output is Corvale.ROM in the ROM's folder unless -o names another file; an\n"
      "existing output is replaced only with --force, the opened ROM only with --in-place.\n"
      "--dry-run prints the same lines and writes nothing. --keep-small-rom writes the\n"
      "small ROM of a Palm V or m515 file back in front and fills the file to its length.";

  CLI::App* add = app.add_subcommand("add", "Imports database files in order, then saves");
  add->footer(
      "Each file prints one line once the batch is saved: what was imported, the position\n"
      "it took at that step, its size. With --replace, a database of the same name, type\n"
      "and creator is removed first, under the rules of 'remove' (its line comes first).\n"
      "The first refused file ends the command and nothing is written; the window's\n"
      "message is followed by a line naming the file and what was found (the rule the\n"
      "file breaks, the database already there, the bytes needed and free).\n" +
      std::string(saving));
  AddRom(*add, rom);
  add->add_option("FILE", files, "Palm OS database files (.prc, .pdb)")->required();
  add->add_flag("--replace", edit.replace,
                "First remove a database of the same name, type and creator");
  AddOverlayOption(*add, overlays);
  AddSaveOptions(*add, edit.save);

  CLI::App* remove = app.add_subcommand("remove", "Removes databases, then saves");
  remove->footer(
      std::string(naming) +
      "Every DB names a database as 'list' showed it before the command ran: 'remove ROM\n"
      "#2 #3' removes what 'list' printed at #2 and #3. --type and --creator add every\n"
      "database of that type and/or creator.\n"
      "Each removal prints one line once the batch is saved: what was removed, at which\n"
      "position as 'list' showed it, the bytes it gave back to the free space (its size,\n"
      "and in a Palm OS 5 NOR image 8 more where the directory's chunk shrinks with it);\n"
      "an overlay removed with it has a line too.\n"
      "Off a terminal, without --overlays, overlays stay and a line on standard error\n"
      "names them. The first refused removal ends the command and nothing is written; the\n"
      "window's message is followed by a line naming the database that is kept and why.\n" +
      std::string(saving));
  AddRom(*remove, rom);
  remove->add_option("DB", choice.arguments, "Database: #N, #N-M, a name or a pattern")
      ->check(databaseArgument);
  AddSelectionOptions(*remove, choice);
  AddOverlayOption(*remove, overlays);
  AddSaveOptions(*remove, edit.save);

  corvale::cli::EditSteps steps;
  std::vector<std::string> addFiles;
  std::vector<std::string> replaceFiles;
  CLI::App* editCommand =
      app.add_subcommand("edit", "Removes and imports in one batch, all or nothing, then saves");
  editCommand->footer(
      "Removals come first, each DB named as 'list' showed it before the command, then\n"
      "the imports in the order given; --replace FILE first removes a database of the\n"
      "file's name, type and creator. --plan FILE reads further steps, one a line:\n"
      "'remove DB', 'add FILE' or 'replace FILE' ('#' begins a comment line), run after\n"
      "those given as options in the same order. The first refused step ends the command\n"
      "and nothing is written.\n" +
      std::string(naming) + std::string(saving));
  AddRom(*editCommand, rom);
  editCommand->add_option("--remove", steps.remove, "Remove a database (#N, a name...)")
      ->check(databaseArgument);
  CLI::Option* addOption = editCommand->add_option("--add", addFiles, "Import a database file");
  CLI::Option* replaceOption = editCommand->add_option(
      "--replace", replaceFiles, "Import a database file in place of the one of its name");
  editCommand->add_option("--plan", steps.plan, "A file of steps, one a line");
  AddOverlayOption(*editCommand, overlays);
  AddSaveOptions(*editCommand, edit.save);

  std::string setDatabase;
  std::optional<std::string> attributes;
  std::optional<std::string> version;
  CLI::App* set =
      app.add_subcommand("set", "Changes the attributes and the version of databases, then saves");
  set->footer(
      "--attributes takes words separated by commas, each set with + (or alone) or cleared\n"
      "with -: read-only, appinfo-dirty, backup, install-newer, reset-after-install,\n"
      "copy-protected, stream, hidden, launchable-data, recyclable, bundle. The resource\n"
      "and open attributes stay. A database that 'remove' refuses (a system database, one\n"
      "a header field designates, the last one) cannot be made recyclable.\n" +
      std::string(naming) + std::string(saving));
  AddRom(*set, rom);
  set->add_option("DB", setDatabase, "Database: #N, #N-M, a name or a pattern")
      ->required()
      ->check(databaseArgument);
  set->add_option("--attributes", attributes, "Attributes to set and clear: +backup,-hidden");
  set->add_option("--version", version, "The new version, 0 to 65535");
  AddSaveOptions(*set, edit.save);

  bool all = false;
  std::string folder;
  bool replace = false;
  CLI::App* extract =
      app.add_subcommand("extract", "Writes databases as .prc/.pdb files, as a Palm program would");
  extract->footer(
      std::string(naming) +
      "Each file is named after its database (made safe for every file system, .prc for a\n"
      "resource database, .pdb for a record database) and written into DIR, the current\n"
      "folder by default; DIR is made when it is not there. A database named twice is\n"
      "written once; names that would be the same (in any case) get \" (2)\", \" (3)\"...\n"
      "An existing file is replaced only with --force; one that is there without it ends\n"
      "the command before anything is written. The ROM itself is never written.");
  AddRom(*extract, rom);
  extract->add_option("DB", choice.arguments, "Database: #N, #N-M, a name or a pattern")
      ->check(databaseArgument);
  AddSelectionOptions(*extract, choice);
  extract->add_flag("--all", all, "Every database of the store");
  extract->add_option("-d,--directory", folder, "The folder to write into (made if need be)");
  extract->add_flag("--force", replace, "Replace files that exist");

  try {
    app.parse(argc, argv);
    if (*remove && choice.Empty()) {
      throw CLI::RequiredError("DB (or --type, --creator)");
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    return UsageError(app, error, argc, argv);
  }

  if (*help) {
    // The help that --help prints: of the program, or of the command named.
    const auto formatter = app.get_formatter();
    if (helpTopic.empty()) {
      std::fputs(formatter->make_help(&app, "corvale-cli", CLI::AppFormatMode::Normal).c_str(),
                 stdout);
      return corvale::cli::exitDone;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == helpTopic && command != help) {
        std::fputs(
            formatter->make_help(command, "corvale-cli " + helpTopic, CLI::AppFormatMode::Normal)
                .c_str(),
            stdout);
        return corvale::cli::exitDone;
      }
    }
    std::fprintf(stderr, "corvale-cli: unknown command \"%s\" (%s)\n", helpTopic.c_str(),
                 commandNames);
    return exitUsage;
  }

  // The imports of edit in the order they were given, --add and --replace mixed.
  {
    std::size_t nextAdd = 0;
    std::size_t nextReplace = 0;
    for (const CLI::Option* option : editCommand->parse_order()) {
      if (option == addOption && nextAdd < addFiles.size()) {
        steps.imports.emplace_back(addFiles[nextAdd++], false);
      } else if (option == replaceOption && nextReplace < replaceFiles.size()) {
        steps.imports.emplace_back(replaceFiles[nextReplace++], true);
      }
    }
  }

  corvale::cli::TerminalDialogs dialogs;
  const corvale::Surroundings surroundings(dialogs);
  if (overlays == "yes") edit.overlays = corvale::Answer::Yes;
  if (overlays == "no") edit.overlays = corvale::Answer::No;
  int exitCode = exitRefused;
  try {
    if (*info) {
      exitCode = RunInfo(dialogs, rom, json);
    } else if (*list) {
      exitCode = RunList(dialogs, rom, listOptions);
    } else if (*show) {
      exitCode = RunShow(dialogs, rom, showDatabase, json);
    } else if (*verify) {
      exitCode = RunVerify(dialogs, rom);
    } else if (*extract) {
      exitCode = RunExtract(dialogs, rom, choice, all, folder, replace);
    } else if (*add) {
      exitCode = RunAdd(dialogs, rom, files, edit);
    } else if (*remove) {
      exitCode = RunRemove(dialogs, rom, choice, edit);
    } else if (*editCommand) {
      exitCode = RunEdit(dialogs, rom, steps, edit);
    } else {
      exitCode = RunSet(dialogs, rom, setDatabase, attributes, version, edit);
    }
  } catch (const std::system_error& error) {
    // A read or write that the system failed, outside what the commands handle themselves.
    std::fprintf(stderr, "corvale-cli: %s\n", error.what());
    std::fputs("corvale-cli: nothing was written\n", stderr);
    return exitRefused;
  } catch (const std::exception& error) {
    // Anything else that failed (memory running out) ends the command the same way, with a
    // message instead of an abort.
    std::fprintf(stderr, "corvale-cli: %s\n", error.what());
    std::fputs("corvale-cli: nothing was written\n", stderr);
    return exitRefused;
  }
  // A listing cut short (a full disk behind a redirection) must not pass for a whole one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("corvale-cli: cannot write to standard output\n", stderr);
    return exitRefused;
  }
  return exitCode;
}
