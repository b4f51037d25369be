#include "lifecycle/save_rom.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "lifecycle/file_layer.h"
#include "lifecycle/free_chain_form.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "rom/store_date.h"

namespace corvale {
namespace {

// The amount by which the free space shrinks: whole compaction steps (less than one step
// stays), as many as fit in it without making the ROM shorter than opening accepts.
std::uint32_t CompactionAmount(const RomImage& image) {
  const std::uint64_t size = image.RomSize();
  std::uint64_t amount = FreeBytes(image) / compactionStep * compactionStep;
  while (amount > 0 && size < amount + shortestRomFile) amount -= compactionStep;
  return static_cast<std::uint32_t>(amount);
}

// True when the bytes from `begin` to `end` touch what the store is built of: the card
// and store headers, the header of the free chunk or of a chain chunk, the header of an
// AppInfo, SortInfo or record chunk, or any byte of the directory or of a database
// header. The longword before the entry belongs in the data of a block (on a device, the
// boot code); the header of a damaged image, or one whose block a removal took away, can
// put it on any of these, where it would break the store saved with it. Runs on the open
// form.
bool TouchesTheStore(const RomImage& image, std::uint64_t begin, std::uint64_t end) {
  const RomFormat& f = image.Format();
  const auto overlaps = [&](std::uint64_t from, std::uint64_t to) {
    return begin < to && from < end;
  };
  const auto header = [&](std::uint32_t chunk) {
    return overlaps(std::uint64_t{chunk} - f.chunkHeaderSize, chunk);
  };
  const auto whole = [&](std::uint32_t chunk) {
    const std::uint64_t from = std::uint64_t{chunk} - f.chunkHeaderSize;
    return overlaps(from, from + ChunkSize(image, chunk));
  };
  if (overlaps(0, f.firstChunkData)) return true;
  bool chainHeader = false;
  WalkOpenChain(image, [&](std::uint32_t chunk) {
    chainHeader = header(chunk);
    return !chainHeader;
  });
  if (chainHeader) return true;
  if (whole(DirectoryOffset(image))) return true;
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t database = DatabaseHeaderOffset(image, position);
    if (whole(database)) return true;
    for (const std::uint32_t field : BlockFields(image, database)) {
      if (image.Read32(field) != 0 && header(image.AddressToOffset(field))) return true;
    }
    const std::uint32_t records = RecordCount(image, database);
    for (std::uint32_t index = 1; index <= records; ++index) {
      const std::uint32_t field = EntryChunkField(image, database, index);
      if (image.Read32(field) != 0 && header(image.AddressToOffset(field))) return true;
    }
  }
  return false;
}

// Brings the image from open form into the form of a ROM file. A NOR image is saved in
// the form it is edited in: free space as free chunks on the free list, no compaction
// (nothing maps ROM past 8 MiB, so the image keeps its length), and the checksum field as
// it was found (the handhelds hold 0 there and nothing verifies it).
void ToFileForm(RomImage& image) {
  const RomFormat& f = image.Format();
  if (f.fixedImageLength != 0) {
    StampStoreDate(image);
    return;
  }
  if (const std::uint32_t amount = CompactionAmount(image); amount > 0) {
    ResizeFreeSpace(image, -static_cast<std::int32_t>(amount));
  }
  // Only a field that lies inside the ROM, clear of the store's structure, is written. A
  // resetCodeAddress or bootEntryOffset that designates nothing in it (past its end, or below the
  // base, where the offset wraps round to the card header) has no such field, and the
  // write would land on other bytes.
  const std::uint32_t version = image.Read16(f.headerVersion);
  const std::uint64_t entry = image.Read32(f.bootEntryOffset);
  std::uint64_t field = 0;
  if (version == 4) {
    field = std::uint64_t{image.AddressToOffset(f.resetCodeAddress)} + f.version4FieldDistance;
  } else if (version == 5 && entry >= f.entryFieldAdjustment) {
    field = entry - f.entryFieldAdjustment;
  }
  const bool writeField =
      field != 0 && field + 4 <= image.RomSize() && !TouchesTheStore(image, field, field + 4);
  FreeChainToFileForm(image);
  if (writeField) {
    image.Write32(static_cast<std::uint32_t>(field),
                  image.Read32(f.bootEntryOffset) - f.entryFieldAdjustment);
  }
  StampStoreDate(image);
  image.Write16(f.checksumField, RomChecksum(image, *Dialogs().ShowChecksumProgress()));
}

}  // namespace

std::uint32_t FreeBytesOnceSaved(const RomImage& image) {
  // An image of a fixed length is saved as it stands, without compaction.
  if (image.Format().fixedImageLength != 0) return FreeBytes(image);
  return FreeBytes(image) - CompactionAmount(image);
}

std::string OutputPath(const Rom& rom) { return FolderOf(rom.path) + outputFileName; }

namespace {

// Writes the image to `path`, with `block` (when not empty) in front of it and the file
// filled up to `fileLength`.
SaveOutcome SaveImage(RomImage& image, const std::string& path,
                      const std::vector<std::uint8_t>& block, std::uint64_t fileLength) {
  const std::string failure = "Error writing " + FileNameOf(path) + "!";
  SaveOutcome outcome;
  // The output is created first: when that fails, nothing else has happened.
  std::optional<ReplacementFile> file = ReplacementFile::Create(path);
  if (!file) {
    outcome.reason = LastFileError().message();
    Dialogs().ShowMessageWithDetail(failure, path + ": " + outcome.reason);
    return outcome;
  }
  const bool withBlock = !block.empty();
  // The conversion happens in the image itself, which is afterwards put back as it was:
  // whatever the outcome, the image stays in open form with every edit, and can be
  // saved again.
  // Only the image's used part is kept: every byte beyond it is 0 and stays so, as the
  // conversion writes only inside the ROM.
  const auto used = image.Bytes().first(image.UsedEnd());
  const std::vector<std::uint8_t> openForm(used.begin(), used.end());
  ToFileForm(image);
  const std::uint32_t size = std::min(image.RomSize(), romImageCapacity);
  bool written = false;
  if (withBlock) {
    std::vector<std::uint8_t> whole(block);
    whole.insert(whole.end(), image.Bytes().begin(), image.Bytes().begin() + size);
    if (whole.size() < fileLength) {
      whole.resize(static_cast<std::size_t>(fileLength), FillByte(image));
    }
    written = file->Commit(whole.data(), whole.size());
    outcome.fileLength = whole.size();
  } else {
    written = file->Commit(image.Bytes().data(), size);
    outcome.fileLength = size;
  }
  if (!written) outcome.reason = LastFileError().message();
  const auto bytes = image.Writable(image.UsedEnd());
  std::copy(openForm.begin(), openForm.end(), bytes.begin());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(openForm.size()), bytes.end(),
            std::uint8_t{0});
  if (!written) Dialogs().ShowMessageWithDetail(failure, path + ": " + outcome.reason);
  outcome.written = written;
  if (!written) outcome.fileLength = 0;
  return outcome;
}

}  // namespace

bool SaveRom(RomImage& image, const std::string& path) {
  return SaveImage(image, path, {}, 0).written;
}

SaveOutcome SaveRomAs(Rom& rom, const std::string& path, const SaveLayout& layout) {
  static const std::vector<std::uint8_t> none;
  return SaveImage(rom.image, path, layout.keepSmallRom ? rom.leadingBlock : none, rom.fileLength);
}

}  // namespace corvale
