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
#include "lifecycle/file_layer.h"
#include "lifecycle/version.h"

namespace {

using corvale::cli::exitRefused;
using corvale::cli::exitUsage;

// The end of the help of the commands that save: where the edited image goes.
constexpr const char* savedOutputHelp =
    "The output is Corvale.ROM in the ROM's folder unless -o names another file; an\n"
    "existing output is replaced only with --force, the opened ROM only with --in-place.\n"
    "--dry-run prints the same lines and writes nothing.";

void AddRom(CLI::App& command, std::string& rom) {
  command.add_option("ROM", rom, "The Palm OS ROM image (*.rom)")->required();
}

// -o must name a file: an empty name or a folder (one that exists, or a name that ends
// in '/') is a usage error, found before anything is opened.
const CLI::Validator outputFile(
    [](std::string& path) -> std::string {
      if (path.empty()) return "-o needs the name of the file to write, not an empty one";
      std::error_code error;
      if (path.back() == '/' || std::filesystem::is_directory(path, error)) {
        return "-o names the folder " + path + "; give the name of the file to write";
      }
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
}

void AddOverlayOption(CLI::App& command, std::string& overlays) {
  command
      .add_option("--overlays", overlays,
                  "Answer to \"Remove also <name>?\" (default: asked on a terminal, else no)")
      ->check(CLI::IsMember({"yes", "no"}));
}

// A DB that starts like a position must be one.
const CLI::Validator databaseArgument(
    [](std::string& argument) -> std::string {
      if (!corvale::cli::IsMalformedPosition(argument)) return {};
      return "\"" + argument + "\" is not a position: write # and the digits 'list' shows";
    },
    "", "database");

int UsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const CLI::App* command = &app;
  const auto chosen = app.get_subcommands();
  if (!chosen.empty()) command = chosen.front();
  const std::string first = argc > 1 ? argv[1] : "";
  if (command == &app && !first.empty() && first.front() != '-') {
    std::fprintf(stderr,
                 "corvale-cli: unknown command \"%s\" (info, list, verify, add, remove, extract)\n",
                 first.c_str());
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
      "that cannot be written); 2 a malformed command line.",
      "corvale-cli"};
  app.set_version_flag("--version", std::string("corvale-cli ") + corvale::releaseText);
  app.require_subcommand(1);
  app.fallthrough(false);

  std::string rom;
  bool json = false;
  std::vector<std::string> files;
  std::vector<std::string> databases;
  std::string overlays;
  corvale::cli::EditOptions edit;

  CLI::App* info = app.add_subcommand(
      "info", "Card name, manufacturer, creation date; store name, databases, free space");
  AddRom(*info, rom);
  info->add_flag("--json", json, "Print a JSON object instead of text");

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
      "backslash as \\\\), \\u00NN in JSON.");

  CLI::App* verify = app.add_subcommand(
      "verify", "Opens and checks the ROM as the window does; says why it is refused");
  verify->footer(
      "A refusal prints the message the window shows, then one line naming the check that\n"
      "failed and the values it saw. A TRG ROM whose header had to be repaired counts as\n"
      "accepted. verify, info and list never write anything.");
  AddRom(*verify, rom);

  CLI::App* add = app.add_subcommand("add", "Imports database files in order, then saves");
  add->footer(
      "Each file prints one line once the batch is saved: what was imported, the position\n"
      "it took at that step, its size. With --replace, a database of the same name, type\n"
      "and creator is removed first, under the rules of 'remove' (its line comes first).\n"
      "The first refused file ends the command and nothing is written; the window's\n"
      "message is followed by a line naming the file and what was found (the rule the\n"
      "file breaks, the database already there, the bytes needed and free).\n" +
      std::string(savedOutputHelp));
  AddRom(*add, rom);
  add->add_option("FILE", files, "Palm OS database files (.prc, .pdb)")->required();
  add->add_flag("--replace", edit.replace,
                "First remove a database of the same name, type and creator");
  AddOverlayOption(*add, overlays);
  AddSaveOptions(*add, edit.save);

  CLI::App* remove = app.add_subcommand("remove", "Removes databases, then saves");
  remove->footer(
      "A DB is a database name, which must match exactly one database (byte for byte, or\n"
      "as 'list' shows it), or a position written #N (# and digits always mean a position).\n"
      "Every DB names a database as 'list' showed it before the command ran: 'remove ROM\n"
      "#2 #3' removes what 'list' printed at #2 and #3.\n"
      "Each removal prints one line once the batch is saved: what was removed, at which\n"
      "position as 'list' showed it, its size; an overlay removed with it has a line too.\n"
      "The first refused removal ends the command and nothing is written; the window's\n"
      "message is followed by a line naming the database that is kept and why.\n" +
      std::string(savedOutputHelp));
  AddRom(*remove, rom);
  remove->add_option("DB", databases, "Database name, or #N for position N")
      ->required()
      ->check(databaseArgument);
  AddOverlayOption(*remove, overlays);
  AddSaveOptions(*remove, edit.save);

  bool all = false;
  std::string folder;
  bool replace = false;
  CLI::App* extract =
      app.add_subcommand("extract", "Writes databases as .prc/.pdb files, as a Palm program would");
  extract->footer(
      "A DB is a database name or #N, as for remove. Each file is named after its\n"
      "database (made safe for every file system, .prc for a resource database, .pdb for\n"
      "a record database) and written into DIR, the current folder by default. Names that\n"
      "would be the same get \" (2)\", \" (3)\"... An existing file is replaced only with\n"
      "--force; one that is there without it ends the command before anything is written.\n"
      "The ROM itself is never written.");
  AddRom(*extract, rom);
  extract->add_option("DB", databases, "Database name, or #N for position N")
      ->check(databaseArgument);
  extract->add_flag("--all", all, "Every database of the store");
  extract->add_option("-d,--directory", folder, "The folder to write into");
  extract->add_flag("--force", replace, "Replace files that exist");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    return UsageError(app, error, argc, argv);
  }

  corvale::cli::TerminalDialogs dialogs;
  corvale::SetDialogs(&dialogs);
  int exitCode = exitRefused;
  try {
    if (*info) {
      exitCode = RunInfo(dialogs, rom, json);
    } else if (*list) {
      exitCode = RunList(dialogs, rom, listOptions);
    } else if (*verify) {
      exitCode = RunVerify(dialogs, rom);
    } else if (*extract) {
      exitCode = RunExtract(dialogs, rom, databases, all, folder, replace);
    } else {
      if (overlays == "yes") edit.overlays = corvale::Answer::Yes;
      if (overlays == "no") edit.overlays = corvale::Answer::No;
      exitCode =
          *add ? RunAdd(dialogs, rom, files, edit) : RunRemove(dialogs, rom, databases, edit);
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
