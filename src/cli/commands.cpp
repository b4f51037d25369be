#include "cli/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>
#include <string_view>
#include <system_error>

#include "cli/rom_text.h"
#include "databases/attributes.h"
#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/session.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_time.h"
#include "rom/rom_kind.h"

namespace corvale::cli {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "corvale-cli: %s\n", text.c_str());
}

// The line that follows the system's message after a refusal, naming what was refused
// and what the check saw: a ROM's by the opening, a database file's by the reader or the
// import, a database's by the removal rule. The window shows the message alone.
void PrintDetail(const std::string& detail) {
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
}

// Opens the ROM as the window's start-up does. A refusal shows the system's message and
// then the one line that names the check that failed and the values it saw.
bool OpenNamedRom(const std::string& rom) {
  if (!IsExistingFile(rom)) {
    std::error_code error;
    PrintError(std::filesystem::is_directory(rom, error) ? rom + " is a folder, not a ROM file"
                                                         : "no ROM file at " + rom);
    return false;
  }
  SetRomPath(FullPath(rom));
  if (OpenRom()) return true;
  std::fprintf(stderr, "%s\n", OpenDiagnosis().c_str());
  PrintDetail(LastOpenReport().detail);
  return false;
}

// True when the two paths name the same file, through links and "..", whether or not
// it exists yet.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  const auto canonicalA = std::filesystem::weakly_canonical(a, error);
  if (error) return a == b;
  const auto canonicalB = std::filesystem::weakly_canonical(b, error);
  if (error) return a == b;
  return canonicalA == canonicalB;
}

int NothingWritten() {
  PrintError("nothing was written");
  return exitRefused;
}

// Where the edited image goes. `exitCode` is set when the command must stop: the opened
// ROM named as the output without --in-place, or an existing output without --force.
// (--in-place with -o naming another file is a usage error, found by OutputUsage before
// the ROM is opened.)
struct Output {
  std::string path;
  std::optional<int> exitCode;
};

std::string OutputPathFor(const std::string& rom, const SaveOptions& save) {
  const std::string romPath = FullPath(rom);
  if (!save.output.empty()) return FullPath(save.output);
  return save.inPlace ? romPath : FolderOf(romPath) + outputFileName;
}

std::optional<int> OutputUsage(const std::string& rom, const SaveOptions& save) {
  const std::string path = OutputPathFor(rom, save);
  if (!save.inPlace || SameFile(path, FullPath(rom))) return std::nullopt;
  PrintError("--in-place writes over the opened ROM, but -o names " + path);
  return exitUsage;
}

Output OutputFor(const std::string& rom, const SaveOptions& save) {
  const std::string path = OutputPathFor(rom, save);
  const bool isRom = SameFile(path, FullPath(rom));
  if (isRom && !save.inPlace) {
    PrintError(path + " is the opened ROM; use --in-place to write over it");
    return {path, NothingWritten()};
  }
  if (!isRom && IsExistingFile(path) && !save.force) {
    PrintError(path + " exists; use --force to replace it");
    return {path, NothingWritten()};
  }
  return {path, std::nullopt};
}

// What one step did: "imported "Memo" at #2, 1234 bytes".
std::string StepLine(const char* verb, const std::string& name, std::uint32_t position,
                     std::uint32_t size, const std::string& note = {}) {
  return std::string(verb) + " \"" + TerminalText(name) + "\" at #" + std::to_string(position) +
         ", " + std::to_string(size) + " bytes" + note;
}

// The end of a batch that ran to its end: the image is saved (unless this is a dry run),
// and then what each step did is printed.
int Finish(const std::string& path, const SaveOptions& save,
           const std::vector<std::string>& lines) {
  if (!save.dryRun && !SaveRom(path)) return NothingWritten();
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (save.dryRun) {
    std::printf("nothing was written (--dry-run)\n");
  } else {
    std::printf("wrote %s\n", path.c_str());
  }
  return exitDone;
}

// Pads terminal text with spaces to `width` characters.
std::string Padded(std::string text, std::size_t width) {
  const std::size_t used = TerminalWidth(text);
  if (used < width) text.append(width - used, ' ');
  return text;
}

