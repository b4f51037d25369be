#include "lifecycle/open_diagnosis.h"

#include <array>
#include <string>

#include "lifecycle/file_layer.h"
#include "lifecycle/open_checks.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

constexpr const char* corruptedMessage = "File is corrupted or not a valid ROM image!";

}  // namespace

std::string OpenDiagnosis(const Rom& rom, const OpenReport& report) {
  const RomImage& image = rom.image;
  const RomFormat& f = image.Format();
  std::string unreadable = "Error reading " + FileNameOf(rom.path) + "!";
  switch (MessageOf(report.refusedBy)) {
    case RefusalMessage::NotARom:
      return corruptedMessage;
    case RefusalMessage::Unreadable:
      return unreadable;
    case RefusalMessage::Damaged:
      break;
  }
  // An image whose header addresses lie outside the ROM is not a ROM image, whatever
  // the damage; one whose addresses look right was damaged or misread.
  // The header addresses that a readable ROM has inside itself.
  for (const std::uint32_t field : {f.resetCodeAddress, f.heapListAddress, f.directoryAddress}) {
    if (image.AddressToOffset(field) >= image.RomSize()) return corruptedMessage;
  }
  return unreadable;
}

std::string OpenDiagnosisDetail(const Rom& rom, const OpenReport& report) {
  const std::string& found = report.detail;
  return found.empty() ? rom.path : rom.path + ": " + found;
}

}  // namespace corvale
