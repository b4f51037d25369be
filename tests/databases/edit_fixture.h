// What the import and removal tests share: a scripted person, a fixed clock,
// ROM images from the builder in each of the three placements and in either layout, the
// same store on a Palm OS 5 NOR twin, and expected models.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "lifecycle/open_rom.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/rom_format.h"
#include "rom/store_date.h"
#include "support/byte_swap.h"
#include "support/database_file_builder.h"
#include "support/fresh_session.h"
#include "support/heap_checker.h"
#include "support/os5_heap_checker.h"
#include "support/os5_rom_builder.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"
#include "support/store_variants.h"

namespace corvale::testing {

class EditTest : public FreshSessionTest {
 protected:
  // Loads a built ROM in open form, as editing finds it, in the layout `format` names; on
  // a NOR twin (NorTwinOf), opened as the front ends open it.
  void Load(const RomPlan& plan) {
    const Bytes file = BuildRomFile(plan);
    ASSERT_FALSE(file.empty());
    if (Nor()) {
      LoadNor(NorTwinOf(plan), std::string(file.begin(), file.end()));
      return;
    }
    image.SetFormat(palmOs4Format);
    ASSERT_TRUE(LoadOpenForm(image, file));
    if (format->byteOrder != ByteOrder::BigEndian) {
      const Bytes swapped = SwapByteOrder(ImageBytes(), ByteOrder::BigEndian);
      image.SetFormat(*format);
      std::copy(swapped.begin(), swapped.end(), image.Writable(swapped.size()).begin());
    }
    ASSERT_OPEN_HEAP_OK(image);
  }

  // Opens a NOR twin from its file as the front ends do, each twin built and written once
  // per test program (an 8 MiB image), found again by `key`, which names the plan.
  void LoadNor(const Os5RomPlan& plan, const std::string& key) {
    struct Written {
      Bytes file;
      std::string path;
    };
    static const ScratchFolder twins;
    static std::map<std::string, Written> written;
    auto it = written.find(key);
    if (it == written.end()) {
      Written twin{BuildOs5Rom(plan).file, ""};
      ASSERT_FALSE(twin.file.empty());
      twin.path = twins.File("twin" + std::to_string(written.size()) + ".rom").string();
      WriteFile(twin.path, twin.file);
      it = written.emplace(key, std::move(twin)).first;
    }
    norOriginal = &it->second.file;
    const OpenReport report = OpenRom(rom, it->second.path);
    ASSERT_EQ(report.refusedBy, OpenCheck::Accepted) << report.detail;
    ASSERT_TRUE(image.IsNor());
    ASSERT_OPEN_HEAP_OK(image);
  }

  Bytes ImageBytes() const {
    const auto bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
  }

  bool Nor() const { return format == &palmOs5Format; }

  // The free space an import of `file` takes from the store as it is now: in a Palm OS 3/4
  // heap its chunks and 4 bytes of directory (SpaceNeeded; `trg` for a TRG ROM), on a NOR
  // its chunks, each rounded up to 8 bytes, and the directory's growth.
  std::uint32_t Space(const DatabaseFile& file, bool trg) const;
  // How much the directory's chunk grows from `count` databases to one more, and from
  // `fewer` databases to `more`.
  std::uint32_t DirectoryGrowth(std::uint32_t count) const;
  std::uint32_t DirectoryGrowth(std::uint32_t fewer, std::uint32_t more) const {
    std::uint32_t growth = 0;
    for (std::uint32_t count = fewer; count < more; ++count) growth += DirectoryGrowth(count);
    return growth;
  }
  // The model the heap checker should read for a database imported from `file`.
  DatabaseModel Imported(const DatabaseFile& file, bool trg) const;

  // Nothing outside a NOR's heap changed but the header fields an edit keeps right.
  void ExpectNorFixedBytesKept() const {
    if (norOriginal != nullptr) {
      EXPECT_EQ(Os5FixedBytesChanged(*norOriginal, ImageBytes()), std::vector<std::string>{});
    }
  }

  ScriptedDialogs dialogs;
  ScratchFolder folder;
  // The layout Load gives the image: the Palm OS 3/4 one unless a test of both sets it;
  // palmOs5Format loads the NOR twin of the plan.
  const RomFormat* format = &palmOs4Format;
  // The NOR twin as built, once one is loaded.
  const Bytes* norOriginal = nullptr;
};

// An edit test run for each placement in each layout of testFormats.
class PlacementAndFormat
    : public EditTest,
      public ::testing::WithParamInterface<std::tuple<Placement, const RomFormat*>> {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    format = std::get<1>(GetParam());
  }
  Placement Which() const { return std::get<0>(GetParam()); }
};

