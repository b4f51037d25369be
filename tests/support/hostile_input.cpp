#include "support/hostile_input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "databases/database_file_reader.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "databases/staging_area.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/user_dialogs.h"
#include "rom/checksum.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/store_date.h"
#include "support/big_endian.h"
#include "support/byte_swap.h"
#include "support/chunk_by_chunk.h"
#include "support/database_file_builder.h"
#include "support/fixed_clock.h"
#include "support/heap_checker.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"
#include "support/store_variants.h"

namespace corvale::testing {
namespace {

// The ROM every exercise opens and edits. It lives as long as the process, as the fuzzers
// run one input after another: opening clears only what the input before used, where a
// fresh image for each input would cost a whole image's pages.
Rom exercised;

// Installs the person and a fixed clock for one input, and takes them away after it.
class Harness {
 public:
  // Questions that the input leads to are answered Yes, so that the edit goes on.
  Harness() { dialogs.unscriptedAnswer = Answer::Yes; }
  ~Harness() {
    exercised.image.Clear();
    exercised.image.SetFormat(palmOs4Format);
    exercised.path.clear();
    exercised.modified = false;
    exercised.leadingBlock.clear();
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  ScriptedDialogs dialogs;

 private:
  FixedClock clock_;
};

// The scratch files of one process, in a folder of its own that goes with the process:
// a test run leaves nothing behind in the temporary folder. (A fuzzer that stops on a
// find skips the removal; fuzz/run gives its targets a temporary folder it removes.)
std::filesystem::path Scratch(const char* name) {
  static const ScratchFolder folder;
  return folder.File(name);
}

bool Accepted(const OpenReport& report) { return report.refusedBy == OpenCheck::Accepted; }

// A copy of the image's used part (every byte beyond it is 0) into a buffer that lives
// across inputs: a fresh allocation per copy would cost more than the exercise itself.
const Bytes& Snapshot(const RomImage& image, Bytes& buffer) {
  const auto used = image.Bytes().first(image.UsedEnd());
  buffer.assign(used.begin(), used.end());
  return buffer;
}

// Puts a snapshot back as the whole image.
void Restore(RomImage& image, const Bytes& copy) {
  image.Clear();
  std::copy(copy.begin(), copy.end(), image.Writable(copy.size()).begin());
}

bool ImageEquals(const RomImage& image, const Bytes& copy) {
  const auto bytes = image.Bytes();
  const std::size_t used = image.UsedEnd();
  const std::size_t common = std::min(used, copy.size());
  const auto zero = [](std::uint8_t byte) { return byte == 0; };
  return std::equal(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(common),
                    bytes.begin()) &&
         std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(common),
                     bytes.begin() + static_cast<std::ptrdiff_t>(used), zero) &&
         std::all_of(copy.begin() + static_cast<std::ptrdiff_t>(common), copy.end(), zero);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// The heap model holds a copy of every record's data. Entries of a hostile store may
// designate the same big chunk thousands of times, and its model would need gigabytes;
// such a store is only reopened, not compared.
constexpr std::uint64_t largestComparedModel = 64u << 20;

std::uint64_t ModelBytes(const RomImage& image) {
  std::uint64_t bytes = 0;
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    if (image.Read32(DirectoryEntryOffset(image, position)) == 0) continue;
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    for (const std::uint32_t field : BlockFields(image, header)) {
      if (image.Read32(field) != 0) bytes += ChunkSize(image, image.AddressToOffset(field));
    }
    const std::uint32_t records = RecordCount(image, header);
    for (std::uint32_t index = 1; index <= records; ++index) {
      const std::uint32_t field = EntryChunkField(image, header, index);
      if (image.Read32(field) != 0) bytes += ChunkSize(image, image.AddressToOffset(field));
    }
  }
  return bytes;
}

// Where saving writes bootEntryOffset - 4, in the image's own coordinates: in a version-4
// image version4FieldDistance bytes past the target of resetCodeAddress, in version 5 at
// bootEntryOffset - 4; 0 for none.
std::uint64_t EntryField(const RomImage& image) {
  if (image.Read16(layout4.headerVersion) == 4) {
    return std::uint64_t{image.AddressToOffset(layout4.resetCodeAddress)} +
           layout4.version4FieldDistance;
  }
  if (image.Read16(layout4.headerVersion) == 5 &&
      image.Read32(layout4.bootEntryOffset) >= layout4.entryFieldAdjustment) {
    return image.Read32(layout4.bootEntryOffset) - layout4.entryFieldAdjustment;
  }
  return 0;
}

// The reopened image (in `rom`) against the image as first opened: what the
// store holds and what every stored address designates must have come back. Saving may
// change three things on purpose: it stamps the store date; in a version-4 or 5 image
// it writes the field above, wherever it lies short of the store's structure (a
// record's data included); and it gives back free space in
// whole steps that the growth at reopening need not take up again when the ROM was
// larger than that growth.
std::string ReopenedAsOpened(RomImage& image, const Bytes& openedImage) {
  if (ModelBytes(image) > largestComparedModel) return {};
  const HeapModel reopened = DecodeOpenImage(image);
  std::uint8_t field[4] = {};
  const std::uint32_t version = image.Read16(layout4.headerVersion);
  const bool written = EntryField(image) != 0 && EntryField(image) + 4 <= romImageCapacity;
  if (written) {
    for (std::uint32_t i = 0; i < 4; ++i)
      field[i] = image.Read8(static_cast<std::uint32_t>(EntryField(image) + i));
  }
  static Bytes reopenedImage;
  Snapshot(image, reopenedImage);
  Restore(image, openedImage);
  if (written && image.Read16(layout4.headerVersion) == version && EntryField(image) != 0 &&
      EntryField(image) + 4 <= romImageCapacity) {
    for (std::uint32_t i = 0; i < 4; ++i)
      image.Write8(static_cast<std::uint32_t>(EntryField(image) + i), field[i]);
  }
  const bool compared = ModelBytes(image) <= largestComparedModel;
  HeapModel asOpened = compared ? DecodeOpenImage(image) : reopened;
  Restore(image, reopenedImage);

  asOpened.storeCreated = reopened.storeCreated;
  if (asOpened.romSize != reopened.romSize) {
    asOpened.romSize = reopened.romSize;
    asOpened.heapSize = reopened.heapSize;
    asOpened.freeBytes = reopened.freeBytes;
  }
  if (asOpened == reopened) return {};
  return "the reopened store differs: " + DescribeDifference(asOpened, reopened);
}

// The saving property on a NOR image: the whole NOR written, as long as it was, nothing
// outside its heap changed but the fields an edit keeps right, and opened again the same
// store (the store date aside).
std::string NorSavesAndReopensAsTheSameStore(Rom& rom, const std::filesystem::path& file) {
  RomImage& image = rom.image;
  const bool sound = VerifyOpenImage(image).empty();
  HeapModel asOpened = DecodeOpenImage(image);
  static Bytes opened;
  opened.assign(image.Bytes().begin(), image.Bytes().end());
  if (!SaveRom(image, file.string())) return "saving failed";
  const Bytes written = ReadFile(file);
  if (written.size() != opened.size())
    return "the saved NOR is " + std::to_string(written.size()) + " bytes long, not " +
           std::to_string(opened.size());
  if (sound) {
    if (const auto problems = VerifyFile(written); !problems.empty())
      return "the saved file is unsound: " + Joined(problems);
  }
  if (const auto changed = Os5FixedBytesChanged(opened, written); !changed.empty())
    return "saving changed what lies outside the heap: " + Joined(changed);
  if (const OpenReport reopened = OpenRom(rom, file.string()); !Accepted(reopened))
    return "the saved file is refused on reopening: " + reopened.detail;
  if (!image.IsNor()) return "the saved file reopens as no NOR image";
  if (sound) {
    if (const auto problems = VerifyOpenImage(image); !problems.empty())
      return "the reopened heap is unsound: " + Joined(problems);
  }
  const HeapModel reopened = DecodeOpenImage(image);
  asOpened.storeCreated = reopened.storeCreated;
  if (asOpened == reopened) return {};
  return "the reopened store differs: " + DescribeDifference(asOpened, reopened);
}

}  // namespace

std::string SavesAndReopensAsTheSameStore(Rom& rom, const std::filesystem::path& file) {
  if (rom.image.IsNor()) return NorSavesAndReopensAsTheSameStore(rom, file);
  RomImage& image = rom.image;
  // The heap checker is stricter than opening (it wants chunks that tile the heap,
  // header chunks of their exact size, owner bytes as a device writes them), so it
  // judges the file and the reopened heap only where it finds the image sound now.
  const bool sound = VerifyOpenImage(image).empty();
  static Bytes saved;
  Snapshot(image, saved);
  // Reopened in the layout it was saved in (the byte-swapped test layout included).
  const RomFormat* const format[] = {&image.Format()};
  if (!SaveRom(image, file.string())) return "saving failed";
  if (sound) {
    // The entry field of a damaged header may lie on the store, where saving leaves it;
    // the comparison below allows for it. A file of the byte-swapped test layout is
    // judged turned back (the reopening checks its checksum).
    Bytes written = ReadFile(file);
    if (format[0]->byteOrder != ByteOrder::BigEndian) {
      written = SwapByteOrder(written, format[0]->byteOrder);
      FixChecksum(written);
    }
    if (const auto problems = VerifyFile(written, {.entryField = false}); !problems.empty()) {
      return "the saved file is unsound: " + Joined(problems);
    }
  }
  if (const OpenReport reopened = OpenRom(rom, file.string(), format); !Accepted(reopened)) {
    return "the saved file is refused on reopening: " + reopened.detail;
  }
  if (sound) {
    if (const auto problems = VerifyOpenImage(image); !problems.empty()) {
      return "the reopened heap is unsound: " + Joined(problems);
    }
  }
  return ReopenedAsOpened(image, saved);
}

namespace {

// Removing a database chunk by chunk corrects every stored address of the store after
// each deletion: the work is the database's records times all record entries. A hostile
// store can make that minutes of work; the comparison with it is left out there.
constexpr std::uint64_t mostRemovalVisits = 1'000'000;

bool ChunkByChunkIsQuick(const RomImage& image) {
  const std::uint32_t count = DatabaseCount(image);
  std::uint64_t entries = 9 + count;
  std::uint64_t largest = 0;
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint64_t records = RecordCount(image, DatabaseHeaderOffset(image, position));
    entries += records;
    largest = std::max(largest, records);
  }
  return (largest + 1) * entries <= mostRemovalVisits;
}

// Every read the main window's list and the Info dialog make of an opened image.
void ReadLikeTheWindow(const RomImage& image) {
  (void)DatabaseCount(image);
  (void)ReadName(image, layout4.storeName);
  (void)FreeBytes(image);
  (void)ListedDatabases(image);
  (void)ReadName(image, layout4.cardName);
  (void)ReadName(image, layout4.manufacturer);
  for (std::uint32_t i = 0; i < 4; ++i) (void)image.Read8(layout4.cardCreated + i);
}

// A small database file that fits any store with a little free space.
const std::filesystem::path& SmallDatabasePath() {
  static const std::filesystem::path path = [] {
    DatabaseFile file;
    file.name = "Hostile";
    file.records = {Bytes{1, 2, 3}, Bytes{4, 5, 6, 7}};
    auto where = Scratch("small.pdb");
    WriteFile(where, file.Build());
    return where;
  }();
  return path;
}

// The staging area against the file, read independently of the reader: the 76 header
// bytes, the count, every entry, the gap, then the AppInfo block, the SortInfo block and
// each record's data at the offset the header or its entry names, back to back up to the
// end of the file; blocks never empty, nothing longer than 65535 bytes.
std::string StagedDiffersFromFile(std::span<const std::uint8_t> file, const StagingArea& staged) {
  if (file.size() < 78) return "accepted a file of " + std::to_string(file.size()) + " bytes";
  if (std::memcmp(staged.header.fields, file.data(), 76) != 0) return "header fields differ";
  const std::uint32_t count = GetBigEndian(file, 76, 2);
  if (staged.header.recordCount != count || staged.records.size() != count) {
    return "record count differs";
  }
  const std::uint32_t entrySize = (file[33] & 1) != 0 ? 10 : 8;
  const std::uint32_t location = entrySize == 10 ? 6 : 0;
  std::uint64_t position = 78 + std::uint64_t{entrySize} * count;
  if (position > file.size()) return "accepted a file shorter than its record list";
  for (std::uint32_t i = 0; i < count; ++i) {
    if (std::memcmp(staged.records[i].entry, file.data() + layout4.recordList + i * entrySize,
                    entrySize) != 0) {
      return "entry " + std::to_string(i + 1) + " differs";
    }
  }
  struct Part {
    std::string which;
    std::uint32_t offset;
    const StagedBytes* staged;
    bool block;
  };
  std::vector<Part> parts;
  if (GetBigEndian(file, 52, 4) != 0) {
    parts.push_back({"the AppInfo block", GetBigEndian(file, 52, 4), &staged.appInfo, true});
  } else if (!staged.appInfo.empty()) {
    return "an AppInfo block staged for a file without one";
  }
  if (GetBigEndian(file, 56, 4) != 0) {
    parts.push_back({"the SortInfo block", GetBigEndian(file, 56, 4), &staged.sortInfo, true});
  } else if (!staged.sortInfo.empty()) {
    return "a SortInfo block staged for a file without one";
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    parts.push_back({"record " + std::to_string(i + 1),
                     GetBigEndian(file, 78 + i * entrySize + location, 4), &staged.records[i].data,
                     false});
  }
  const std::uint64_t first = parts.empty() ? file.size() : parts.front().offset;
  if (first == position + 2 && first <= file.size()) {
    if (std::memcmp(staged.header.gap, file.data() + position, 2) != 0) return "gap bytes differ";
    position += 2;
  } else if (first != position) {
    return "accepted a first offset of " + std::to_string(first) + " for a list ending at " +
           std::to_string(position);
  } else if (staged.header.gap[0] != 0 || staged.header.gap[1] != 0) {
    return "gap bytes not zero in a file without a gap";
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& part = parts[k];
    const std::uint64_t length = part.staged->size();
    if (part.offset != position)
      return part.which + " staged from elsewhere than its offset " + std::to_string(part.offset);
    if ((part.block && length == 0) || length > maxRecordLength)
      return part.which + " staged with length " + std::to_string(length);
    if (position + length > file.size()) return part.which + " runs past the end of the file";
    const std::uint64_t next = k + 1 < parts.size() ? parts[k + 1].offset : file.size();
    if (next - part.offset != length) {
      return part.which + " has a length other than the distance to what follows it";
    }
    if (length != 0 && std::memcmp(part.staged->data(), file.data() + position, length) != 0)
      return part.which + " data differs";
    position += length;
  }
  if (position != file.size()) return "accepted a file with bytes after its last record";
  return {};
}

// Reads numbers off the input; zeros once it is used up.
class Script {
 public:
  explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Done() const { return at_ >= bytes_.size(); }
  std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint32_t Word() { return std::uint32_t{Byte()} << 8 | Byte(); }
  Bytes Take(std::size_t count) {
    const std::size_t n = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
    Bytes taken(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A database file described by the script. Names, types and creators come from short
// lists, so that duplicates, overlays ("ovly") and system databases ("psys") occur.
DatabaseFile ScriptedFile(Script& script) {
  static const char* names[] = {"One", "Two", "Gamma", "Gamma_enUS", "Boot", "Gamma_deDE"};
  static const char* types[] = {"DATA", "appl", "ovly", "rsrc"};
  static const char* creators[] = {"aaaa", "bbbb", "gggg", "psys", "eeee", "new1"};
  const std::uint8_t kind = script.Byte();
  DatabaseFile file;
  file.resource = (kind & 1) != 0;
  file.gap = (kind & 2) != 0;
  file.name = names[script.Byte() % std::size(names)];
  file.type = types[script.Byte() % std::size(types)];
  file.creator = creators[script.Byte() % std::size(creators)];
  std::uint32_t count = 1 + script.Byte() % 6;
  if ((kind & 0x80) != 0) count = script.Word() % 1200;
  if ((kind & 0x20) != 0) file.appInfo = Pattern(1 + script.Byte() % 300, script.Byte());
  if ((kind & 0x10) != 0) file.sortInfo = Pattern(1 + script.Byte() % 40, script.Byte());
  for (std::uint32_t i = 0; i < count; ++i) {
    // Now and then an empty record.
    std::uint32_t length = script.Byte() % 65;
    if ((kind & 0x40) != 0 && i == 0) length = std::max<std::uint32_t>(1, script.Word());
    file.records.push_back(Pattern(length, script.Byte()));
  }
  return file;
}

// The opened images of the store variants, each opened once from its built file: the
// Palm OS 3/4 ones, then the NOR twins.
struct OpenedVariant {
  Bytes image;
  std::string romPath;
  bool nor = false;
};
struct OpenedVariants {
  std::vector<OpenedVariant> palmOs4;
  std::vector<OpenedVariant> nor;
  std::vector<OpenedVariant> swapped;  // the Palm OS 3/4 ones in the byte-swapped test layout
};
const OpenedVariants& Opened() {
  static const OpenedVariants opened = [] {
    OpenedVariants variants;
    const auto open = [](const std::string& name, const Bytes& file,
                         std::vector<OpenedVariant>& into) {
      const auto path = Scratch(("variant-" + name + ".rom").c_str());
      WriteFile(path, file);
      Harness harness;
      if (!Accepted(OpenRom(exercised, path.string()))) return;
      Bytes copy;
      into.push_back({Snapshot(exercised.image, copy), path.string(), exercised.image.IsNor()});
    };
    for (const StoreVariant& variant : StoreVariants())
      open(variant.name, BuildRomFile(variant.plan), variants.palmOs4);
    for (const Os5StoreVariant& variant : Os5StoreVariants())
      open(variant.name, BuildOs5Rom(variant.plan).file, variants.nor);
    for (const OpenedVariant& variant : variants.palmOs4) {
      variants.swapped.push_back(
          {SwapByteOrder(variant.image, ByteOrder::BigEndian), variant.romPath, false});
    }
    return variants;
  }();
  return opened;
}

}  // namespace

std::string ExerciseRomFile(std::span<const std::uint8_t> bytes, const RomFormat& layout) {
  Harness harness;
  Rom& rom = exercised;
  RomImage& image = rom.image;
  Bytes file(bytes.begin(), bytes.end());
  const bool keepStoredChecksum = file.size() % 2 == 1;
  file.resize(std::clamp(file.size(), std::size_t{shortestRomFile}, std::size_t{romImageCapacity}),
              0);
  const bool bigEndian = layout.byteOrder == ByteOrder::BigEndian;
  if (!bigEndian) file = SwapByteOrder(file, ByteOrder::BigEndian);
  if (!keepStoredChecksum) {
    if (bigEndian) {
      FixChecksum(file);
    } else {
      FixSwappedChecksum(file);
    }
  }
  const auto in = Scratch("in.rom");
  WriteFile(in, file);
  // The program's formats, or the byte-swapped test layout alone.
  const RomFormat* const swappedOnly[] = {&layout};
  const std::span<const RomFormat* const> formats =
      bigEndian ? std::span<const RomFormat* const>(romFormats) : swappedOnly;
  OpenReport opening = OpenRom(rom, in.string(), formats);
  if (opening.refusedBy == OpenCheck::TrgRepair) {
    // A TRG ROM's checksum is compared again after the repair, which the image still
    // shows: store that checksum, and the rest of the opening is reached as well.
    const std::size_t start = opening.leadingBlockLength;
    NoChecksumProgress progress;
    const std::uint16_t repaired = RomChecksum(image, progress);
    Put16(file, start + layout4.checksumField,
          bigEndian ? repaired : static_cast<std::uint16_t>(repaired << 8 | repaired >> 8));
    WriteFile(in, file);
    opening = OpenRom(rom, in.string(), formats);
  }
  if (!Accepted(opening)) {
    (void)OpenDiagnosis(rom, opening);
    return {};
  }
  ReadLikeTheWindow(image);
  const auto out = Scratch("out.rom");
  if (std::string fault = SavesAndReopensAsTheSameStore(rom, out); !fault.empty()) {
    return "the opened image: " + fault + Joined(harness.dialogs.messages);
  }
  ReadLikeTheWindow(image);

  // What a person could go on to do with it. The heap checker judges the edits only
  // where it found the opened heap sound (it is stricter than opening).
  const bool soundWhenOpened = VerifyOpenImage(image).empty();
  const std::uint32_t count = DatabaseCount(image);
  if (count >= 2) {
    // The one-pass removal against its definition, where the definition is quick enough.
    if (ChunkByChunkIsQuick(image)) {
      for (const std::uint32_t position : {count, 1u}) {
        if (std::string fault = OnePassDiffersFromChunkByChunk(image, position); !fault.empty()) {
          return fault;
        }
      }
    }
    RemovalRule(rom, static_cast<std::uint16_t>(count));
    RemovalRule(rom, 1);
  }
  ImportDatabase(rom, SmallDatabasePath().string());
  ReadLikeTheWindow(image);
  if (soundWhenOpened) {
    if (const auto problems = VerifyOpenImage(image); !problems.empty()) {
      return "after removals and an import the heap is unsound: " + Joined(problems);
    }
  }
  if (std::string fault = SavesAndReopensAsTheSameStore(rom, out); !fault.empty()) {
    return "after removals and an import: " + fault + Joined(harness.dialogs.messages);
  }
  return {};
}

std::string ExerciseDatabaseFile(std::span<const std::uint8_t> bytes, const RomFormat& layout) {
  static const Bytes smallRom = [] {
    RomPlan plan;
    plan.databases.push_back(DatabasePlan{.name = "Existing", .records = {Record({1, 2})}});
    return BuildRomFile(plan);
  }();
  // The same ROM opened, in the byte-swapped test layout.
  static const Bytes swappedOpenRom = [] {
    RomImage open;
    if (!LoadOpenForm(open, smallRom)) return Bytes{};
    return SwapByteOrder(Bytes(open.Bytes().begin(), open.Bytes().begin() + open.UsedEnd()),
                         ByteOrder::BigEndian);
  }();
  Harness harness;
  Rom& rom = exercised;
  RomImage& image = rom.image;
  const auto path = Scratch("in.pdb");
  WriteFile(path, Bytes(bytes.begin(), bytes.end()));
  DatabaseFileReport report;
  const std::optional<StagingArea> staged = ReadDatabaseFile(path.string(), &report);
  const bool readable = staged.has_value();
  if (readable) {
    if (std::string fault = StagedDiffersFromFile(bytes, *staged); !fault.empty()) {
      return "the reader accepted the file but " + fault;
    }
    if (report.refusedBy != FileCheck::Accepted || !report.detail.empty()) {
      return "the reader accepted the file but reports a refusal: " + report.detail;
    }
  } else if (report.refusedBy == FileCheck::Accepted || report.detail.empty()) {
    return "the reader refused the file without naming a rule and what it found";
  }

  rom.modified = false;
  if (layout.byteOrder == ByteOrder::BigEndian) {
    if (!LoadOpenForm(image, smallRom)) return "the small ROM does not load";
  } else {
    if (swappedOpenRom.empty()) return "the small ROM does not load";
    image.Clear();
    image.SetFormat(layout);
    std::copy(swappedOpenRom.begin(), swappedOpenRom.end(),
              image.Writable(swappedOpenRom.size()).begin());
  }
  static Bytes before;
  Snapshot(image, before);
  const ImportResult result = ImportDatabase(rom, path.string());
  const auto& messages = harness.dialogs.messages;
  // A refused import says why in one line that names the file; an import says nothing.
  const std::string named = path.string() + ": ";
  if (!messages.empty() &&
      (!result.detail.starts_with(named) || result.detail.find('\n') != std::string::npos)) {
    return "a refused import gave the detail line: " + result.detail;
  }
  if (messages.empty() && !result.detail.empty()) {
    return "an import gave a detail line: " + result.detail;
  }
  // A file that carries a ROM image's card signature is refused as one before it is read.
  const std::string unreadable = RomImageSign(path.string()).empty()
                                     ? "Error reading " + path.filename().string() + "!"
                                     : RomImageRefusal(path.string());
  if (!readable && messages != std::vector<std::string>{unreadable}) {
    return "an unreadable file gave the messages: " + Joined(messages);
  }
  if (readable && !messages.empty() && messages[0] == unreadable) {
    return "a readable file was refused as unreadable";
  }
  if (!messages.empty() && (!ImageEquals(image, before) || rom.modified)) {
    return "a refused import changed the image";
  }
  if (const auto problems = VerifyOpenImage(image); !problems.empty()) {
    return "after the import the heap is unsound: " + Joined(problems);
  }
  return {};
}

std::string ExerciseEdits(std::span<const std::uint8_t> bytes, const RomFormat& layout) {
  const OpenedVariants& opened = Opened();
  if (opened.palmOs4.size() != StoreVariants().size() ||
      opened.nor.size() != Os5StoreVariants().size())
    return "a store variant does not open";
  const bool swapped = layout.byteOrder != ByteOrder::BigEndian;
  const std::vector<OpenedVariant>& palmOs4 = swapped ? opened.swapped : opened.palmOs4;
  Script script(bytes);
  const std::uint8_t pick = script.Byte();
  const OpenedVariant& variant = pick >= firstNorVariantPick
                                     ? opened.nor[(pick - firstNorVariantPick) % opened.nor.size()]
                                     : palmOs4[pick % palmOs4.size()];
  Harness harness;
  Rom& rom = exercised;
  RomImage& image = rom.image;
  rom.path = variant.romPath;
  rom.modified = false;
  Restore(image, variant.image);
  image.SetFormat(variant.nor ? palmOs5Format : swapped ? layout : palmOs4Format);
  image.SetNor(variant.nor);
  const auto input = Scratch("edit.pdb");

  for (int step = 0; step < 16 && !script.Done(); ++step) {
    const std::uint8_t operation = script.Byte();
    static Bytes before;
    Snapshot(image, before);
    const bool modifiedBefore = rom.modified;
    harness.dialogs.messages.clear();
    std::string what;
    std::string detail;  // the line a refused step gives for the command line
    switch (operation % 4) {
      case 0:
      case 1: {
        const DatabaseFile file = ScriptedFile(script);
        WriteFile(input, file.Build());
        what = "import of " + file.type + "/" + file.creator + " " + file.name + " with " +
               std::to_string(file.records.size()) + " records";
        detail = ImportDatabase(rom, input.string()).detail;
        break;
      }
      case 2: {
        WriteFile(input, script.Take(script.Word() % 2048));
        what = "import of raw bytes";
        detail = ImportDatabase(rom, input.string()).detail;
        break;
      }
      default: {
        const std::uint32_t count = DatabaseCount(image);
        const std::uint32_t position = script.Byte() % (count + 2);
        script.Byte();  // once chose the highlighted row; still read so that saved finds replay
        harness.dialogs.answers = {
            std::array{Answer::Yes, Answer::No, Answer::Cancel}[script.Byte() % 3]};
        what = "removal of position " + std::to_string(position) + " of " + std::to_string(count);
        // The chunk-by-chunk definition is the Palm OS 3/4 heap's.
        if (position >= 1 && position <= count && !variant.nor) {
          if (std::string fault = OnePassDiffersFromChunkByChunk(image, position); !fault.empty()) {
            return "step " + std::to_string(step + 1) + ", " + what + ": " + fault;
          }
        }
        detail = RemovalRule(rom, static_cast<std::uint16_t>(position)).detail;
        break;
      }
    }
    const std::string at = "step " + std::to_string(step + 1) + ", " + what + ": ";
    if (harness.dialogs.messages.empty() != detail.empty()) {
      return at + "the message \"" + Joined(harness.dialogs.messages) +
             "\" came with the detail line \"" + detail + "\"";
    }
    if (!harness.dialogs.messages.empty() &&
        (!ImageEquals(image, before) || rom.modified != modifiedBefore)) {
      return at + "refused with \"" + Joined(harness.dialogs.messages) + "\" yet changed the image";
    }
    if (const auto problems = VerifyOpenImage(image); !problems.empty()) {
      return at + "the heap is unsound: " + Joined(problems);
    }
  }

  const auto out = Scratch("edited.rom");
  if (std::string fault = SavesAndReopensAsTheSameStore(rom, out); !fault.empty()) {
    return fault + Joined(harness.dialogs.messages);
  }
  // The variants' headers are sound: saving writes their entry field. A file of the
  // byte-swapped test layout is judged turned back.
  const Bytes written = ReadFile(out);
  if (const auto problems =
          VerifyFile(swapped && !variant.nor ? ToPalmOs4Layout(written, layout) : written);
      !problems.empty()) {
    return "the saved file is unsound: " + Joined(problems);
  }
  // Saving stamps the store date.
  if (DecodeOpenImage(image).storeCreated != fixedPalmTime)
    return "the saved store date is not the clock's";
  return {};
}

}  // namespace corvale::testing
