// Random imports, removals and extractions against a logical model of the store.
//
// From a valid image of each builder variant (the Palm OS 5 NOR twins included), the test runs
// random sequences of imports, removals, and extractions followed by the removal and the import of
// the extracted file; each sequence is followed by saving the image and opening the saved file
// again. After every step the heap checker must find nothing, and the heap's model must equal the
// one predicted: the databases added or removed, nothing else changed.
//
// The seed is fixed by default. A longer run takes a seed and a number of sequences per
// variant from the environment, for instance
//   CORVALE_PROPERTY_SEED=12345 CORVALE_PROPERTY_RUNS=2000
//   corvale_databases_tests --gtest_filter='Property*'
// and a failure names the seed, the variant and the step so that it can be replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "databases/extract.h"
#include "databases/import.h"
#include "databases/removal.h"
#include "edit_fixture.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "support/chunk_by_chunk.h"
#include "support/hostile_input.h"
#include "support/little_endian.h"

namespace corvale::testing {
namespace {

std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

bool IsTrg(const HeapModel& model) { return model.manufacturer == "TRG Products"; }

std::uint32_t ChunkBytes(std::size_t length) {
  return 8 + static_cast<std::uint32_t>(length + length % 2);
}

// The free space a database in the model occupies: header chunk, block and record
// chunks, entry. On a NOR: its chunks, each rounded up to 8 bytes.
std::uint32_t NorSizeOf(const DatabaseModel& db) {
  std::uint32_t size =
      NorChunk(0x50 + (db.resource ? 12u : 8u) * static_cast<std::uint32_t>(db.records.size()));
  for (const BlockModel* block : {&db.appInfo, &db.sortInfo}) {
    if (block->present) size += NorChunk(block->data.size());
  }
  for (const RecordModel& record : db.records) {
    if (record.hasChunk) size += NorChunk(record.data.size());
  }
  return size;
}
std::uint32_t SizeOf(const DatabaseModel& db) {
  std::uint32_t size = 8 + 78 +
                       (db.resource ? 10u : 8u) * static_cast<std::uint32_t>(db.records.size()) +
                       static_cast<std::uint32_t>(db.gap.size()) + 4;
  for (const BlockModel* block : {&db.appInfo, &db.sortInfo}) {
    if (block->present) size += ChunkBytes(block->data.size());
  }
  for (const RecordModel& record : db.records) {
    if (record.hasChunk) size += ChunkBytes(record.data.size());
  }
  return size;
}

// Where the directory takes a new database: a Palm OS 3/4 one before the first of a
// type+creator string not below its own, a NOR's in its place by type, creator and name
// (each compared as unsigned bytes, as std::string compares).
std::uint32_t InsertionIndex(const HeapModel& model, const DatabaseModel& db, bool nor) {
  std::uint32_t index = 0;
  const auto before = [&](const DatabaseModel& other) {
    if (nor) return std::tie(other.typeCreator, other.name) < std::tie(db.typeCreator, db.name);
    return std::memcmp(other.typeCreator.data(), db.typeCreator.data(), 8) < 0;
  };
  while (index < model.databases.size() && before(model.databases[index])) ++index;
  return index;
}

// The whole size of the largest free chunk of a NOR image, by a walk of its chunk headers:
// the most one import can take (the edit form joins free chunks that touch).
std::uint32_t LargestNorFreeChunk(const Bytes& nor) {
  std::uint32_t largest = 0;
  for (std::uint32_t at = os5::firstChunk; at < os5::terminator;) {
    const std::uint32_t word = GetLittleEndianOrZero(nor, at, 4);
    const std::uint32_t size = word & 0xFF'FFFF;
    if (size == 0) break;
    if ((word >> 31) != 0) largest = std::max(largest, size);
    at += size;
  }
  return largest;
}

// A store variant in one of the layouts of testFormats.
using VariantAndFormat = std::tuple<StoreVariant, const RomFormat*>;

// Each variant in each layout, then the NOR twins, named by their Os5StoreVariants name.
std::vector<VariantAndFormat> EveryLayout() {
  std::vector<VariantAndFormat> rows;
  for (const RomFormat* layout : testFormats) {
    for (const StoreVariant& v : StoreVariants()) rows.emplace_back(v, layout);
  }
  for (const Os5StoreVariant& v : Os5StoreVariants())
    rows.emplace_back(StoreVariant{v.name, {}}, &palmOs5Format);
  return rows;
}

Bytes NorTwinFile(const std::string& name) {
  for (const Os5StoreVariant& v : Os5StoreVariants())
    if (v.name == name) return BuildOs5Rom(v.plan).file;
  return {};
}

bool IsByteSwapped(const RomFormat& layout) {
  return layout.byteOrder != ByteOrder::BigEndian && &layout != &palmOs5Format;
}

class Property : public EditTest, public ::testing::WithParamInterface<VariantAndFormat> {
 protected:
  const StoreVariant& Variant() const { return std::get<0>(GetParam()); }
  const RomFormat& Layout() const { return *std::get<1>(GetParam()); }

