#include "lifecycle/start_up.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lifecycle/fatal_stop.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/image.h"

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
    FatalStop(OpenDiagnosis(), OpenDiagnosisDetail());
    return false;
  }
  return true;
}

bool OpenInstead(const std::string& path) {
  const std::string openPath = RomPath();
  const bool openModified = Modified();
  const auto used = RomImageBytes().first(UsedImageEnd());
  const std::vector<std::uint8_t> openImage(used.begin(), used.end());
  SetRomPath(FullPath(path));
  ClearModified();
  if (OpenRom()) return true;
  const std::string message = OpenDiagnosis();
  const std::string detail = OpenDiagnosisDetail();
  // Every byte beyond the open image's used part was 0 and is again.
  const auto image = WritableImage(std::max<std::uint64_t>(UsedImageEnd(), openImage.size()));
  std::copy(openImage.begin(), openImage.end(), image.begin());
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(openImage.size()), image.end(),
            std::uint8_t{0});
  SetRomPath(openPath);
  if (openModified) SetModified();
  Dialogs().ShowMessageWithDetail(message, detail);
  return false;
}

}  // namespace corvale