bool ParsePosition(std::string_view digits, std::uint64_t& value) {
  if (digits.empty() || digits.size() > 10) return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

int RunVerify(TerminalDialogs& /*dialogs*/, const std::string& rom) {
  if (!OpenNamedRom(rom)) return exitRefused;
  const OpenReport& report = LastOpenReport();
  const std::string name = FileNameOf(RomPath());
  if (report.trgRepaired) {
    std::printf(
        "%s: accepted after a repair: the checksum matches once the TRG header is rebuilt"
        " (the file itself is unchanged; an edit would write the repaired image)\n",
        name.c_str());
  } else {
    std::printf("%s: accepted\n", name.c_str());
  }
  std::printf("header version %u, ROM size %u bytes, file length %llu bytes\n",
              Read16(headerVersion), report.romSizeAsOpened,
              static_cast<unsigned long long>(report.fileLength));
  if (report.leadingBlockDropped) {
    std::printf("a leading block of %u bytes was dropped\n", report.leadingBlockLength);
  }
  if (const CardBuild build = ReadCardBuild(); build.present) {
    std::printf("company ID %s, hardware ID %s, ROM build %s\n",
                TerminalText(build.companyId).c_str(), TerminalText(build.hardwareId).c_str(),
                TerminalText(build.buildText).c_str());
  }
  if (report.grown) std::printf("grown to %u bytes once opened\n", RomSize());
  std::printf("%u databases, %u bytes free once opened\n", DatabaseCount(), FreeBytes());
  return exitDone;
}

int RunInfo(TerminalDialogs& /*dialogs*/, const std::string& rom, bool json) {
  if (!OpenNamedRom(rom)) return exitRefused;
  const std::string card = ReadName(cardName);
  const std::string maker = ReadName(manufacturer);
  const std::uint32_t created = Read32(cardCreated);
  const std::string store = ReadName(storeName);
  const CardBuild build = ReadCardBuild();
  if (json) {
    const std::string buildFields = build.present
                                        ? ", \"companyId\": " + JsonText(build.companyId) +
                                              ", \"hardwareId\": " + JsonText(build.hardwareId) +
                                              ", \"build\": " + JsonText(build.buildText)
                                        : std::string();
    std::printf(
        "{\n"
        "  \"card\": {\"name\": %s, \"manufacturer\": %s, \"created\": %u, \"createdDate\": "
        "\"%s\"%s},\n"
        "  \"store\": {\"name\": %s, \"databases\": %u, \"freeBytes\": %u},\n"
        "  \"headerVersion\": %u,\n"
        "  \"romSize\": %u\n"
        "}\n",
        JsonText(card).c_str(), JsonText(maker).c_str(), created, PalmDateIso(created).c_str(),
        buildFields.c_str(), JsonText(store).c_str(), DatabaseCount(), FreeBytes(),
        Read16(headerVersion), LastOpenReport().romSizeAsOpened);
    return exitDone;
  }
  std::printf("Card name:     %s\n", TerminalText(card).c_str());
  std::printf("Manufacturer:  %s\n", TerminalText(maker).c_str());
  std::printf("Creation date: %s\n", PalmDateText(created).c_str());
  if (build.present) {
    std::printf("Company ID:    %s\n", TerminalText(build.companyId).c_str());
    std::printf("Hardware ID:   %s\n", TerminalText(build.hardwareId).c_str());
    std::printf("ROM build:     %s\n", TerminalText(build.buildText).c_str());
  }
  std::printf("Store name:    %s\n", TerminalText(store).c_str());
  std::printf("Databases:     %u\n", DatabaseCount());
  std::printf("Free space:    %u bytes\n", FreeBytes());
  return exitDone;
}

namespace {

// A Palm time for a column: the date, or "-" for a time never set.
std::string DateColumn(std::uint32_t palmTime) {
  return palmTime == 0 ? std::string("-") : PalmDateIso(palmTime);
}

// The short word for the protected column of `list -l`.
const char* ProtectionWord(Protection reason) {
  switch (reason) {
    case Protection::None:
      break;
    case Protection::SystemDatabase:
      return "system";
    case Protection::HeaderField:
      return "header";
    case Protection::LastDatabase:
      return "last";
  }
  return "-";
}

const char* ProtectionKey(Protection reason) {
  switch (reason) {
    case Protection::None:
      break;
    case Protection::SystemDatabase:
      return "\"system\"";
    case Protection::HeaderField:
      return "\"header-field\"";
    case Protection::LastDatabase:
      return "\"last\"";
  }
  return "null";
}

std::string JsonWords(const std::vector<std::string>& words) {
  std::string text = "[";
  for (const std::string& word : words) text += (text.size() > 1 ? ", " : "") + JsonText(word);
  return text + "]";
}

// One database as a JSON object, every column of the long listing and the rest of its
// header.
std::string DatabaseJson(const ListedDatabase& db) {
  const std::string dates = fmt::format(
      "\"created\": {}, \"createdDate\": {}, \"modified\": {}, \"modifiedDate\": {}, "
      "\"backedUp\": {}, \"backedUpDate\": {}",
      db.created, JsonText(PalmDateTimeIso(db.created)), db.modified,
      JsonText(PalmDateTimeIso(db.modified)), db.backedUp, JsonText(PalmDateTimeIso(db.backedUp)));
  return fmt::format(
      "{{\"position\": {}, \"name\": {}, \"type\": {}, \"creator\": {}, \"size\": {}, "
      "\"kind\": \"{}\", \"version\": {}, \"attributes\": {}, \"attributeWords\": {}, "
      "\"records\": {}, {}, \"modificationNumber\": {}, \"uniqueIdSeed\": {}, "
      "\"appInfoSize\": {}, \"sortInfoSize\": {}, \"heapOffset\": {}, \"protected\": {}, "
      "\"protectedBy\": {}, \"protectedWhy\": {}}}",
      db.position, JsonText(db.name), JsonText(db.type), JsonText(db.creator), db.size, db.Kind(),
      db.version, db.attributes, JsonWords(AttributeWords(db.attributes)), db.records, dates,
      db.modificationNumber, db.uniqueIdSeed, db.appInfoSize, db.sortInfoSize, db.headerOffset,
      db.protection.Protected() ? "true" : "false", ProtectionKey(db.protection.reason),
      db.protection.Protected() ? JsonText(db.protection.Text()) : std::string("null"));
}

}  // namespace

int RunList(TerminalDialogs& /*dialogs*/, const std::string& rom, const ListOptions& options) {
  if (!OpenNamedRom(rom)) return exitRefused;
  const std::vector<ListedDatabase> databases = ListedDatabases();
  if (options.json) {
    std::printf("{\n  \"databases\": [");
    for (const ListedDatabase& db : databases) {
      std::printf("%s\n    %s", db.position == 1 ? "" : ",", DatabaseJson(db).c_str());
    }
    std::printf("%s]\n}\n", databases.empty() ? "" : "\n  ");
    return exitDone;
  }
  if (!options.longListing) {
    std::printf("%5s  %s  %s  %s  %8s  %s\n", "#", Padded("Name", 32).c_str(), "Type", "Crtr",
                "Size", "Kind");
    for (const ListedDatabase& db : databases) {
      std::printf("%5u  %s  %s  %s  %8u  %s\n", db.position,
                  Padded(TerminalText(db.name), 32).c_str(),
                  Padded(TerminalText(db.type), 4).c_str(),
                  Padded(TerminalText(db.creator), 4).c_str(), db.size, db.Kind());
    }
    return exitDone;
  }
  std::printf("%5s  %s  %s  %s  %s  %5s  %5s  %8s  %-10s  %-10s  %-8s  %-6s  %s\n", "#",
              Padded("Name", 32).c_str(), "Type", "Crtr", "Kind", "Vers", "Recs", "Size", "Created",
              "Modified", "Offset", "Kept", "Attributes");
  for (const ListedDatabase& db : databases) {
    const std::string attributes = AttributeText(db.attributes);
    std::printf("%5u  %s  %s  %s  %s  %5u  %5u  %8u  %-10s  %-10s  %08X  %-6s  %s\n", db.position,
                Padded(TerminalText(db.name), 32).c_str(), Padded(TerminalText(db.type), 4).c_str(),
                Padded(TerminalText(db.creator), 4).c_str(), db.Kind(), db.version, db.records,
                db.size, DateColumn(db.created).c_str(), DateColumn(db.modified).c_str(),
                db.headerOffset, ProtectionWord(db.protection.reason),
                attributes.empty() ? "-" : attributes.c_str());
  }
  return exitDone;
}

namespace {

// Removes the database at `position` under the removal rule and adds a line for it and
// for its overlay when that went too. `original` maps a position as the directory now
// stands to the one a line names, and loses the removed ones. False when the rule
// refused or the overlay question was cancelled; a refusal has shown its message and
// the line that says why.
bool RemoveStep(std::uint32_t position, std::vector<std::uint32_t>& original,
                std::vector<std::string>& lines) {
  const RemovalResult result = RemovalRule(static_cast<std::uint16_t>(position));
  if (result.outcome != RemovalOutcome::Removed) {
    PrintDetail(result.detail);
    return false;
  }
  for (std::size_t k = 0; k < result.removed.size(); ++k) {
    const RemovedDatabase& db = result.removed[k];
    const std::string note =
        k == 0 ? std::string() : " (overlay of \"" + TerminalText(result.removed[0].name) + "\")";
    lines.push_back(StepLine("removed", db.name, original.at(db.position - 1), db.size, note));
  }
  // Positions before the removal: the later one first, so that the earlier stays right.
  std::vector<std::uint32_t> gone;
  for (const RemovedDatabase& db : result.removed) gone.push_back(db.position);
  std::sort(gone.rbegin(), gone.rend());
  for (const std::uint32_t p : gone) original.erase(original.begin() + (p - 1));
  return true;
}

// Positions 1 .. the database count, each standing for itself.
std::vector<std::uint32_t> CurrentPositions() {
  std::vector<std::uint32_t> positions(DatabaseCount());
  std::iota(positions.begin(), positions.end(), 1u);
  return positions;
}

}  // namespace

int RunAdd(TerminalDialogs& dialogs, const std::string& rom, const std::vector<std::string>& files,
           const EditOptions& options) {
  if (const auto usage = OutputUsage(rom, options.save)) return *usage;
  if (!OpenNamedRom(rom)) return NothingWritten();
  const Output output = OutputFor(rom, options.save);
  if (output.exitCode) return *output.exitCode;
  dialogs.SetOverlayAnswer(options.overlays);
  std::vector<std::string> lines;
  for (const std::string& file : files) {
    const std::string path = FullPath(file);
    ImportResult result;
    try {
      if (options.replace) {
        // The lines of an add name positions as the directory stands at each step.
        if (const std::uint32_t same = DuplicateOf(path); same != 0) {
          std::vector<std::uint32_t> positions = CurrentPositions();
          if (!RemoveStep(same, positions, lines)) return NothingWritten();
        }
      }
      result = ImportDatabase(path);
    } catch (const std::system_error& error) {
      // The system failed a read: the file could not be read, whatever it holds.
      PrintError("cannot read " + file + ": " + error.code().message());
      return NothingWritten();
    }
    // A refusal has shown its message; the line that says why follows it.
    if (result.outcome != ImportOutcome::Imported) {
      PrintDetail(result.detail);
      return NothingWritten();
    }
    const ListedDatabase db = ListedDatabaseAt(result.position);
    lines.push_back(StepLine("imported", db.name, db.position, db.size));
  }
  return Finish(output.path, options.save, lines);
}

bool IsMalformedPosition(const std::string& argument) {
  if (argument == "#") return true;
  if (argument.size() < 2 || argument[0] != '#' || argument[1] < '0' || argument[1] > '9') {
    return false;
  }
  return argument.find_first_not_of("0123456789", 1) != std::string::npos;
}

DatabaseChoice ResolveDatabase(const std::string& argument) {
  const std::uint32_t count = DatabaseCount();
  // '#' and digits are a position; anything else, "#Notes" included, is a name.
  const std::string_view digits = std::string_view{argument}.substr(argument.empty() ? 0 : 1);
  const bool isPosition = argument.starts_with('#') && !digits.empty() &&
                          digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (isPosition) {
    std::uint64_t position = 0;
    if (!ParsePosition(digits, position) || position < 1 || position > count) {
      return {0, "no database at position " + argument + " (the store holds " +
                     std::to_string(count) + ")"};
    }
    return {static_cast<std::uint32_t>(position), {}};
  }
  std::uint32_t found = 0;
  std::string positions;
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::string name = ReadName(DatabaseHeaderOffset(position));
    // Byte for byte, decoded to UTF-8, or with its escapes exactly as list shows it.
    if (name != argument && RomTextUtf8(name) != argument && TerminalText(name) != argument) {
      continue;
    }
    if (found == 0) found = position;
    positions += (positions.empty() ? "#" : ", #") + std::to_string(position);
  }
  if (found == 0) return {0, "no database named \"" + TerminalText(argument) + "\""};
  if (positions.find(',') != std::string::npos) {
    return {0, "the name \"" + TerminalText(argument) + "\" is ambiguous (positions " + positions +
                   "); name the database by its position"};
  }
  return {found, {}};
}

