// Loading a ROM file into the image, deciding whether it is a usable Palm OS ROM, and
// preparing it for editing: free chain to open form, free space grown to
// openRomSize bytes.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// Which check of the opening refused the image, if any.
enum class OpenCheck {
  Accepted,
  CannotOpen,          // the file could not be opened for reading
  Length,              // file length outside shortestRomFile..romImageCapacity
  HeaderVersion,       // neither 3 nor 4
  RomSizeTooSmall,     // a ROM size too small to hold what opening reads
  OddRomSize,          // a ROM size that is no whole number of 2-byte words
  ShorterThanRomSize,  // the file holds fewer bytes than the ROM size
  Checksum,            // stored and computed checksum differ, not a TRG ROM
  TrgRepair,           // a TRG ROM whose checksum still differs after the repair
  RomBaseTooHigh,      // card addresses from the ROM base wrap at 16 MB before the grown ROM ends
  FreeChunkOutside,    // freeChunkWords designates no chunk inside the ROM
  FreeChain,           // a free-chain link that fails (owner byte not 0, beyond the ROM)
  FreeChainBackward,   // a free-chain link that fails to lead past the chunk holding it
  StoreShape,  // store chunks outside the heap, overlapping or too short; an address past the end
  ReadError,   // the system reported an input/output error while reading
};

// What the last OpenRom saw: plain data for front ends that explain a refusal
// (the window ignores it; the command line prints `detail`).
struct OpenReport {
  OpenCheck refusedBy = OpenCheck::Accepted;
  std::string detail;  // one line naming the check and the values it saw; empty when accepted
  std::uint64_t fileLength = 0;
  bool leadingBlockDropped = false;
  bool trgRepaired = false;           // RepairTrgImage ran and the checksum then matched
  std::uint32_t romSizeAsOpened = 0;  // before the growth
  bool grown = false;
};

// Notes in `report` which check refused the image and what it saw; returns false, so
// that a check can end with `return RecordRefusal(...)`.
bool RecordRefusal(OpenReport& report, OpenCheck check, std::string detail);
// The hexadecimal forms of the detail lines: "0x1234" (the low 16 bits) and "0x12345678".
std::string Hex16(std::uint32_t value);
std::string Hex32(std::uint32_t value);

// Opens the file at RomPath(). True when it was loaded, accepted and prepared.
bool OpenRom();
const OpenReport& LastOpenReport();

// For a TRG ROM whose checksum does not match: rebuilds a few header addresses and the
// free chunk's contents, sets the modified flag, and tells whether the checksum matches now.
bool RepairTrgImage();

// The message for a refused open, from what OpenRom left in the image:
// "File is corrupted or not a valid ROM image!" or "Error reading <file name>!".
std::string OpenDiagnosis();

}  // namespace corvale
