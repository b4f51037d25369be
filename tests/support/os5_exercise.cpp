/*
 * Runs the program's import, removal and free-space code on Palm OS 5 NOR images, with edits drawn
 * from a byte string, and returns the first broken expectation as text. ExerciseOs5Edits picks a
 * built image, may damage it, loads it, then checks each edit against a model decoded just before
 * it. Databases travel as FileDatabase: FromPlan makes one, ImportFileDatabase stages and imports
 * it, and FromFile reads the extracted file back for comparison. Every choice comes from one
 * Script in reading order, so changing how many bytes a step reads gives existing scripts another
 * meaning.
 */
#include "support/os5_exercise.h"

#include <algorithm>
#include <optional>

#include "databases/extract.h"
#include "databases/import.h"
#include "databases/removal.h"
#include "databases/staging_area.h"
#include "lifecycle/open_checks.h"
#include "lifecycle/rom.h"
#include "lifecycle/user_dialogs.h"
#include "rom/directory.h"
#include "rom/free_list_heap.h"
#include "support/big_endian.h"
#include "support/heap_checker.h"
#include "support/little_endian.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"

namespace corvale::testing {

void LoadNorImage(RomImage& image, std::span<const std::uint8_t> bytes) {
  image.Clear();
  image.SetFormat(palmOs5Format);
  image.SetNor(true);
  // The span returned may be shorter than asked for, so its size, not the input's, bounds the
  // copy.
  const std::span<std::uint8_t> to = image.Writable(bytes.size());
  std::copy_n(bytes.begin(), to.size(), to.begin());
}

RomImage NorImageOf(std::span<const std::uint8_t> bytes) {
  RomImage image;
  LoadNorImage(image, bytes);
  return image;
}

// The span owns nothing and shows later edits too; a caller that needs the earlier bytes must copy
// them, as the exercise does before an import.
std::span<const std::uint8_t> NorBytesOf(const RomImage& image) {
  return image.Bytes().first(image.RomSize());
}

namespace {

// Dialogs that answer nothing: a refused import's message goes nowhere.
class QuietDialogs : public UserDialogs {
 public:
  void ShowMessage(const std::string& /*text*/) override {}
  Answer AskQuestion(const Question& /*question*/) override { return Answer::No; }
  std::optional<std::string> ChooseFileToOpen(const FileChoice& /*choice*/) override { return {}; }
  std::vector<std::string> ChooseFilesToOpen(const FileChoice& /*choice*/) override { return {}; }
  std::optional<std::string> ChooseFileToSave(const FileChoice& /*choice*/) override { return {}; }
  std::unique_ptr<ChecksumProgress> ShowChecksumProgress() override { return nullptr; }
};

// The database as reading its file stages it.
StagingArea StagedOf(const FileDatabase& db) {
  StagingArea staged;
  // The fields go in before EntrySizeOf is asked, since it tells resources from records by the
  // staged header. The count is then set from the entries themselves, whatever the fields said.
  std::copy_n(db.fields.begin(), std::min<std::size_t>(db.fields.size(), headerFieldsLength),
              staged.header.fields);
  staged.header.recordCount = static_cast<std::uint16_t>(db.entries.size());
  const bool resource = EntrySizeOf(staged.header) == dbfile::resourceEntrySize;
  staged.appInfo = db.appInfo;
  staged.sortInfo = db.sortInfo;
  for (const FileDatabase::Entry& e : db.entries) {
    StagedRecord record;
    // A resource's type and ID lead its file entry; a record's attributes and unique ID
    // follow the 4-byte offset.
    std::copy_n(e.carried, resource ? 6 : 4, record.entry + (resource ? 0 : 4));
    record.data = e.data;
    staged.records.push_back(record);
  }
  return staged;
}

}  // namespace

// Lends the image to a temporary Rom, because the import works on one, and moves it back whether
// the import succeeded or not. The quiet dialogs live on this stack frame, so the former ones must
// be in place again before the function returns.
std::optional<std::uint32_t> ImportFileDatabase(RomImage& image, const FileDatabase& db,
                                                std::uint64_t* needed) {
  const StagingArea staged = StagedOf(db);
  QuietDialogs quiet;
  UserDialogs* const before = SetDialogs(&quiet);
  Rom rom;
  rom.image = std::move(image);
  // Read before the import and written back after it, so that a refused import can be compared
  // byte for byte with the image before it.
  const std::uint32_t date = rom.image.Read32(rom.image.Format().storeCreated);
  const ImportResult result = ImportStagedDatabase(rom, staged, "database");
  rom.image.Write32(rom.image.Format().storeCreated, date);
  image = std::move(rom.image);
  SetDialogs(before);
  // Filled in for a refusal as well: the exercise uses it then to judge whether the refusal was
  // justified.
  if (needed != nullptr) *needed = result.needed;
  if (result.outcome != ImportOutcome::Imported) return std::nullopt;
  return result.position;
}

bool HoldsHeaderData(const RomImage& image, std::uint32_t position) {
  return HeaderFieldInto(image, position) != 0;
}

// Builds the 76 header bytes from zero, so the block offsets at 0x34 and 0x38 stay 0; the blocks
// travel in their own vectors instead. A name longer than 32 bytes is cut.
FileDatabase FromPlan(const DatabasePlan& plan) {
  FileDatabase db;
  db.fields.assign(76, 0);
  std::copy_n(plan.name.begin(), std::min<std::size_t>(32, plan.name.size()), db.fields.begin());
  // The resource flag decides bit 0, whatever the plan's attributes say: attributes 0x0008 with a
  // resource plan give 0x0009, and 0x0009 with a record plan gives 0x0008.
  Put16(db.fields, 0x20, (plan.attributes & ~1u) | (plan.resource ? 1u : 0u));
  Put16(db.fields, 0x22, plan.version);
  Put32(db.fields, 0x24, plan.creationDate);
  Put32(db.fields, 0x28, plan.modificationDate);
  Put32(db.fields, 0x3C, FourCharCode(plan.type));
  Put32(db.fields, 0x40, FourCharCode(plan.creator));
  if (plan.appInfo) db.appInfo = *plan.appInfo;
  if (plan.sortInfo) db.sortInfo = *plan.sortInfo;
  for (const RecordPlan& r : plan.records) {
    FileDatabase::Entry e;
    std::copy_n(r.entry.begin(), std::min<std::size_t>(6, r.entry.size()), e.carried);
    // An entry without a chunk keeps empty data, which is also what FromFile yields for a record
    // of length zero.
    if (r.hasChunk) e.data = r.data;
    db.entries.push_back(std::move(e));
  }
  return db;
}

// Collects the start of each block and entry, then cuts the file at those starts. With two records
// at 96 and 116 in a 120-byte file, the starts are 96, 116, 120 and the data are 20 and 4 bytes
// long.
FileDatabase FromFile(const Bytes& file) {
  FileDatabase db;
  db.fields.assign(file.begin(), file.begin() + 76);
  const bool resource = (file[0x21] & 1) != 0;
  const std::uint32_t count = Get16(file, 76);
  const std::uint32_t entrySize = resource ? 10 : 8;
  // The blocks and records in file order, each running up to the next.
  std::vector<std::uint32_t> starts;
  for (std::uint32_t field : {52u, 56u})
    if (Get32(file, field) != 0) starts.push_back(Get32(file, field));
  for (std::uint32_t i = 0; i < count; ++i)
    starts.push_back(Get32(file, 78 + entrySize * i + (resource ? 6 : 0)));
  // The file's end closes the list, so that the last entry has a next start to run to.
  starts.push_back(static_cast<std::uint32_t>(file.size()));
  std::size_t next = 0;
  // Each call takes the next start in turn, so the calls below must follow the order in which the
  // starts were pushed: AppInfo, SortInfo, entries. A start beyond the following one gives an
  // empty block, not a negative length.
  const auto block = [&] {
    const std::uint32_t at = starts[next];
    const std::uint32_t end = starts[++next];
    return Bytes(file.begin() + at, file.begin() + std::max(at, end));
  };
  if (Get32(file, 52) != 0) db.appInfo = block();
  if (Get32(file, 56) != 0) db.sortInfo = block();
  for (std::uint32_t i = 0; i < count; ++i) {
    FileDatabase::Entry e;
    const std::uint32_t at = 78 + entrySize * i;
    std::copy_n(file.begin() + at + (resource ? 0 : 4), resource ? 6 : 4, e.carried);
    e.data = block();
    db.entries.push_back(std::move(e));
  }
  return db;
}

namespace {

// Reads the script a byte at a time; past its end every byte is 0.
class Script {
 public:
  explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t Next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  bool Done() const { return at_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Picks 1 to 3 alter the gaps or the databases; pick 0 leaves the twin's plan as it is.
Os5RomPlan Variant(std::uint8_t pick) {
  Os5RomPlan plan = Os5TwinPlan();
  switch (pick % 4) {
    case 1:
      plan.gaps = {{Os5GapPlan::Kind::Slack, 4096, 0x00, -1},
                   {Os5GapPlan::Kind::Free, 64, 0x00, 2},
                   {Os5GapPlan::Kind::Free, {}, 0x00, 4},
                   {Os5GapPlan::Kind::Slack, 16, 0xFF, 4}};
      break;
    case 2:
      plan.databases = {Os5Dal(), Os5BootDatabase()};
      break;
    case 3:
      // Little room, and a chunk of data that nothing refers to, which is no free space.
      plan.gaps = {{Os5GapPlan::Kind::Free, 512, 0x00, -1}, {Os5GapPlan::Kind::Slack, {}, 0x4E, 1}};
      break;
    default:
      break;
  }
  return plan;
}

// Damages one byte: of a chunk header, the directory, a database header, or the headers.
void Damage(Bytes& nor, const Os5Layout& layout, Script& script) {
  const std::uint8_t kind = script.Next();
  const std::uint8_t index = script.Next();
  const std::uint8_t value = script.Next();
  std::uint64_t at = 0;
  switch (kind % 4) {
    case 0:
      // Picks one of the 8 bytes just before the chunk's listed offset.
      at = layout.heapOrder[index % layout.heapOrder.size()] - 8 + value % 8;
      break;
    case 1:
      at = layout.directory + index % 40;
      break;
    case 2:
      at = layout.databases[index % layout.databases.size()].header + script.Next() % 0x68;
      break;
    default:
      // Index and the low bit of value form an offset from 0 to 511: index 0x80 with an odd value
      // gives 0x101.
      at = os5::card + (std::uint32_t{index} << 1 | (value & 1));
      break;
  }
  if (at < nor.size()) nor[static_cast<std::size_t>(at)] = script.Next();
}

// A database from the script: its name, kind, type and creator, blocks and entries.
DatabasePlan DatabaseOf(Script& script, std::uint32_t serial) {
  DatabasePlan db;
  const std::uint8_t shape = script.Next();
  db.name = "Fz" + std::to_string(serial) + std::string(1, static_cast<char>('A' + shape % 26));
  db.resource = (shape & 0x20) != 0;
  static const char* const types[] = {"appl", "DATA", "ovly", "libr"};
  db.type = types[shape >> 6];
  db.creator = std::string("cr") + static_cast<char>('a' + script.Next() % 26) + "z";
  if ((shape & 0x40) != 0) db.appInfo = Pattern(1 + script.Next(), 5);
  if ((shape & 0x10) != 0) db.sortInfo = Pattern(1 + script.Next() % 16, 6);
  const std::uint32_t count = script.Next() % 9;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Lengths are multiples of 7 from 0 to 693: a script byte of 120 gives 840 % 700 = 140. Bytes
    // 0, 100 and 200 give length 0, which for a record means an entry with no chunk.
    const std::uint32_t length = script.Next() * 7u % 700u;
    const auto seed = static_cast<std::uint8_t>(i + serial);
    if (db.resource)
      db.records.push_back(Resource("tFz", static_cast<std::uint16_t>(i), Pattern(length, seed)));
    else if (length == 0)
      db.records.push_back(ChunklessEntry({0x40, 0, 0, static_cast<std::uint8_t>(i)}));
    else
      db.records.push_back(Record(Pattern(length, seed), 0x40, i));
  }
  return db;
}

}  // namespace

std::string ExerciseOs5Edits(std::span<const std::uint8_t> bytes) {
  Script script(bytes);
  // Each twin is built once per process.
  struct Twin {
    Os5BuiltRom built;
    bool sound = false;  // as the heap checker finds it
  };
  static const std::vector<Twin> twins = [] {
    std::vector<Twin> made;
    for (std::uint8_t pick = 0; pick < 4; ++pick) {
      Os5BuiltRom built = BuildOs5Rom(Variant(pick));
      const bool sound = VerifyOs5Nor(built.file).empty();
      made.push_back({std::move(built), sound});
    }
    return made;
  }();
  const Twin& twin = twins[script.Next() % twins.size()];
  const Os5BuiltRom& built = twin.built;
  if (built.file.empty()) return "the twin was not built: " + built.error;
  // Buffers kept from one script to the next: an 8 MiB image allocated afresh for each
  // costs more than the script.
  static Bytes nor;
  static Bytes opened;
  static Bytes unchanged;
  static RomImage image;
  // These buffers outlive the call, so each is refilled before it is read, and two calls must not
  // run at the same time.
  nor.assign(built.file.begin(), built.file.end());
  const std::uint32_t damages = script.Next() % 4;
  for (std::uint32_t i = 0; i < damages; ++i) Damage(nor, built.layout, script);
  // The heap checker judges the steps from a twin that it finds sound.
  const bool sound = twin.sound && nor == built.file;
  opened.assign(nor.begin(), nor.end());

  // An image that opening refuses counts as a pass, because refusing is a proper answer to damage.
  if (!corvale::os5::IsNorImage(nor)) return {};
  LoadNorImage(image, nor);
  if (!NorRulesRefusal(image, nor.size()).empty()) return {};
  // Brings the image into the form that edits work on; the rules of opening are checked again on
  // the result before the first step.
  CollectFreeSpace(image);
  const auto refusal = [&] { return NorRulesRefusal(image, image.RomSize()); };
  // Takes the one snapshot that unchangedSince compares with, both length and bytes, so it must
  // run right before the action being judged.
  const auto keep = [&] {
    const std::span<const std::uint8_t> now = NorBytesOf(image);
    unchanged.assign(now.begin(), now.end());
  };
  const auto unchangedSince = [&] {
    const std::span<const std::uint8_t> now = NorBytesOf(image);
    return std::equal(now.begin(), now.end(), unchanged.begin(), unchanged.end());
  };
  if (std::string detail = refusal(); !detail.empty())
    return "the edit form breaks a rule of opening: " + detail;

  // A script that ends within a step still completes it, reading zeros.
  for (std::uint32_t step = 0; step < 12 && !script.Done(); ++step) {
    const HeapModel before = DecodeOs5Nor(NorBytesOf(image));
    const std::uint32_t free = FreeListBytes(image);
    const std::uint32_t count = DatabaseCount(image);
    std::vector<DatabaseModel> expected = before.databases;
    const std::uint8_t op = script.Next();
    const std::string what = "step " + std::to_string(step + 1);
    // Two operation values in three import; an image with no databases left always imports.
    if (op % 3 != 0 || count == 0) {
      const DatabasePlan plan = DatabaseOf(script, step);
      const FileDatabase db = FromPlan(plan);
      const bool clash = std::any_of(before.databases.begin(), before.databases.end(),
                                     [&](const DatabaseModel& m) { return m.name == plan.name; });
      if (clash) continue;
      std::uint64_t needed = 0;
      keep();
      const std::optional<std::uint32_t> position = ImportFileDatabase(image, db, &needed);
      if (!position) {
        if (!unchangedSince()) return what + ": a refused import changed the image";
        // Total free space does not count here: with stretches of 300 and 400 bytes, refusing an
        // import of 500 is right, while refusing one of 400 is a fault.
        if (needed <= LargestFreeStretch(image))
          return what + ": an import of " + std::to_string(needed) +
                 " bytes was refused beside a free stretch of " +
                 std::to_string(LargestFreeStretch(image));
        continue;
      }
      if (FreeListBytes(image) != free - needed)
        return what + ": the import took " + std::to_string(free - FreeListBytes(image)) +
               " bytes, not " + std::to_string(needed);
      const FileDatabase back = FromFile(DatabaseFileBytes(image, *position));
      if (back.appInfo != db.appInfo || back.sortInfo != db.sortInfo ||
          back.entries.size() != db.entries.size())
        return what + ": the imported database does not come back by extraction";
      for (std::size_t i = 0; i < db.entries.size(); ++i)
        if (back.entries[i].data != db.entries[i].data ||
            !std::equal(std::begin(db.entries[i].carried), std::end(db.entries[i].carried),
                        std::begin(back.entries[i].carried)))
          return what + ": entry " + std::to_string(i + 1) + " does not come back by extraction";
      // Positions count from 1, so position 3 goes to index 2. The new database's model is taken
      // from the image itself, its content having been checked by extraction above; the comparison
      // below thus tests the other databases and their order.
      expected.insert(expected.begin() + (*position - 1),
                      DecodeOs5Nor(NorBytesOf(image)).databases[*position - 1]);
    } else {
      const std::uint32_t position = 1 + script.Next() % count;
      if (HoldsHeaderData(image, position)) continue;
      // Must be measured before the removal, while the database is still there.
      const std::uint32_t size = DatabaseSize(image, position);
      RemoveFromFreeListHeap(image, position);
      // A lower bound only: with 1000 bytes free and a size of 200, 1200 or more passes and 1199
      // is a fault.
      if (FreeListBytes(image) < free + size)
        return what + ": the removal gave back " + std::to_string(FreeListBytes(image) - free) +
               " bytes, not " + std::to_string(size) + " or more";
      expected.erase(expected.begin() + (position - 1));
    }
    if (std::string detail = refusal(); !detail.empty())
      return what + " breaks a rule of opening: " + detail;
    const HeapModel after = DecodeOs5Nor(NorBytesOf(image));
    if (after.databases != expected)
      return what + " changed another database:\n" + DescribeDifference(before, after);
    if (sound) {
      const std::vector<std::string> problems = VerifyOs5Nor(NorBytesOf(image));
      if (!problems.empty()) return what + " leaves a problem: " + problems.front();
    }
    // Compares with the image as first loaded, not with the previous step, so a change is caught
    // whichever step made it.
    if (const std::vector<std::string> changed = Os5FixedBytesChanged(opened, NorBytesOf(image));
        !changed.empty())
      return what + " changed a fixed byte: " + changed.front();
  }
  // Saved, the image is what it is now; opened again, it comes back unchanged.
  const HeapModel saved = DecodeOs5Nor(NorBytesOf(image));
  keep();
  // Collecting again must change nothing, since every edit is expected to leave the free space
  // already in its collected form.
  CollectFreeSpace(image);
  if (!unchangedSince()) return "the saved image does not open again unchanged";
  if (DecodeOs5Nor(NorBytesOf(image)) != saved)
    return "the saved image opens again to another store";
  return {};
}

}  // namespace corvale::testing
