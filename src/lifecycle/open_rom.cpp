#include "lifecycle/open_rom.h"

#include <cstdint>

#include "lifecycle/open_checks.h"
#include "lifecycle/session.h"
#include "rom/heap_edits.h"
#include "rom/image.h"

namespace corvale {
namespace {

// The report of the last opening; OpenRom passes it down to every check.
OpenReport lastReport;

}  // namespace

bool OpenRom() {
  lastReport = OpenReport{};
  ClearRomImage();
  Opening opening{RomPath(), lastReport};
  for (const OpenRule& rule : OpenRules()) {
    if (!rule.holds(opening)) return false;
  }
  const std::uint32_t size = RomSize();
  if (size < opening.grownSize) {
    ResizeFreeSpace(static_cast<std::int32_t>(opening.grownSize - size));
    lastReport.grown = true;
  }
  return true;
}

const OpenReport& LastOpenReport() { return lastReport; }

}  // namespace corvale
