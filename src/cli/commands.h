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

// Where add and remove write, and whether they write at all.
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
};

// What add and remove share besides where they write.
struct EditOptions {
  SaveOptions save;
  // The answer to "Remove also <name>?" when the command line gave one.
  std::optional<Answer> overlays;
  // add: first remove a database of the same name, type and creator as the file's.
  bool replace = false;
};

// verify, info and list never write anything, whatever opening did to the image.
int RunVerify(TerminalDialogs& dialogs, const std::string& rom);
int RunInfo(TerminalDialogs& dialogs, const std::string& rom, bool json);
struct ListOptions {
  bool json = false;         // every column and each database's heap offset, as JSON
  bool longListing = false;  // -l: every column of the window's table
};
int RunList(TerminalDialogs& dialogs, const std::string& rom, const ListOptions& options);

// Batches: every step runs in order on the one image, the first refused step ends the
// command, and only a batch that ran to its end is saved. Each step's line (what was
// imported or removed, at which position, its size) is printed once the batch is saved,
// or at once with --dry-run.
int RunAdd(TerminalDialogs& dialogs, const std::string& rom, const std::vector<std::string>& files,
           const EditOptions& options);
// Each database is named as `list` showed it before the command ran.
int RunRemove(TerminalDialogs& dialogs, const std::string& rom,
              const std::vector<std::string>& databases, const EditOptions& options);

// Writes each named database (or with `all` every one) as a database file into
// `folder`, named after it; within one run the names are kept apart. Every file's path
// is checked before any is written: an existing file is replaced only with `force`, and
// a refusal writes nothing. Each file is written whole or not at all.
int RunExtract(TerminalDialogs& dialogs, const std::string& rom,
               const std::vector<std::string>& databases, bool all, const std::string& folder,
               bool force);

// A database named on the command line, resolved against the directory as it stands:
// "#N" is directory position N, anything else a name that must match exactly one
// database, byte for byte or as `list` shows it in UTF-8. On failure `problem` says why
// and `position` is 0.
struct DatabaseChoice {
  std::uint32_t position = 0;
  std::string problem;
};
DatabaseChoice ResolveDatabase(const std::string& argument);

// "#" alone, or "#" and a digit followed by anything but digits ("#2x"): meant as a
// position and not one. Any other argument that starts with "#" is a name.
bool IsMalformedPosition(const std::string& argument);

}  // namespace corvale::cli
