// The demo ROM: a realistic store for trying the program and for tests that want a
// full heap. About a dozen databases of a small handheld: system databases of creator
// "psys", applications with an "ovly" overlay of the same creator, record and resource
// databases, in directory order (sorted by type+creator), with free space left.
#pragma once

#include <filesystem>

#include "support/rom_builder.h"

namespace corvale::testing {

RomPlan DemoRomPlan();

// Builds the demo ROM and writes it to `path`; false when it could not be written.
bool WriteDemoRom(const std::filesystem::path& path);

// Builds the ROM file of `plan` and writes it to `path`; false when it could not be written.
bool WriteRom(const RomPlan& plan, const std::filesystem::path& path);

}  // namespace corvale::testing
