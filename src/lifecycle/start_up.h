// The start-up sequence that the main window's first timer tick runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvale {

inline constexpr const char* romFileFilter = "Palm OS ROM Files (*.rom)|*.rom";

// The first argument when it names an existing file (expanded to a full path);
// otherwise, after "Can't find <name>!" when the argument names nothing at all, the file
// the person chooses (".rom", empty name, the ROM filter), expanded;
// nothing when they cancel. `arguments` excludes the program name.
std::optional<std::string> ResolveRomPath(const std::vector<std::string>& arguments);

// Resolves the ROM path, sets it, and opens the ROM. True when the ROM was opened; the
// caller then shows the databases. Otherwise false after FatalStop: the caller ends the
// run with fatalStopExitCode.
bool StartUpSequence(const std::vector<std::string>& arguments);

// Opens the ROM at `path` in place of the one that is open (File > Open, a dropped ROM).
// When opening refuses it, says why (the message and its detail) and puts back the ROM
// that was open: its path, its image and its modified flag as they were; false then.
bool OpenInstead(const std::string& path);

}  // namespace corvale
