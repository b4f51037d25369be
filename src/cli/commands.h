// The commands of corvale-cli. Each opens the ROM through the same operations as the
// window, so the same steps give the same result, and returns the process exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_dialogs.h"
#include "lifecycle/user_dialogs.h"

namespace corvale::cli {

inline constexpr int exitDone = 0;
inline constexpr int exitRefused = 1;
inline constexpr int exitUsage = 2;

// Where add and remove write: `output` (empty: "Corvale.ROM" in the ROM's folder), and
// whether an existing file there may be replaced.
struct SaveOptions {
  std::string output;
  bool force = false;
};

// verify, info and list never write anything, whatever opening did to the image.
int RunVerify(TerminalDialogs& dialogs, const std::string& rom);
int RunInfo(TerminalDialogs& dialogs, const std::string& rom, bool json);
int RunList(TerminalDialogs& dialogs, const std::string& rom, bool json);

// Batches: every step runs in order on the one image, the first refused step ends the
// command, and only a batch that ran to its end is saved.
int RunAdd(TerminalDialogs& dialogs, const std::string& rom, const std::vector<std::string>& files,
           const SaveOptions& save);
int RunRemove(TerminalDialogs& dialogs, const std::string& rom,
              const std::vector<std::string>& databases, std::optional<Answer> overlays,
              const SaveOptions& save);

// A database named on the command line, resolved against the directory as it stands:
// "#N" is directory position N, anything else a name that must match exactly one
// database. On failure `problem` says why and `position` is 0.
struct DatabaseChoice {
  std::uint32_t position = 0;
  std::string problem;
};
DatabaseChoice ResolveDatabase(const std::string& argument);

}  // namespace corvale::cli
