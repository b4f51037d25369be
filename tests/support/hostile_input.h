// Runs the real entry points on bytes that nobody vouches for: the fuzz targets and the
// regression tests of the inputs they found both call these. Each returns the first
// fault it saw as a readable text, or an empty text when the code behaved; crashes,
// leaks and memory faults show through the sanitizers instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "lifecycle/rom.h"
#include "rom/rom_format.h"

namespace corvale::testing {

// Treats the bytes as a ROM file. The input is padded with zeros or cut into the file
// lengths that opening accepts, so that every input reaches the checks behind the
// length; an input of even length gets a stored checksum that matches its bytes (or, for
// a TRG ROM, the bytes as the repair leaves them), so that the checks behind the
// checksum are reached too. When opening accepts it: the main window's and the Info
// dialog's reads, a save that must succeed, and a reopening of the saved file that must
// succeed and show the store as it was opened; then removals, an import and another
// save on the reopened image. In the byte-swapped test layout the input is swapped (as a
// Palm OS 3/4 image, once padded or cut) and opened in that layout alone.
std::string ExerciseRomFile(std::span<const std::uint8_t> bytes,
                            const RomFormat& layout = palmOs4Format);

// The one property of saving, which the exercises and the property test all check:
// every image that opening accepts, after any edits, saves to `file`, and the file opens
// again with the same store: the same databases, records and header bytes, and every
// stored address designating what it did. Saving may change three things on purpose: it
// stamps the store date, writes the boot code's entry field of a version-4 or 5 header,
// and gives free space back in whole steps. Where the heap checker finds the image
// sound, it must find the file and the reopened heap sound too. Leaves the reopened
// image in `rom`; empty when the property holds, else the fault.
std::string SavesAndReopensAsTheSameStore(Rom& rom, const std::filesystem::path& file);

// Treats the bytes as a database file. When the reader accepts it, the staging area must
// describe exactly the file's bytes. Then the file is imported into a small valid ROM:
// an unreadable file is refused with "Error reading <file name>!", any refusal leaves the
// image and the modified flag as they were, and the heap stays sound. The small ROM is in
// the layout given.
std::string ExerciseDatabaseFile(std::span<const std::uint8_t> bytes,
                                 const RomFormat& layout = palmOs4Format);

// Treats the bytes as a script of edits: the first byte picks one of the store variants
// (from firstNorVariantPick on, one of the Palm OS 5 NOR twins of Os5StoreVariants), the
// rest a sequence of imports (of database files built from the bytes, or of the raw
// bytes) and removals. After every step the heap must be sound and a refused step must
// have changed nothing; in a Palm OS 3/4 heap a removal must be the same in one pass as
// chunk by chunk; at the end the image is saved and reopened, and the reopened heap's
// logical model must be the one that was saved.
// In the byte-swapped test layout the Palm OS 3/4 store variants are in that layout.
std::string ExerciseEdits(std::span<const std::uint8_t> bytes,
                          const RomFormat& layout = palmOs4Format);
inline constexpr std::uint8_t firstNorVariantPick = 0xE0;

}  // namespace corvale::testing
