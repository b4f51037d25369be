// Shared setting for the lifecycle tests: a fresh session, a scripted person, a scratch
// folder, and a fixed clock whose Palm time the built ROMs carry as their store date, so
// that a ROM saved without edits comes out byte for byte as it went in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "lifecycle/open_rom.h"
#include "rom/layout.h"
#include "rom/rom_format.h"
#include "rom/store_date.h"
#include "support/fresh_session.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"

namespace corvale::testing {

// Names a parameterised test by its row's label.
struct RowLabel {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.label;
  }
};

// A store with databases on both sides of the free chunk, record and resource kinds, so
// that every move at opening and saving has addresses to correct.
inline RomPlan StoreWithSystemDatabases() {
  RomPlan plan;
  plan.storeCreated = fixedPalmTime;
  plan.romSize = 1048576;  // 32 * 32768
  plan.freeBytes = 1000;   // less than one compaction step: saving gives back the growth
  DatabasePlan memos;
  memos.name = "MemoLite";
  memos.creator = "memo";
  memos.records = {Record(Pattern(40, 3)), Record(Pattern(17, 9), 0x40, 0x123456)};
  memos.side = Side::Below;
  DatabasePlan app;
  app.name = "Blocks";
  app.resource = true;
  app.type = "appl";
  app.creator = "BBlk";
  app.records = {Resource("code", 1, Pattern(301, 5)), Resource("tAIN", 1000, TextBytes("Blocks"))};
  app.side = Side::Above;
  plan.databases = {app, memos};
  return plan;
}

class LifecycleTest : public FreshSessionTest {
 protected:
  // Writes the bytes as a file in the scratch folder and gives its full path.
  std::string Place(const Bytes& file, const std::string& name = "test.rom") {
    const auto path = folder.File(name);
    WriteFile(path, file);
    return path.string();
  }
  // Opens the file into the test's ROM; `opening` keeps the report.
  bool Open(const std::string& path) {
    opening = OpenRom(rom, path, formats);
    return opening.refusedBy == OpenCheck::Accepted;
  }
  std::string Output() const { return folder.File("Corvale.ROM").string(); }
  // Every name in the scratch folder, to see that no temporary file was left.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScriptedDialogs dialogs;
  ScratchFolder folder;
  OpenReport opening;
  // The formats Open tells by the card signature: those of the program unless a test of
  // the byte-swapped test layout sets testFormats.
  std::span<const RomFormat* const> formats = romFormats;
};

// The model of a file opened and grown: the same as in the file but for the sizes that
// the growth changes.
inline HeapModel GrownModel(const Bytes& file, std::uint32_t romSizeValue) {
  HeapModel model = DecodeFile(file);
  const std::uint32_t growth = romSizeValue - model.romSize;
  model.romSize += growth;
  model.heapSize += growth;
  model.freeBytes += growth;
  // A header address may designate the heap header itself (a TRG ROM's heapListAddress
  // does), whose heapSize has grown too.
  for (AddressModel& address : model.headerAddresses) {
    if (address.inChunk || address.zero) continue;
    for (std::uint32_t i = 0; i < address.first16.size(); ++i) {
      const std::uint32_t at = address.offset + i;
      if (at >= layout4.heapSize && at < layout4.heapSize + 4) {
        const std::uint32_t shift = 8 * (layout4.heapSize + 3 - at);
        address.first16[i] = static_cast<std::uint8_t>(model.heapSize >> shift);
      }
    }
  }
  return model;
}

}  // namespace corvale::testing
