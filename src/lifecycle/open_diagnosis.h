// The message a person sees when opening refused the ROM.
#pragma once

#include <string>

#include "lifecycle/open_report.h"
#include "lifecycle/rom.h"

namespace corvale {

// From what a refused OpenRom left in the ROM's image and the report it returned:
// "File is corrupted or not a valid ROM image!" or "Error reading <file name>!".
std::string OpenDiagnosis(const Rom& rom, const OpenReport& report);
// The line under that message: the ROM's full path and what the refusing check found.
std::string OpenDiagnosisDetail(const Rom& rom, const OpenReport& report);

}  // namespace corvale
