// Writing the edited image at close.
#pragma once

#include <string>

namespace corvale {

inline constexpr const char* outputFileName = "Corvale.ROM";

// The folder of the ROM path followed by "Corvale.ROM".
std::string OutputPath();

// Compacts the free space in whole compaction steps, turns the free chain back into file
// form, writes the longword before the boot code's entry (header versions 4 and 5),
// stamps the store date, stores the checksum, and writes exactly ROM-size bytes to
// `path`, replacing the file whole or not at all.
// The conversion runs in the image itself, which is put back from a copy of its open form
// afterwards: whatever the outcome, the image is still in open form and editable. On
// failure shows "Error writing <file name>!", naming the last part of `path` (at close,
// Corvale.ROM), and returns false.
bool SaveRom(const std::string& path);

}  // namespace corvale