  std::uint32_t Pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
  bool Chance(std::uint32_t oneIn) { return Pick(oneIn) == 0; }

  DatabaseFile RandomFile() {
    static const char* types[] = {"DATA", "appl", "ovly", "libr", "DATA"};
    static const char* creators[] = {"aaaa", "bbbb", "gggg", "psys", "mmmm", "Psys", "eeee"};
    static const char* names[] = {"One", "Two", "Gamma", "Gamma_enUS", "Boot", "Gamma_deDE"};
    std::uint32_t count = Pick(7);
    if (Chance(15)) count = Pick(1001);
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t length = 1 + Pick(Chance(4) ? 3000 : 40);
      if (Chance(60)) length = 65535;
      if (Chance(10)) length = 0;  // an empty record, imported without a chunk
      lengths.push_back(length);
    }
    if (lengths.empty()) lengths.push_back(1);
    if (Chance(40)) lengths.assign(40, 65535);  // never fits
    DatabaseFile file =
        FileWithRecords(static_cast<std::uint32_t>(lengths.size()), lengths, Chance(2), Chance(2));
    file.type = types[Pick(5)];
    file.creator = creators[Pick(7)];
    file.name = names[Pick(6)];
    file.records.resize(count);
    if (Chance(3)) file.appInfo = PatternRecord(1 + Pick(Chance(4) ? 2000 : 300), Pick(200));
    if (Chance(5)) file.sortInfo = PatternRecord(1 + Pick(30), Pick(200));
    return file;
  }

