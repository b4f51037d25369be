#include "lifecycle/start_up.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lifecycle/fatal_stop.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/user_dialogs.h"

namespace corvale {

std::optional<std::string> ResolveRomPath(const std::vector<std::string>& arguments) {
  // Only the first argument counts; a folder or a name that is no file asks instead.
  // A name that names nothing at all is said first, so that the person knows why the
  // file dialog appears.
  if (!arguments.empty() && IsExistingFile(arguments.front())) {
    return FullPath(arguments.front());
  }
  if (!arguments.empty() && !PathExists(arguments.front())) {
    Dialogs().ShowMessage("Can't find " + FileNameOf(arguments.front()) + "!");
  }
  const std::optional<std::string> chosen =
      Dialogs().ChooseFileToOpen(FileChoice{".rom", "", romFileFilter});
  if (!chosen) return std::nullopt;
  return FullPath(*chosen);
}

bool StartUpSequence(Rom& rom, const std::vector<std::string>& arguments,
                     std::span<const RomFormat* const> formats) {
  const std::optional<std::string> path = ResolveRomPath(arguments);
  if (!path) {
    FatalStop("");
    return false;
  }
  const OpenReport report = OpenRom(rom, *path, formats);
  if (report.refusedBy != OpenCheck::Accepted) {
    FatalStop(OpenDiagnosis(rom, report), OpenDiagnosisDetail(rom, report));
    return false;
  }
  return true;
}

bool OpenInstead(Rom& rom, const std::string& path, std::span<const RomFormat* const> formats) {
  // Opened beside the ROM that is open, which a refusal leaves as it was.
  Rom candidate;
  const OpenReport report = OpenRom(candidate, FullPath(path), formats);
  if (report.refusedBy != OpenCheck::Accepted) {
    Dialogs().ShowMessageWithDetail(OpenDiagnosis(candidate, report),
                                    OpenDiagnosisDetail(candidate, report));
    return false;
  }
  rom = std::move(candidate);
  return true;
}

}  // namespace corvale