// The parameters of a PlacementAndFormat suite, and their names.
inline auto EveryPlacementAndFormat() {
  return ::testing::Combine(
      ::testing::Values(Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove),
      ::testing::ValuesIn(testFormats));
}
// The same, and the NOR twin of the store (its placement is that of StorePlan's plan that
// NorTwinOf lays out: the directory above the free chunk).
inline auto EveryPlacementFormatAndNor() {
  std::vector<std::tuple<Placement, const RomFormat*>> rows;
  for (const Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    for (const RomFormat* layout : testFormats) rows.emplace_back(placement, layout);
  }
  rows.emplace_back(Placement::DirectoryAbove, &palmOs5Format);
  return ::testing::ValuesIn(rows);
}
inline std::string PlacementAndFormatName(
    const ::testing::TestParamInfo<std::tuple<Placement, const RomFormat*>>& row) {
  if (std::get<1>(row.param) == &palmOs5Format) return "Nor";
  const bool swapped = std::get<1>(row.param)->byteOrder != ByteOrder::BigEndian;
  return std::string(PlacementName(std::get<0>(row.param))) + (swapped ? "_ByteSwapped" : "");
}

// The model the heap checker should read for a database imported from `file`.
inline DatabaseModel ImportedModel(const DatabaseFile& file, bool trg) {
  const Bytes bytes = file.Build();
  DatabaseModel db;
  db.present = true;
  db.header.assign(bytes.begin(), bytes.begin() + 76);
  std::fill(db.header.begin() + 52, db.header.begin() + 60, std::uint8_t{0});
  db.appInfo = {!file.appInfo.empty(), file.appInfo};
  db.sortInfo = {!file.sortInfo.empty(), file.sortInfo};
  for (std::uint32_t i = 0; i < 32 && bytes[i] != 0; ++i)
    db.name.push_back(static_cast<char>(bytes[i]));
  db.typeCreator.assign(reinterpret_cast<const char*>(bytes.data() + 60), 8);
  db.resource = file.resource;
  for (std::uint32_t i = 0; i < file.records.size(); ++i) {
    const Bytes entry = file.EntryCarried(i);
    RecordModel record;
    record.entry = file.resource ? Bytes(entry.begin(), entry.begin() + 6)
                                 : Bytes(entry.begin() + 4, entry.end());
    record.hasChunk = !file.records[i].empty();
    record.data = file.records[i];
    db.records.push_back(record);
  }
  if (!trg) db.gap = file.gap ? Bytes{file.gapBytes[0], file.gapBytes[1]} : Bytes{0, 0};
  return db;
}

// Header chunk, AppInfo, SortInfo and record chunks and the directory entry; empty
// records take no chunk.
inline std::uint32_t SpaceNeeded(const DatabaseFile& file, bool trg) {
  std::uint32_t space = 8 + 78 +
                        file.EntrySize() * static_cast<std::uint32_t>(file.records.size()) +
                        (trg ? 0 : 2) + 4;
  const auto chunk = [](const Bytes& data) {
    return data.empty() ? 0 : 8 + static_cast<std::uint32_t>(data.size() + data.size() % 2);
  };
  space += chunk(file.appInfo) + chunk(file.sortInfo);
  for (const Bytes& record : file.records) space += chunk(record);
  return space;
}

// A NOR chunk for `length` bytes of data: its header and the data rounded up to 8.
inline std::uint32_t NorChunk(std::size_t length) {
  return 8 + ((static_cast<std::uint32_t>(length) + 7) & ~7u);
}

// The chunks a NOR holds for a database imported from `file`: the header (0x50 bytes and
// an entry of 12 or 8 bytes each), the blocks, and the records that are not empty.
inline std::uint32_t NorChunkBytes(const DatabaseFile& file) {
  std::uint32_t space =
      NorChunk(0x50 + (file.resource ? 12u : 8u) * static_cast<std::uint32_t>(file.records.size()));
  for (const Bytes* block : {&file.appInfo, &file.sortInfo}) {
    if (!block->empty()) space += NorChunk(block->size());
  }
  for (const Bytes& record : file.records) {
    if (!record.empty()) space += NorChunk(record.size());
  }
  return space;
}

// The NOR directory requests 8 bytes and 4 per entry, in a chunk rounded up to 8: every
// other database it lists takes 8 bytes more.
inline std::uint32_t EditTest::DirectoryGrowth(std::uint32_t count) const {
  if (!Nor()) return 4;
  return NorChunk(8 + 4 * (count + 1)) - NorChunk(8 + 4 * count);
}

inline std::uint32_t EditTest::Space(const DatabaseFile& file, bool trg) const {
  if (!Nor()) return SpaceNeeded(file, trg);
  return NorChunkBytes(file) + DirectoryGrowth(DatabaseCount(image));
}

inline DatabaseModel EditTest::Imported(const DatabaseFile& file, bool trg) const {
  // A NOR keeps no record-list gap, as a TRG ROM keeps none.
  return ImportedModel(file, Nor() || trg);
}

}  // namespace corvale::testing
