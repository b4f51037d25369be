// What the import and removal tests share: a scripted person, a fixed clock,
// ROM images from the builder in each of the three placements and in either layout, and
// expected models.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "rom/image.h"
#include "rom/rom_format.h"
#include "rom/store_date.h"
#include "support/byte_swap.h"
#include "support/database_file_builder.h"
#include "support/fresh_session.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"
#include "support/store_variants.h"

namespace corvale::testing {

class EditTest : public FreshSessionTest {
 protected:
  // Loads a built ROM in open form, as editing finds it, in the layout `format` names.
  void Load(const RomPlan& plan) {
    const Bytes file = BuildRomFile(plan);
    ASSERT_FALSE(file.empty());
    image.SetFormat(palmOs4Format);
    ASSERT_TRUE(LoadOpenForm(image, file));
    if (format->byteOrder != ByteOrder::BigEndian) {
      const Bytes swapped = SwapByteOrder(ImageBytes(), ByteOrder::BigEndian);
      image.SetFormat(*format);
      std::copy(swapped.begin(), swapped.end(), image.Writable(swapped.size()).begin());
    }
    ASSERT_OPEN_HEAP_OK(image);
  }

  Bytes ImageBytes() const {
    const auto bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
  }

  ScriptedDialogs dialogs;
  ScratchFolder folder;
  // The layout Load gives the image: the Palm OS 3/4 one unless a test of both sets it.
  const RomFormat* format = &palmOs4Format;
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
inline std::string PlacementAndFormatName(
    const ::testing::TestParamInfo<std::tuple<Placement, const RomFormat*>>& row) {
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

}  // namespace corvale::testing
