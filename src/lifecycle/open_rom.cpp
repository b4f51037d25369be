#include "lifecycle/open_rom.h"

#include <cstdint>

#include "lifecycle/open_checks.h"
#include "rom/free_list_heap.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/os5_layout.h"
#include "rom/os5_store.h"

namespace corvale {

OpenReport OpenRom(Rom& rom, const std::string& path, std::span<const RomFormat* const> formats) {
  rom.path = path;
  rom.modified = false;
  rom.leadingBlock.clear();
  rom.fileLength = 0;
  rom.history = EditHistory{};
  rom.image.Clear();
  rom.image.SetFormat(*formats.front());
  OpenReport report;
  Opening opening{rom, rom.path, report, formats, 0, 0, false, {}};
  for (const OpenRule& rule : OpenRules()) {
    if (rule.holds(opening)) continue;
    // A refused image keeps the format it was read in before a NOR image's rules chose
    // theirs.
    if (opening.nor) rom.image.SetFormat(*formats.front());
    return report;
  }
  rom.fileLength = report.fileLength;
  if (opening.nor) {
    // Put in the form it is edited in, which is also the form it is saved in; it neither
    // grows nor shrinks.
    rom.image.SetNor(true);
    CollectFreeSpace(rom.image);
    rom.opened = report;
    return report;
  }
  const std::uint32_t size = rom.image.RomSize();
  if (size < opening.grownSize) {
    ResizeFreeSpace(rom.image, static_cast<std::int32_t>(opening.grownSize - size));
    report.grown = true;
  }
  rom.opened = report;
  return report;
}

ShownSizes SizesShown(const RomImage& image, const OpenReport& opened) {
  ShownSizes sizes;
  if (image.IsNor()) {
    sizes.romSize = image.Read32(image.Format().romSize);
    if (opened.fileLength != sizes.romSize) sizes.inFile = opened.fileLength;
    sizes.smallRom = os5::cardHeaderStart;
    return sizes;
  }
  sizes.romSize = image.RomSize();
  if (opened.romSizeAsOpened != 0 && opened.romSizeAsOpened != sizes.romSize)
    sizes.inFile = opened.romSizeAsOpened;
  sizes.smallRom = opened.leadingBlockLength;
  return sizes;
}

}  // namespace corvale
