#include "lifecycle/save_rom.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "lifecycle/file_layer.h"
#include "lifecycle/free_chain_form.h"
#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/store_date.h"

namespace corvale {
namespace {

// Free space is given back in whole steps of this size; less than one step stays.
constexpr std::uint32_t compactionStep = 32768;
// The shortest file opening accepts: no step is taken that would go below it.
constexpr std::uint32_t shortestOpenableRom = 33281;
// In a version 4 header, the card address at offset 4 designates a block whose field 62
// bytes in holds cardOffset0 - 4.
constexpr std::uint32_t version4FieldDistance = 62;
constexpr std::uint32_t version4Adjustment = 4;

// The amount by which the free space shrinks: whole steps, as many as fit in it without
// making the ROM shorter than opening accepts.
std::uint32_t CompactionAmount() {
  const std::uint64_t size = RomSize();
  std::uint64_t amount = FreeBytes() / compactionStep * compactionStep;
  while (amount > 0 && size < amount + shortestOpenableRom) amount -= compactionStep;
  return static_cast<std::uint32_t>(amount);
}

// Brings the image from open form into the form of a ROM file.
void ToFileForm() {
  if (const std::uint32_t amount = CompactionAmount(); amount > 0) {
    ResizeFreeSpace(-static_cast<std::int32_t>(amount));
  }
  FreeChainToFileForm();
  if (Read16(headerVersion) == 4) {
    // Only a field that lies inside the ROM is written. A cardAddress4 that designates
    // nothing in it (past its end, or below the base, where the offset wraps round to
    // the card header) has no such field, and the write would land on other bytes.
    const std::uint64_t field =
        std::uint64_t{AddressToOffset(cardAddress4)} + version4FieldDistance;
    if (field + 4 <= RomSize()) {
      Write32(static_cast<std::uint32_t>(field), Read32(cardOffset0) - version4Adjustment);
    }
  }
  StampStoreDate();
  Write16(checksum, Dialogs().ChecksumWithProgress());
}

}  // namespace

std::string OutputPath() { return FolderOf(RomPath()) + outputFileName; }

bool SaveRom(const std::string& path) {
  const std::string failure = "Error writing " + FileNameOf(path) + "!";
  // The output is created first: when that fails, nothing else has happened.
  std::optional<ReplacementFile> file = ReplacementFile::Create(path);
  if (!file) {
    Dialogs().ShowMessage(failure);
    return false;
  }
  // The conversion happens in the image itself, which is afterwards put back as it was:
  // whatever the outcome, the image stays in open form with every edit, and can be
  // saved again.
  const auto image = RomImage();
  const std::vector<std::uint8_t> openForm(image.begin(), image.end());
  ToFileForm();
  const bool written = file->Commit(image.data(), std::min(RomSize(), romImageCapacity));
  std::copy(openForm.begin(), openForm.end(), image.begin());
  if (!written) Dialogs().ShowMessage(failure);
  return written;
}

}  // namespace corvale
