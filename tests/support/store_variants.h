// Small stores for edits: the same databases laid out in each of the three ways an
// import or removal can meet the heap, and the variants that random edits start from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/os5_rom_builder.h"
#include "support/rom_builder.h"

namespace corvale::testing {

// The three ways an import or removal can meet the heap.
enum class Placement { Trg, DirectoryBelow, DirectoryAbove };

inline const char* PlacementName(Placement placement) {
  switch (placement) {
    case Placement::Trg:
      return "Trg";
    case Placement::DirectoryBelow:
      return "DirectoryBelow";
    case Placement::DirectoryAbove:
      return "DirectoryAbove";
  }
  return "?";
}

inline DatabasePlan Db(std::string name, std::string type, std::string creator, Side side,
                       bool resource, const std::vector<std::uint32_t>& lengths) {
  DatabasePlan db;
  db.name = std::move(name);
  db.type = std::move(type);
  db.creator = std::move(creator);
  db.side = side;
  db.resource = resource;
  db.gap[0] = 0x12;
  db.gap[1] = 0x34;
  std::uint8_t seed = 1;
  for (std::uint32_t length : lengths) {
    db.records.push_back(
        resource ? Resource("tRes", static_cast<std::uint16_t>(seed), Pattern(length, seed))
                 : Record(Pattern(length, seed), 0x40, seed));
    ++seed;
  }
  return db;
}

// A small store, sorted by type+creator, with databases on both sides of the free chunk:
// an application with an overlay, a database without records, a system database, and
// AppInfo and SortInfo blocks on both sides.
inline RomPlan StorePlan(Placement placement) {
  RomPlan plan;
  plan.trg = placement == Placement::Trg;
  plan.directoryAbove = placement != Placement::DirectoryBelow;
  plan.romSize = 262144;
  plan.databases = {
      Db("Alpha", "DATA", "aaaa", Side::Below, false, {3, 10, 1}),
      Db("Empty", "DATA", "eeee", Side::Above, false, {}),
      Db("Beta", "appl", "bbbb", Side::Below, true, {40, 7}),
      Db("Gamma", "appl", "gggg", Side::Above, true, {5, 6, 900}),
      Db("Gamma_enUS", "ovly", "gggg", Side::Below, true, {33}),
      Db("Boot", "rsrc", "psys", Side::Above, true, {12, 13}),
  };
  // AppInfo and SortInfo chunks beside their header, and across the free chunk from it,
  // so that every edit moves some of them and leaves others.
  plan.databases[0].appInfo = Pattern(25, 90);  // below, with its header
  plan.databases[0].sortInfo = Pattern(6, 91);
  plan.databases[0].sortInfoSide = Side::Above;
  plan.databases[1].appInfo = Pattern(40, 92);  // a database without records
  plan.databases[1].appInfoSide = Side::Below;
  plan.databases[3].appInfo = Pattern(17, 93);  // above, with its header
  plan.databases[3].sortInfo = Pattern(4, 94);
  return plan;
}

// A starting image for random edits, with a name for failure messages: each placement
// in header versions 3, 4 and 5, a store with a leading block and a longer free chain at
// the highest ROM base, a TRG store with a long free chain at a ROM base of 0, the demo
// ROM, and a version-5 store in the m515's 4 MB layout.
struct StoreVariant {
  const char* name = "";
  RomPlan plan;
};
std::vector<StoreVariant> StoreVariants();

// The databases of a Palm OS 3/4 plan on a Palm OS 5 NOR twin, in the same directory
// order: its system database of creator psys (the one named "Boot" where there are
// several) also holds what the NOR's headers designate (the 'Boot' database's boot code
// and bitmaps, the DAL's amdd, amdi and boot 19000 resources) and lies first in the heap;
// the databases below the plan's free chunk follow, then those above. The heap's free
// space lies in three places: a slack chunk of zeros after the heap's first chunk (opening
// makes it a free chunk), the rest as a free chunk where the plan's free chunk is, and 64
// bytes after the first database above it, so that the databases above lie just under the
// directory and its growth moves them. A plan without a psys database gets the NOR's
// boot database of its own, which then sorts into the directory.
Os5RomPlan NorTwinOf(const RomPlan& plan);

// The NOR twins that random edits start from: StorePlan's store, the twin of the real
// image's store (Os5TwinPlan), that store with free chunks and slack of both fill bytes in
// several places, and that store with little room in three free chunks.
struct Os5StoreVariant {
  const char* name = "";
  Os5RomPlan plan;
};
std::vector<Os5StoreVariant> Os5StoreVariants();

}  // namespace corvale::testing
