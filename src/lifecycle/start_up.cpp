#include "lifecycle/start_up.h"

#include "lifecycle/fatal_stop.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/session.h"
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

bool StartUpSequence(const std::vector<std::string>& arguments) {
  const std::optional<std::string> path = ResolveRomPath(arguments);
  if (!path) {
    FatalStop("");
    return false;
  }
  SetRomPath(*path);
  if (!OpenRom()) {
    FatalStop(OpenDiagnosis());
    return false;
  }
  return true;
}

}  // namespace corvale