namespace {

// Appends the position of the database that each argument names; at the first that names
// none, prints why and returns false.
bool AppendPositions(const std::vector<std::string>& arguments,
                     std::vector<std::uint32_t>& positions) {
  for (const std::string& argument : arguments) {
    const DatabaseChoice choice = ResolveDatabase(argument);
    if (choice.position == 0) {
      PrintError(choice.problem);
      return false;
    }
    positions.push_back(choice.position);
  }
  return true;
}

}  // namespace

int RunRemove(TerminalDialogs& dialogs, const std::string& rom,
              const std::vector<std::string>& databases, const EditOptions& options) {
  if (const auto usage = OutputUsage(rom, options.save)) return *usage;
  if (!OpenNamedRom(rom)) return NothingWritten();
  const Output output = OutputFor(rom, options.save);
  if (output.exitCode) return *output.exitCode;
  // Every database is looked up in the directory as `list` shows it before the first
  // removal, and is named by that position in the lines.
  std::vector<std::uint32_t> chosen;
  if (!AppendPositions(databases, chosen)) return NothingWritten();
  const std::vector<ListedDatabase> listed = ListedDatabases();
  dialogs.SetOverlayAnswer(options.overlays);
  std::vector<std::uint32_t> original = CurrentPositions();
  std::vector<std::string> lines;
  for (const std::uint32_t position : chosen) {
    const auto at = std::find(original.begin(), original.end(), position);
    if (at == original.end()) {
      // Named twice, or an overlay that went with its database.
      lines.push_back("already removed: \"" + TerminalText(listed[position - 1].name) + "\" at #" +
                      std::to_string(position));
      continue;
    }
    const auto now = static_cast<std::uint32_t>(at - original.begin()) + 1;
    if (!RemoveStep(now, original, lines)) return NothingWritten();
  }
  return Finish(output.path, options.save, lines);
}

