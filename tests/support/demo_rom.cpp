/*
 * Describes a small demonstration ROM as a plan and writes plans out as ROM files. The local
 * helpers turn names, texts and pattern sizes into database plans, DemoRomPlan gathers these under
 * fixed card and store values and sorts them, and WriteRom has BuildRomFile make the bytes before
 * it touches the disk. WriteDemoRom joins the two steps.
 */
#include "support/demo_rom.h"

#include <algorithm>
#include <fstream>

namespace corvale::testing {
namespace {

// The resource flag and bit 0 of the attributes both mark a resource database, so they have to
// change together.
DatabasePlan Resources(std::string name, std::string type, std::string creator,
                       std::vector<RecordPlan> resources) {
  DatabasePlan db;
  db.name = std::move(name);
  db.resource = true;
  db.type = std::move(type);
  db.creator = std::move(creator);
  db.attributes = 0x0041;  // copy-protected, resource database
  db.records = std::move(resources);
  return db;
}

// Each text is stored with a closing zero byte, so "sound=quiet" takes 12 bytes. The record IDs
// start again at 0x0A0001 for each database and count up, three texts ending at 0x0A0003. The type
// is DATA unless the caller changes it afterwards.
DatabasePlan Records(std::string name, std::string creator, const std::vector<std::string>& texts) {
  DatabasePlan db;
  db.name = std::move(name);
  db.type = "DATA";
  db.creator = std::move(creator);
  db.attributes = 0x0008;  // backup
  std::uint32_t id = 0x0A0001;
  for (const std::string& text : texts) {
    Bytes data = TextBytes(text);
    data.push_back(0);
    db.records.push_back(Record(std::move(data), 0x40, id++));
  }
  return db;
}

// An application: code, its name and version resources, an icon.
DatabasePlan Application(const std::string& name, std::string creator, std::uint32_t codeSize,
                         std::uint8_t seed) {
  // The zero bytes are appended explicitly because a string made from a literal stops before its
  // terminator; "3.5" thus becomes 4 bytes. Both code resources use the same seed, and the last
  // resource takes the next one, cut to 8 bits.
  return Resources(
      name, "appl", std::move(creator),
      {Resource("code", 0, Pattern(24, seed)), Resource("code", 1, Pattern(codeSize, seed)),
       Resource("tAIN", 1000, TextBytes(name + std::string(1, '\0'))),
       Resource("tver", 1000, TextBytes(std::string("3.5") + '\0')),
       Resource("tAIB", 1000, Pattern(131, static_cast<std::uint8_t>(seed + 1)))});
}

}  // namespace

RomPlan DemoRomPlan() {
  RomPlan plan;
  plan.headerVersion = 3;
  plan.cardName = "Demo Card";
  plan.manufacturer = "Demo Devices";
  plan.storeName = "ROM Store";
  plan.cardCreated = 0xB5A3'1C00;
  plan.storeCreated = 0xB6C1'8E40;
  plan.databases = {
      Resources(
          "Boot", "boot", "psys",
          {Resource("boot", 10000, Pattern(6000, 3)), Resource("boot", 10001, Pattern(2400, 5))}),
      Resources("System", "rsrc", "psys",
                {Resource("tSTR", 10000, TextBytes(std::string("Palm OS") + '\0')),
                 Resource("tSTL", 10100, Pattern(900, 7)), Resource("Tbmp", 10200, Pattern(512, 9)),
                 Resource("NFNT", 9000, Pattern(3277, 11))}),
      Resources("Graffiti", "libr", "psys",
                {Resource("libr", 0, Pattern(4200, 13)), Resource("grft", 0, Pattern(1536, 15))}),
      Resources("Digitizer", "panl", "psys",
                {Resource("code", 1, Pattern(1800, 17)),
                 Resource("tAIN", 1000, TextBytes(std::string("Digitizer") + '\0'))}),
      Application("Launcher", "lnch", 5200, 19),
      Application("Preferences", "pref", 3900, 23),
      Application("Memo Pad", "memo", 7100, 29),
      Application("Address Book", "addr", 9800, 31),
      Resources("Address Book_enUS", "ovly", "addr",
                {Resource("tSTR", 1000, TextBytes(std::string("Address") + '\0')),
                 Resource("tFRM", 1000, Pattern(611, 37))}),
      Application("Date Book", "date", 11300, 41),
      Records("MemoDB", "memo",
              {"Welcome to the demo store", "Shopping: bread, milk, tea", "Call back on Tuesday"}),
      Records("AddressDB", "addr", {"Doe\tJane\t555-0100", "Roe\tRichard\t555-0199"}),
      Records("DatebookDB", "date", {"09:00 Stand-up", "12:30 Lunch"}),
      Records("Saved Preferences", "psys", {"locale=en_US", "sound=quiet"}),
  };
  // This relies on Saved Preferences being listed last and must come before the sort: as DATA it
  // would sort among the other DATA databases, and back() would then name System.
  plan.databases.back().type = "sprf";
  // The directory is kept sorted by type+creator string, as imports keep it.
  std::stable_sort(plan.databases.begin(), plan.databases.end(),
                   [](const DatabasePlan& a, const DatabasePlan& b) {
                     // With four-character types the joined string compares type first, then
                     // creator. Capitals sort before small letters, so DATA + memo comes ahead of
                     // appl + addr.
                     return a.type + a.creator < b.type + b.creator;
                   });
  return plan;
}

bool WriteDemoRom(const std::filesystem::path& path) { return WriteRom(DemoRomPlan(), path); }

bool WriteRom(const RomPlan& plan, const std::filesystem::path& path) {
  const Bytes file = BuildRomFile(plan);
  // An empty result returns before the stream opens, because opening with trunc would already have
  // emptied an existing file at that path.
  if (file.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Closing flushes the buffered bytes, so the stream state must be read after it to catch a late
  // write failure. A failed open also ends in false, since the stream stays in its failed state.
  // After a failed write a partial file may remain.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace corvale::testing