  void StepImport(HeapModel& expected) {
    const DatabaseFile file = RandomFile();
    Bytes bytes = file.Build();
    const bool damaged = Chance(12);
    if (damaged) {
      // The AppInfo field, or the last record's offset, points past the end of the file.
      const std::uint32_t field =
          file.records.empty()
              ? 52u
              : file.OffsetField(static_cast<std::uint32_t>(file.records.size() - 1));
      Put32(bytes, field, static_cast<std::uint32_t>(bytes.size() + 1));
    }
    const std::string path = WriteIn(folder, Chance(2) ? "new.prc" : "new.pdb", bytes);
    const std::string fileName = path.substr(path.rfind('/') + 1);
    const DatabaseModel db = Imported(file, IsTrg(expected));
    const std::uint32_t space = Space(file, IsTrg(expected));
    // A NOR import needs one free chunk for all of the database's chunks; the directory's
    // growth may come from that chunk or from the last free chunk below the directory, so
    // between the two an import may go either way.
    const std::uint32_t largest = Nor() ? LargestNorFreeChunk(ImageBytes()) : 0;
    const bool mayNotFit = Nor() && largest < space;

    std::optional<std::string> refusal;
    ImportOutcome outcome = ImportOutcome::Imported;
    if (damaged) {
      refusal = "Error reading " + fileName + "!";
      outcome = ImportOutcome::Unreadable;
    } else if (std::any_of(expected.databases.begin(), expected.databases.end(),
                           [&](const DatabaseModel& other) {
                             return other.typeCreator == db.typeCreator && other.name == db.name;
                           })) {
      refusal = "Database already exists!";
      outcome = ImportOutcome::Duplicate;
    } else if (Nor() ? largest < NorChunkBytes(file) : expected.freeBytes < space) {
      refusal = "Not enough free space to import " + fileName + "!";
      outcome = ImportOutcome::NoRoom;
    }
    trace_ = "import " + file.type + "/" + file.creator + " " + file.name + " of " +
             std::to_string(file.records.size()) + " records, " + std::to_string(space) + " bytes";
    SCOPED_TRACE(trace_);

    const bool modifiedBefore = rom.modified;
    const Bytes imageBefore = refusal || mayNotFit ? ImageBytes() : Bytes{};
    dialogs.messages.clear();
    const ImportResult result = ImportDatabase(rom, path);
    if (!refusal && mayNotFit && result.outcome == ImportOutcome::NoRoom) {
      refusal = "Not enough free space to import " + fileName + "!";
      outcome = ImportOutcome::NoRoom;
    }
    EXPECT_EQ(result.outcome, outcome);
    if (refusal) {
      EXPECT_EQ(dialogs.messages, std::vector<std::string>{*refusal});
      EXPECT_TRUE(ImageBytes() == imageBefore) << "a refused import changed the image";
      EXPECT_EQ(rom.modified, modifiedBefore);
      return;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(rom.modified);
    const std::uint32_t index = InsertionIndex(expected, db, Nor());
    EXPECT_EQ(result.position, index + 1);
    expected.directoryChunkSize +=
        DirectoryGrowth(static_cast<std::uint32_t>(expected.databases.size()));
    expected.databases.insert(expected.databases.begin() + index, db);
    expected.freeBytes -= space;
    expected.storeCreated = fixedPalmTime;
  }

  void StepRemove(HeapModel& expected) {
    const auto count = static_cast<std::uint32_t>(expected.databases.size());
    // Now and then a position the directory does not have.
    const std::uint32_t p = Chance(20) ? (Chance(2) ? 0 : count + 1) : 1 + Pick(count);
    Pick(count);  // once the highlighted row; still drawn so that a seed replays as before
    const Answer answer = std::array{Answer::Yes, Answer::No, Answer::Cancel}[Pick(3)];
    trace_ = "remove position " + std::to_string(p) + " of " + std::to_string(count);
    SCOPED_TRACE(trace_);

    std::optional<std::string> refusal;
    std::optional<std::string> question;
    // The databases the result should name, by their positions before the removal.
    std::vector<std::uint32_t> removed;
    HeapModel after = expected;
    // Takes database `q` (from 1) out of a model: its space, on a NOR also what the
    // directory's chunk no longer needs, becomes free.
    const auto takeOut = [this](HeapModel& model, std::uint32_t q) {
      const DatabaseModel& db = model.databases[q - 1];
      model.freeBytes += Nor() ? NorSizeOf(db) : SizeOf(db);
      model.databases.erase(model.databases.begin() + (q - 1));
      const std::uint32_t shrink =
          DirectoryGrowth(static_cast<std::uint32_t>(model.databases.size()));
      model.directoryChunkSize -= shrink;
      if (Nor()) model.freeBytes += shrink;
    };
    if (p >= 1 && p <= count) {
      const DatabaseModel db = expected.databases[p - 1];
      if (db.typeCreator.substr(4) == "psys" || count == 1) {
        refusal = "You can't delete this system resource!";
      } else {
        removed.push_back(p);
        takeOut(after, p);
        after.storeCreated = fixedPalmTime;
        // Its overlays: type ovly, the same creator, its name with "_" and a locale.
        // Overlays that would be all the store has left stay, unasked.
        std::vector<std::uint32_t> overlays;  // positions once the database has gone
        const std::string key = "ovly" + db.typeCreator.substr(4);
        for (std::uint32_t q = 1; q <= after.databases.size(); ++q) {
          const DatabaseModel& other = after.databases[q - 1];
          const std::string& n = other.name;
          // ASCII letters only: std::islower of a name byte above 0x7F, a negative char,
          // would be undefined.
          const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
          const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
          const std::size_t at = db.name.size();
          const bool localized = n.size() == at + 5 && n.starts_with(db.name) && n[at] == '_' &&
                                 lower(n[at + 1]) && lower(n[at + 2]) && upper(n[at + 3]) &&
                                 upper(n[at + 4]);
          if (db.typeCreator.substr(0, 4) != "ovly" && other.typeCreator == key && localized) {
            overlays.push_back(q);
          }
        }
        if (!overlays.empty() && after.databases.size() > overlays.size()) {
          std::string names;
          for (std::size_t i = 0; i < overlays.size(); ++i) {
            if (i > 0) names += i + 1 == overlays.size() ? " and " : ", ";
            names += after.databases[overlays[i] - 1].name;
          }
          question = "Remove also " + names + "?";
          if (answer == Answer::Cancel) {  // asked before anything changed: nothing goes
            removed.clear();
            after = expected;
          }
          if (answer == Answer::Yes) {
            for (const std::uint32_t q : overlays) removed.push_back(q >= p ? q + 1 : q);
            for (auto q = overlays.rbegin(); q != overlays.rend(); ++q) takeOut(after, *q);
          }
        }
      }
    }

    const bool modifiedBefore = rom.modified;
    const Bytes imageBefore = after == expected ? ImageBytes() : Bytes{};
    dialogs.messages.clear();
    dialogs.questions.clear();
    dialogs.answers = {answer};
    const RemovalResult result = RemovalRule(rom, static_cast<std::uint16_t>(p));
    dialogs.answers.clear();

    EXPECT_EQ(dialogs.messages,
              refusal ? std::vector<std::string>{*refusal} : std::vector<std::string>{});
    EXPECT_EQ(dialogs.questions,
              question ? std::vector<std::string>{*question} : std::vector<std::string>{});
    std::vector<std::uint32_t> positions;
    for (const RemovedDatabase& db : result.removed) positions.push_back(db.position);
    EXPECT_EQ(positions, removed);
    EXPECT_EQ(result.outcome, refusal                                ? RemovalOutcome::Refused
                              : question && answer == Answer::Cancel ? RemovalOutcome::Cancelled
                              : removed.empty()                      ? RemovalOutcome::NotListed
                                                                     : RemovalOutcome::Removed);
    if (after == expected) {
      EXPECT_TRUE(ImageBytes() == imageBefore) << "a refused removal changed the image";
      EXPECT_EQ(rom.modified, modifiedBefore);
    } else {
      EXPECT_TRUE(rom.modified);
    }
    expected = after;
  }

  // Extracts a database, removes it (its overlays stay) and imports the file: the same
  // database comes back, at the place the import gives it. (Not a NOR's system databases:
  // the boot code that the NOR's headers designate lies in them.)
  void StepExtractRemoveAndImport(HeapModel& expected) {
    const auto count = static_cast<std::uint32_t>(expected.databases.size());
    if (count == 0) return;
    const std::uint32_t p = 1 + Pick(count);
    const DatabaseModel db = expected.databases[p - 1];
    if (Nor() && db.typeCreator.substr(4) == "psys") return;
    trace_ = "extract, remove and import position " + std::to_string(p) + " of " +
             std::to_string(count) + ", " + db.name;
    SCOPED_TRACE(trace_);
    const std::string path = (folder.Path() / "extracted.pdb").string();
    ASSERT_EQ(ExtractDatabase(image, p, path, true), ExtractOutcome::Written);
    dialogs.answers = {Answer::No};
    ASSERT_NE(RemoveWithoutTheRule(rom, p), 0u);
    dialogs.answers.clear();
    dialogs.messages.clear();
    const ImportResult imported = ImportDatabase(rom, path);
    ASSERT_EQ(imported.outcome, ImportOutcome::Imported)
        << ::testing::PrintToString(dialogs.messages);
    expected.databases.erase(expected.databases.begin() + (p - 1));
    const std::uint32_t index = InsertionIndex(expected, db, Nor());
    EXPECT_EQ(imported.position, index + 1);
    expected.databases.insert(expected.databases.begin() + index, db);
    expected.storeCreated = fixedPalmTime;
  }

  // Saves the image and opens the file again as a new session would: the property every
  // accepted image keeps, and the model the edits predicted.
  void SaveAndReopen(const HeapModel& expected) {
    trace_ = "save and reopen";
    SCOPED_TRACE(trace_);
    ASSERT_EQ(SavesAndReopensAsTheSameStore(rom, folder.Path() / "Corvale.ROM"), "");
    ASSERT_EQ(&image.Format(), &Layout());
    Bytes saved = ReadFile(folder.Path() / "Corvale.ROM");
    if (IsByteSwapped(Layout())) {  // judged turned back; reopening checked its checksum
      saved = SwapByteOrder(saved, Layout().byteOrder);
      FixChecksum(saved);
    }
    EXPECT_FILE_HEAP_OK(saved);
    EXPECT_FALSE(rom.modified);
    HeapModel stamped = expected;
    stamped.storeCreated = fixedPalmTime;  // saving stamps the store date, edited or not
    EXPECT_SAME_HEAP(stamped, DecodeOpenImage(image));
  }

  std::mt19937_64 random_;
  std::string trace_;
};

TEST_P(Property, RandomEditsKeepTheHeapAndTheModel) {
  format = &Layout();
  const std::uint64_t seed = EnvironmentNumber("CORVALE_PROPERTY_SEED", 20240506);
  std::uint64_t runs = EnvironmentNumber("CORVALE_PROPERTY_RUNS", 50);
  // In the byte-swapped test layout the same choices, a fifth of the sequences: each
  // check there turns the whole image back first.
  if (IsByteSwapped(Layout())) runs = (runs + 4) / 5;
  // Each variant gets its own stream of choices from the one seed.
  std::uint64_t variantSeed = seed;
  for (const char* c = Variant().name; *c != '\0'; ++c)
    variantSeed = variantSeed * 131 + static_cast<unsigned char>(*c);
  random_.seed(variantSeed);
  SCOPED_TRACE("CORVALE_PROPERTY_SEED=" + std::to_string(seed) + ", variant " + Variant().name +
               ", " + Layout().name);

  const std::string original = (folder.Path() / "original.rom").string();
  Bytes file = Nor() ? NorTwinFile(Variant().name) : BuildRomFile(Variant().plan);
  ASSERT_FALSE(file.empty());
  if (IsByteSwapped(Layout())) file = ToLayout(file, byteSwappedTestFormat);
  WriteFile(original, file);
  const OpenReport opening = OpenRom(rom, original, testFormats);
  ASSERT_EQ(opening.refusedBy, OpenCheck::Accepted) << opening.detail;
  ASSERT_EQ(&image.Format(), &Layout());
  ASSERT_OPEN_HEAP_OK(image);
  HeapModel expected = DecodeOpenImage(image);

  for (std::uint64_t run = 0; run < runs; ++run) {
    SCOPED_TRACE("sequence " + std::to_string(run));
    const std::uint32_t steps = 1 + Pick(6);
    for (std::uint32_t step = 0; step < steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (Chance(5)) {
        StepExtractRemoveAndImport(expected);
      } else if (Chance(2)) {
        StepImport(expected);
      } else {
        StepRemove(expected);
      }
      ASSERT_OPEN_HEAP_OK(image) << trace_;
      EXPECT_SAME_HEAP(expected, DecodeOpenImage(image));
      if (HasFailure()) return;
    }
    SaveAndReopen(expected);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Property, Property, ::testing::ValuesIn(EveryLayout()),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) +
                                  (IsByteSwapped(*std::get<1>(row.param)) ? "_ByteSwapped" : "");
                         });

}  // namespace
}  // namespace corvale::testing
