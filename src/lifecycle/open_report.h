// What opening a ROM saw: which check refused the image, if any, and what it found on
// the way. Plain data for front ends that explain a refusal (the window ignores it; the
// command line prints `detail`).
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// Which check of the opening refused the image, if any.
enum class OpenCheck {
  Accepted,
  CannotOpen,          // the file could not be opened for reading
  Length,              // file length outside shortestRomFile..romImageCapacity (+ a leading block)
  HeaderVersion,       // not 3, 4 or 5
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
  Version5Header,  // a version-5 header of another layout: its reset code or unused bytes
  NorLayout,       // a Palm OS 5 NOR image (version 6) laid out otherwise than those images
  ReadError,       // the system reported an input/output error while reading; stays last
};

struct OpenReport {
  OpenCheck refusedBy = OpenCheck::Accepted;
  std::string detail;  // one line naming the check and the values it saw; empty when accepted
  std::uint64_t fileLength = 0;
  bool leadingBlockDropped = false;
  std::uint32_t leadingBlockLength = 0;  // the dropped block's length, 0 when none
  // The checksum the card header holds and the one computed over the ROM as the file
  // held it (before a TRG repair); both 0 when opening stopped before the checksum.
  std::uint16_t storedChecksum = 0;
  std::uint16_t computedChecksum = 0;
  bool trgRepaired = false;           // the TRG repair ran and the checksum then matched
  std::uint32_t romSizeAsOpened = 0;  // before the growth
  bool grown = false;
};

}  // namespace corvale
