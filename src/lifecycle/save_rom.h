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
// The conversion works on a copy: afterwards the image in memory is still in open form
// and editable. On failure shows "Error writing Corvale.ROM!" and returns false.
bool SaveRom(const std::string& path);

// Run whenever the main window is asked to close. True when the window may close.
// Nothing is written while the modified flag is clear.
bool CloseRule();

}  // namespace corvale
