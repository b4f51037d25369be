// corvale-cli: opening, checking, importing, removing and saving Palm OS ROM images from
// the command line, with the operations and messages of the window.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_dialogs.h"
#include "lifecycle/file_layer.h"

namespace {

using corvale::cli::exitRefused;
using corvale::cli::exitUsage;

constexpr const char* versionText = "corvale-cli 0.96beta2";

// The ROM must name an existing file; there is no file dialog to fall back on.
const CLI::Validator romFile(
    [](std::string& path) -> std::string {
      if (corvale::IsExistingFile(path)) return {};
      return "no ROM file at " + path;
    },
    "", "ROM file");

void AddRom(CLI::App& command, std::string& rom) {
  command.add_option("ROM", rom, "The Palm OS ROM image (*.rom)")->required()->check(romFile);
}

void AddSaveOptions(CLI::App& command, corvale::cli::SaveOptions& save) {
  command.add_option("-o,--output", save.output,
                     "Write the edited image here instead of Corvale.ROM in the ROM's folder");
  command.add_flag("--force", save.force, "Replace the output file if it exists");
}

int UsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const CLI::App* command = &app;
  const auto chosen = app.get_subcommands();
  if (!chosen.empty()) command = chosen.front();
  const std::string first = argc > 1 ? argv[1] : "";
  if (command == &app && !first.empty() && first.front() != '-') {
    std::fprintf(stderr, "corvale-cli: unknown command \"%s\" (info, list, verify, add, remove)\n",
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

int main(int argc, char** argv) {
  CLI::App app{
      "Opens, checks and edits a Palm OS ROM image: the window's editing, for scripts.\n"
      "Exit codes: 0 done, 1 the ROM or a step was refused, 2 a usage error.",
      "corvale-cli"};
  app.set_version_flag("--version", versionText);
  app.require_subcommand(1);
  app.fallthrough(false);

  std::string rom;
  bool json = false;
  std::vector<std::string> files;
  std::vector<std::string> databases;
  std::string overlays;
  corvale::cli::SaveOptions save;

  CLI::App* info = app.add_subcommand(
      "info", "Card name, manufacturer, creation date; store name, databases, free space");
  AddRom(*info, rom);
  info->add_flag("--json", json, "Print a JSON object instead of text");

  CLI::App* list = app.add_subcommand(
      "list", "One line per database: position, name, type, creator, size, PRC/PDB");
  AddRom(*list, rom);
  list->add_flag("--json", json, "Print a JSON object instead of text");
  list->footer(
      "Text and JSON give names, types and creators byte for byte: in JSON every byte\n"
      "outside printable ASCII is written \\u00XX, in text \\xXX (a backslash as \\\\).");

  CLI::App* verify = app.add_subcommand(
      "verify", "Opens and checks the ROM as the window does; says why it is refused");
  verify->footer(
      "A refusal prints the message the window shows, then one line naming the check that\n"
      "failed and the values it saw. A TRG ROM whose header had to be repaired counts as\n"
      "accepted. verify, info and list never write anything.");
  AddRom(*verify, rom);

  CLI::App* add = app.add_subcommand("add", "Imports database files in order, then saves");
  add->footer(
      "The first refused file ends the command and nothing is written. The output is\n"
      "Corvale.ROM in the ROM's folder unless -o names another; an existing output is\n"
      "replaced only with --force.");
  AddRom(*add, rom);
  add->add_option("FILE", files, "Palm OS database files (.prc, .pdb)")->required();
  AddSaveOptions(*add, save);

  CLI::App* remove = app.add_subcommand("remove", "Removes databases, then saves");
  remove->footer(
      "A DB is a database name, which must match exactly one database, or a directory\n"
      "position written #N, as 'list' shows it (# and digits always mean a position).\n"
      "Each DB is looked up in the directory as it stands when its turn comes, after the\n"
      "removals before it: every database after a removed one moves up one position.\n"
      "The first refused removal ends the command and nothing is written. The output is\n"
      "Corvale.ROM in the ROM's folder unless -o names another; an existing output is\n"
      "replaced only with --force.");
  AddRom(*remove, rom);
  remove->add_option("DB", databases, "Database name, or #N for directory position N")->required();
  remove
      ->add_option("--overlays", overlays,
                   "Answer to \"Remove also <name>?\" (default: asked on a terminal, else no)")
      ->check(CLI::IsMember({"yes", "no"}));
  AddSaveOptions(*remove, save);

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
      exitCode = RunList(dialogs, rom, json);
    } else if (*verify) {
      exitCode = RunVerify(dialogs, rom);
    } else if (*add) {
      exitCode = RunAdd(dialogs, rom, files, save);
    } else {
      std::optional<corvale::Answer> answer;
      if (overlays == "yes") answer = corvale::Answer::Yes;
      if (overlays == "no") answer = corvale::Answer::No;
      exitCode = RunRemove(dialogs, rom, databases, answer, save);
    }
  } catch (const std::system_error& error) {
    // A read or write that the system failed, outside what the commands handle themselves.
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
