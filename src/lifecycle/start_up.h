// The start-up sequence that the main window's first timer tick runs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lifecycle/rom.h"
#include "rom/rom_format.h"

namespace corvale {

inline constexpr const char* romFileFilter = "Palm OS ROM Files (*.rom)|*.rom";

// The first argument when it names an existing file (expanded to a full path);
// otherwise, after "Can't find <name>!" when the argument names nothing at all, the file
// the person chooses (".rom", empty name, the ROM filter), expanded;
// nothing when they cancel. `arguments` excludes the program name.
std::optional<std::string> ResolveRomPath(const std::vector<std::string>& arguments);

// Resolves the ROM path and opens the ROM there into `rom`, in the first of the formats
// whose card signature it holds (see OpenRom). True when it was opened; the caller then
// shows the databases. Otherwise false after FatalStop: the caller ends the run with
// fatalStopExitCode.
bool StartUpSequence(Rom& rom, const std::vector<std::string>& arguments,
                     std::span<const RomFormat* const> formats = romFormats);

// Opens the ROM at `path` into `rom` in place of the one open there (File > Open, a
// dropped ROM). When opening refuses it, says why (the message and its detail) and leaves
// `rom` as it was: its path, its image, its modified flag and its history; false then.
bool OpenInstead(Rom& rom, const std::string& path,
                 std::span<const RomFormat* const> formats = romFormats);

}  // namespace corvale
