// What the import and removal tests share: a scripted person and list, a fixed clock,
// ROM images from the builder in each of the three placements, and expected models.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "databases/list_view.h"
#include "lifecycle/session.h"
#include "rom/image.h"
#include "rom/store_date.h"
#include "support/database_file_builder.h"
#include "support/fresh_session.h"
#include "support/heap_checker.h"
#include "support/rom_builder.h"
#include "support/scripted_dialogs.h"

namespace corvale::testing {

// The main window's list as removal sees it: counts refreshes, keeps a current row, and
// notes the row at every refresh.
class ScriptedListView final : public DatabaseListView {
 public:
  ScriptedListView() { SetListView(this); }
  ~ScriptedListView() override { SetListView(nullptr); }
  ScriptedListView(const ScriptedListView&) = delete;
  ScriptedListView& operator=(const ScriptedListView&) = delete;

  void RefreshList() override { ++refreshes; }
  int CurrentRow() const override { return row; }
  void SetCurrentRow(int value) override {
    row = value;
    rowsSet.push_back(value);
  }

  int refreshes = 0;
  int row = 1;
  std::vector<int> rowsSet;
};


// The three ways an import or removal can meet the heap.
enum class Placement { Trg, DirectoryBelow, DirectoryAbove };

inline const char* PlacementName(Placement placement) {
  switch (placement) {
    case Placement::Trg: return "Trg";
    case Placement::DirectoryBelow: return "DirectoryBelow";
    case Placement::DirectoryAbove: return "DirectoryAbove";
  }
  return "?";
}

inline DatabaseSpec Db(std::string name, std::string type, std::string creator, Side side,
                       bool resource, std::vector<std::uint32_t> lengths) {
  DatabaseSpec db;
  db.name = std::move(name);
  db.type = std::move(type);
  db.creator = std::move(creator);
  db.side = side;
  db.resource = resource;
  db.gap[0] = 0x12;
  db.gap[1] = 0x34;
  std::uint8_t seed = 1;
  for (std::uint32_t length : lengths) {
    db.records.push_back(resource ? Resource("tRes", static_cast<std::uint16_t>(seed), Pattern(length, seed))
                                  : Record(Pattern(length, seed), 0x40, seed));
    ++seed;
  }
  return db;
}

// A small store, sorted by type+creator, with databases on both sides of the free chunk:
// an application with an overlay, a database without records, a system database.
inline RomSpec StoreSpec(Placement placement) {
  RomSpec plan;
  plan.trg = placement == Placement::Trg;
  plan.directoryAbove = placement != Placement::DirectoryBelow;
  plan.romSize = 262144;
  plan.databases = {
      Db("Alpha", "DATA", "aaaa", Side::Below, false, {3, 10, 1}),
      Db("Empty", "DATA", "eeee", Side::Above, false, {}),
      Db("Beta", "appl", "bbbb", Side::Below, true, {40, 7}),
      Db("Gamma", "appl", "gggg", Side::Above, true, {5, 6, 900}),
      Db("Gamma Overlay", "ovly", "gggg", Side::Below, true, {33}),
      Db("Boot", "rsrc", "psys", Side::Above, true, {12, 13}),
  };
  return plan;
}

class EditTest : public FreshSessionTest {
 protected:
  // Loads a built ROM in open form, as editing finds it.
  void Load(const RomSpec& plan) {
    const Bytes file = BuildRomFile(plan);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(LoadOpenForm(file));
    ASSERT_OPEN_HEAP_OK();
  }

  static Bytes ImageBytes() {
    const auto image = RomImage();
    return Bytes(image.begin(), image.end());
  }

  ScriptedDialogs dialogs;
  ScriptedListView view;
  ScratchFolder folder;
};

// The model the heap checker should read for a database imported from `file`.
inline DatabaseModel ImportedModel(const DatabaseFile& file, bool trg) {
  const Bytes bytes = file.Build();
  DatabaseModel db;
  db.present = true;
  db.header.assign(bytes.begin(), bytes.begin() + 76);
  for (std::uint32_t i = 0; i < 32 && bytes[i] != 0; ++i) db.name.push_back(static_cast<char>(bytes[i]));
  db.typeCreator.assign(reinterpret_cast<const char*>(bytes.data() + 60), 8);
  db.resource = file.resource;
  for (std::uint32_t i = 0; i < file.records.size(); ++i) {
    const Bytes entry = file.EntryCarried(i);
    RecordModel record;
    record.entry = file.resource ? Bytes(entry.begin(), entry.begin() + 6)
                                 : Bytes(entry.begin() + 4, entry.end());
    record.hasChunk = true;
    record.data = file.records[i];
    db.records.push_back(record);
  }
  if (!trg) db.gap = file.gap ? Bytes{file.gapBytes[0], file.gapBytes[1]} : Bytes{0, 0};
  return db;
}

// Header chunk, record chunks and the directory entry.
inline std::uint32_t SpaceNeeded(const DatabaseFile& file, bool trg) {
  std::uint32_t space = 8 + 78 + file.EntrySize() * static_cast<std::uint32_t>(file.records.size()) +
                        (trg ? 0 : 2) + 4;
  for (const Bytes& record : file.records) {
    space += 8 + static_cast<std::uint32_t>(record.size() + record.size() % 2);
  }
  return space;
}


}  // namespace corvale::testing
