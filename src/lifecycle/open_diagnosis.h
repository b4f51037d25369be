// The message a person sees when opening refused the ROM.
#pragma once

#include <string>

namespace corvale {

// From what the last OpenRom left in the image and its report:
// "File is corrupted or not a valid ROM image!" or "Error reading <file name>!".
std::string OpenDiagnosis();
// The line under that message: the ROM's full path and what the refusing check found.
std::string OpenDiagnosisDetail();

}  // namespace corvale
