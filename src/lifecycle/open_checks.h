// Opening's checks, as one ordered table. Opening loads the file and then holds the image
// to each rule in turn; the first rule that the image breaks refuses it, and its report
// names the refusal and a detail line. Each rule says which refusals it can make and what
// a person is told for each, so that the message a refused file gets is read from the
// table, and the README's list of the rules is tested against it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lifecycle/open_report.h"
#include "lifecycle/rom.h"

namespace corvale {

// What a person is told when opening refuses a file.
enum class RefusalMessage {
  NotARom,     // "File is corrupted or not a valid ROM image!"
  Damaged,     // "Error reading <file>!", unless the header addresses that a readable ROM
               // has inside itself lie outside it: then as NotARom
  Unreadable,  // "Error reading <file>!": the system could not read the file
};

// One refusal a rule can make, and its message.
struct OpenRefusal {
  OpenCheck check = OpenCheck::Accepted;
  RefusalMessage message = RefusalMessage::NotARom;
};

// What the rules of one opening share: the ROM they load, the file, the report they fill,
// and what an earlier rule found that a later one reads.
struct Opening {
  Rom& rom;
  const std::string& path;
  OpenReport& report;
  // The formats a file may be in, in the order they are tried (FormatOf).
  std::span<const RomFormat* const> formats;
  std::uint32_t heldBytes = 0;  // what the file holds after its leading block
  std::uint32_t grownSize = 0;  // the ROM size once opening has grown the free chunk
  // The file holds a version-6 card header at 0x20000: a Palm OS 5 NOR image, which the
  // rules of that layout and those of the store hold, and the rules of the Palm OS 3 and 4
  // layout do not.
  bool nor = false;
  // In a heap of free chunks (a NOR image's): the data offsets of its chunks in address
  // order, as they tile the heap; empty in a compacting heap.
  std::vector<std::uint32_t> heapChunks;
};

struct OpenRule {
  const char* name = "";     // the rule's name in the README's list
  const char* demands = "";  // what the rule demands of a file, as that list says it
  // True when the image keeps to the rule; otherwise the rule has noted one of its
  // refusals in the report.
  bool (*holds)(Opening& opening) = nullptr;
  // The refusals it can make; the unused places hold OpenCheck::Accepted.
  std::array<OpenRefusal, 3> refusals;
};

// Every rule, in the order opening applies them.
std::span<const OpenRule> OpenRules();

// The message of a refusal, as the rule that makes it gives it.
RefusalMessage MessageOf(OpenCheck check);

// For the bytes of a Palm OS 5 NOR image, as opened or as an edit left them (each edit
// must keep opening's rules): the detail of the first rule after the file's loading that
// they break, as opening would hold a file of those `fileLength` bytes; empty when they
// keep every one. The image is lent to the rules, which only read it, and given back as
// it was, its format included.
std::string NorRulesRefusal(RomImage& image, std::uint64_t fileLength);

}  // namespace corvale
