#include "lifecycle/open_rom.h"

#include <cstdint>

#include "lifecycle/open_checks.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/os5_layout.h"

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
  Opening opening{rom, rom.path, report, formats};
  for (const OpenRule& rule : OpenRules()) {
    if (!rule.holds(opening)) return report;
    // A NOR image's own rule has judged it whole; it neither grows nor shrinks.
    if (rom.image.IsNor()) break;
  }
  rom.fileLength = report.fileLength;
  if (rom.image.IsNor()) {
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