// "Memo.pdb", then "Memo (2).pdb", "Memo (3).pdb"...: a name not yet taken in this run,
// compared without regard to case, as some file systems compare them.
std::string UniqueFileName(const std::string& name, std::set<std::string>& taken) {
  const auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::size_t dot = name.rfind('.');
  std::string candidate = name;
  for (int n = 2; taken.contains(folded(candidate)); ++n) {
    candidate = name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
  }
  taken.insert(folded(candidate));
  return candidate;
}

int RunExtract(TerminalDialogs& /*dialogs*/, const std::string& rom,
               const std::vector<std::string>& databases, bool all, const std::string& folder,
               bool force) {
  if (all == !databases.empty()) {
    PrintError(all ? "name databases or use --all, not both" : "name databases, or use --all");
    return exitUsage;
  }
  if (!OpenNamedRom(rom)) return NothingWritten();
  std::vector<std::uint32_t> positions;
  if (all) {
    for (std::uint32_t position = 1; position <= DatabaseCount(); ++position) {
      positions.push_back(position);
    }
  }
  if (!AppendPositions(databases, positions)) return NothingWritten();
  const std::string base =
      std::filesystem::path(FullPath(folder.empty() ? "." : folder)).lexically_normal().string();
  // A folder that is not there is about the files, as a missing ROM is: exit 1.
  std::error_code error;
  if (!std::filesystem::is_directory(base, error)) {
    PrintError("no folder at " + folder);
    return NothingWritten();
  }
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  std::set<std::string> taken;
  std::vector<std::string> paths;
  for (const std::uint32_t position : positions) {
    const std::string path = prefix + UniqueFileName(DatabaseFileName(position), taken);
    if (IsExistingFile(path) && !force) {
      PrintError(path + " exists; use --force to replace it");
      return NothingWritten();
    }
    paths.push_back(path);
  }
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (ExtractDatabase(positions[i], paths[i], force) != ExtractOutcome::Written) {
      PrintError("cannot write " + paths[i]);
      if (i > 0) PrintError("the files before it were written");
      return exitRefused;
    }
    std::printf("wrote %s\n", paths[i].c_str());
  }
  return exitDone;
}

}  // namespace corvale::cli
