// The commands of corvale-cli. Each opens the ROM through the same operations as the
// window, so the same steps give the same result, and returns the process exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_dialogs.h"
#include "lifecycle/user_dialogs.h"

namespace corvale::cli {

// One rule for every command: 2 for a malformed command line only (unknown command or
// option, missing argument, a position that is not a number, an output that is no file
// name); 1 for everything about files and their contents (a ROM or database file that is
// missing, unreadable or refused, a database that is not there, a refused step, a file
// that cannot be written).
inline constexpr int exitDone = 0;
inline constexpr int exitRefused = 1;
inline constexpr int exitUsage = 2;

// Where the commands that edit write, and whether they write at all.
struct SaveOptions {
  // -o: the file to write; empty: "Corvale.ROM" in the ROM's folder, or the ROM itself
  // with --in-place.
  std::string output;
  // An existing output (other than the opened ROM) may be replaced.
  bool force = false;
  // The opened ROM itself may be written over.
  bool inPlace = false;
  // Every step runs and is reported, and nothing is written.
  bool dryRun = false;
  // The small ROM that a Palm V or m515 file carries in front goes back in front.
  bool keepSmallRom = false;
};

// What the editing commands share besides where they write.
struct EditOptions {
  SaveOptions save;
  // The answer to "Remove also <name>?" when the command line gave one.
  std::optional<Answer> overlays;
  // add: first remove a database of the same name, type and creator as the file's.
  bool replace = false;
};

// Databases named on the command line: each argument a position, a range of positions, a
// name or a shell pattern (SelectDatabases), and every database of a type and/or creator.
struct DatabaseChoice {
  std::vector<std::string> arguments;
  std::optional<std::string> type;
  std::optional<std::string> creator;
  bool Empty() const { return arguments.empty() && !type && !creator; }
};

// verify, info, list and show never write anything, whatever opening did to the image.
int RunVerify(TerminalDialogs& dialogs, const std::string& rom);
int RunInfo(TerminalDialogs& dialogs, const std::string& rom, bool json);
struct ListOptions {
  bool json = false;         // every column and each database's heap offset, as JSON
  bool longListing = false;  // -l: every column of the window's table
};
int RunList(TerminalDialogs& dialogs, const std::string& rom, const ListOptions& options);
// A database file alone (`database` empty), or a database of the ROM.
int RunShow(TerminalDialogs& dialogs, const std::string& file, const std::string& database,
            bool json);

// Batches: every step runs in order on the one image, the first refused step ends the
// command, and only a batch that ran to its end is saved. Each step's line (what was
// imported or removed, at which position, its size) is printed once the batch is saved,
// or at once with --dry-run.
int RunAdd(TerminalDialogs& dialogs, const std::string& rom, const std::vector<std::string>& files,
           const EditOptions& options);
// Each database is named as `list` showed it before the command ran.
int RunRemove(TerminalDialogs& dialogs, const std::string& rom, const DatabaseChoice& databases,
              const EditOptions& options);
// Removals (each named as `list` showed it before the command ran), then imports in the
// order given; `plan` names a file of further steps, one a line, run after those given
// as options in the same way.
struct EditSteps {
  std::vector<std::string> remove;
  // Imports in order: the file and whether it replaces a database of its name.
  std::vector<std::pair<std::string, bool>> imports;
  std::string plan;
};
int RunEdit(TerminalDialogs& dialogs, const std::string& rom, const EditSteps& steps,
            const EditOptions& options);
// Sets attributes ("+backup,-hidden") and the version of one database, then saves.
int RunSet(TerminalDialogs& dialogs, const std::string& rom, const std::string& database,
           const std::optional<std::string>& attributes, const std::optional<std::string>& version,
           const EditOptions& options);

// Writes each named database (or with `all` every one) as a database file into
// `folder`, named after it, creating the folder when it is not there; within one run the
// names are kept apart. Every file's path is checked before any is written: an existing
// file is replaced only with `force`, and a refusal writes nothing. Each file is written
// whole or not at all.
int RunExtract(TerminalDialogs& dialogs, const std::string& rom, const DatabaseChoice& databases,
               bool all, const std::string& folder, bool force);

}  // namespace corvale::cli
