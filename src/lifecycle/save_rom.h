// Writing the edited image to a file.
#pragma once

#include <cstdint>
#include <string>

#include "lifecycle/rom.h"

namespace corvale {

inline constexpr const char* outputFileName = "Corvale.ROM";

// The folder of the ROM's path followed by "Corvale.ROM".
std::string OutputPath(const Rom& rom);

// Compacts the free space in whole compaction steps, turns the free chain back into file
// form, writes the longword before the boot code's entry (header versions 4 and 5),
// stamps the store date, stores the checksum, and writes exactly ROM-size bytes to
// `path`, replacing the file whole or not at all.
// The conversion runs in the image itself, which is put back from a copy of its open form
// afterwards: whatever the outcome, the image is still in open form and editable. On
// failure shows "Error writing <file name>!", naming the last part of `path` (for Save by default,
// Corvale.ROM), and returns false.
bool SaveRom(RomImage& image, const std::string& path);

// How the saved file is laid out around the ROM.
struct SaveLayout {
  // Write the leading block that opening dropped (the device's small ROM, as in a Palm V
  // or m515 file) back in front of the ROM, its bytes unchanged, and fill the file up to
  // the length of the file that was opened with the ROM's fill byte, so that the file
  // comes back with the layout it had: the small ROM at its offset, the ROM after it at
  // the card address the small ROM expects, the file as long as the chip. A ROM that
  // imports made longer than the file had room for makes the file longer. Without a
  // leading block the option changes nothing.
  bool keepSmallRom = false;
};

// What a save did, for a front end that says why it failed.
struct SaveOutcome {
  bool written = false;
  // The system's reason when the output could not be created or written ("No such file
  // or directory"); empty when written.
  std::string reason;
  // The length of the file written, leading block and fill included.
  std::uint64_t fileLength = 0;
};

// SaveRom of the ROM's image with a layout, answering why a write failed.
SaveOutcome SaveRomAs(Rom& rom, const std::string& path, const SaveLayout& layout);

// The free space the saved file will have: what saving leaves once it has given back
// whole compaction steps (less than 32768 bytes, or more where the ROM would otherwise
// come out shorter than opening accepts).
std::uint32_t FreeBytesOnceSaved(const RomImage& image);

}  // namespace corvale
