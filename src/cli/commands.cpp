#include "cli/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "cli/rom_text.h"
#include "databases/attributes.h"
#include "databases/database_file_reader.h"
#include "databases/description.h"
#include "databases/edit_batch.h"
#include "databases/extract.h"
#include "databases/import.h"
#include "databases/listing.h"
#include "databases/properties.h"
#include "databases/removal.h"
#include "databases/selection.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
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
// then the one line that names the check that failed and the values it saw. A file that
// is not there or cannot be read is named as it was typed, with the system's reason.
// `opened` takes the ROM; the report is given back when it was accepted.
// True when the file reads as a whole Palm OS database file.
bool IsDatabaseFile(const std::string& path) {
  try {
    return ReadDatabaseFile(path).has_value();
  } catch (const std::system_error&) {
    return false;
  }
}

std::optional<OpenReport> OpenNamedRom(Rom& opened, const std::string& rom) {
  if (const std::error_code why = WhyNoFile(rom)) {
    if (why == std::errc::is_a_directory) {
      PrintError(rom + " is a folder, not a ROM file");
    } else if (why == std::errc::invalid_argument) {
      PrintError(rom + " is not a regular file, not a ROM file");
    } else {
      PrintError("no ROM file at " + rom + ": " + why.message());
    }
    return std::nullopt;
  }
  if (!InputFile::Open(rom)) {
    PrintError("cannot read " + rom + ": " + LastFileError().message());
    return std::nullopt;
  }
  const OpenReport report = OpenRom(opened, FullPath(rom));
  if (report.refusedBy == OpenCheck::Accepted) return report;
  std::fprintf(stderr, "%s\n", OpenDiagnosis(opened, report).c_str());
  PrintDetail(report.detail);
  // A database file where the ROM belongs: say what it is and which commands take it.
  if (IsDatabaseFile(rom)) {
    PrintError(rom + " is a Palm OS database file, not a ROM image; 'corvale-cli show " + rom +
               "' shows it, 'corvale-cli add ROM " + rom + "' imports it");
  }
  return std::nullopt;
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

// Where the edited image goes: `path` to write, `shown` as the messages name it (as typed,
// or the ROM's folder as typed followed by Corvale.ROM). `exitCode` is set when the
// command must stop: the opened ROM named as the output without --in-place, or an
// existing output without --force. (--in-place with -o naming another file is a usage
// error, found by OutputUsage before the ROM is opened.)
struct Output {
  std::string path;
  std::string shown;
  std::optional<int> exitCode;
};

std::string OutputPathFor(const std::string& rom, const SaveOptions& save) {
  const std::string romPath = FullPath(rom);
  if (!save.output.empty()) return FullPath(save.output);
  return save.inPlace ? romPath : FolderOf(romPath) + outputFileName;
}

std::string OutputShown(const std::string& rom, const SaveOptions& save) {
  if (!save.output.empty()) return save.output;
  return save.inPlace ? rom : FolderOf(rom) + outputFileName;
}

std::optional<int> OutputUsage(const std::string& rom, const SaveOptions& save) {
  const std::string path = OutputPathFor(rom, save);
  if (!save.inPlace || SameFile(path, FullPath(rom))) return std::nullopt;
  PrintError("--in-place writes over the opened ROM, but -o names " + OutputShown(rom, save));
  return exitUsage;
}

Output OutputFor(const std::string& rom, const SaveOptions& save) {
  const std::string path = OutputPathFor(rom, save);
  const std::string shown = OutputShown(rom, save);
  const bool isRom = SameFile(path, FullPath(rom));
  if (isRom && !save.inPlace) {
    PrintError(shown + " is the opened ROM; use --in-place to write over it");
    return {path, shown, NothingWritten()};
  }
  if (!isRom && IsExistingFile(path) && !save.force) {
    PrintError(shown + " exists; use --force to replace it");
    return {path, shown, NothingWritten()};
  }
  return {path, shown, std::nullopt};
}

// Opens the ROM for a command that edits and finds where it writes; nullopt when the
// command goes on, else its exit code.
std::optional<int> OpenForEditing(Rom& opened, TerminalDialogs& dialogs, const std::string& rom,
                                  const EditOptions& options, Output& output) {
  if (const auto usage = OutputUsage(rom, options.save)) return *usage;
  if (!OpenNamedRom(opened, rom)) return NothingWritten();
  output = OutputFor(rom, options.save);
  if (output.exitCode) return *output.exitCode;
  dialogs.SetOverlayAnswer(options.overlays);
  if (options.save.keepSmallRom && opened.image.IsNor()) {
    // The NOR image is written whole: its small ROM stays where it is in every saved file.
    PrintError(rom + " is a Palm OS 5 NOR image, saved whole with its small ROM in place; " +
               "--keep-small-rom changes nothing");
  } else if (options.save.keepSmallRom && opened.leadingBlock.empty()) {
    PrintError(rom + " has no small ROM in front; --keep-small-rom keeps nothing");
  }
  return std::nullopt;
}

// What one step did: "imported "Memo" at #2, 1234 bytes".
std::string StepLine(const char* verb, const std::string& name, std::uint32_t position,
                     std::uint32_t size, const std::string& note = {}) {
  return std::string(verb) + " \"" + TerminalText(name) + "\" at #" + std::to_string(position) +
         ", " + std::to_string(size) + " bytes" + note;
}

// "kept 5 overlays of Mail: Mail_deDE, Mail_enUS, ... (use --overlays=yes)", for a
// question that nobody answered: off a terminal, without --overlays.
std::string KeptOverlaysLine(const EditLine& line) {
  std::string names;
  for (const std::string& name : line.overlays) {
    names += (names.empty() ? "" : ", ") + TerminalText(name);
  }
  return fmt::format("kept {} overlay{} of {}: {} (use --overlays=yes)", line.overlays.size(),
                     line.overlays.size() == 1 ? "" : "s", TerminalText(line.name), names);
}

// The lines of a batch: removals and imports on standard output; the overlays kept
// because nobody was there to answer, on standard error at once.
std::vector<std::string> BatchLines(const std::vector<EditLine>& lines,
                                    const TerminalDialogs& dialogs) {
  std::vector<std::string> out;
  for (const EditLine& line : lines) {
    switch (line.kind) {
      case EditLine::Kind::Removed:
        out.push_back(StepLine("removed", line.name, line.position, line.size,
                               line.overlayOf.empty()
                                   ? std::string()
                                   : " (overlay of \"" + TerminalText(line.overlayOf) + "\")"));
        break;
      case EditLine::Kind::Imported:
        out.push_back(StepLine("imported", line.name, line.position, line.size));
        break;
      case EditLine::Kind::AlreadyRemoved:
        out.push_back("already removed: \"" + TerminalText(line.name) + "\" at #" +
                      std::to_string(line.position));
        break;
      case EditLine::Kind::KeptOverlays:
        if (dialogs.OverlayAnswerDefaulted()) PrintError(KeptOverlaysLine(line));
        break;
    }
  }
  return out;
}

// The end of a batch that ran to its end: the image is saved (unless this is a dry run),
// and then what each step did is printed.
int Finish(Rom& opened, const Output& output, const SaveOptions& save,
           const std::vector<std::string>& lines) {
  if (!save.dryRun) {
    const SaveOutcome saved = SaveRomAs(opened, output.path, SaveLayout{save.keepSmallRom});
    if (!saved.written) {
      PrintDetail(output.shown + ": " + saved.reason);
      return NothingWritten();
    }
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (save.dryRun) {
    std::printf("nothing was written (--dry-run)\n");
  } else {
    std::printf("wrote %s\n", output.shown.c_str());
  }
  return exitDone;
}

// Runs the batch and finishes it; a refused step prints why and writes nothing.
int RunBatch(Rom& opened, TerminalDialogs& dialogs, const Output& output, const SaveOptions& save,
             const std::vector<EditStep>& steps) {
  const EditBatchResult result = RunEditBatch(opened, steps);
  if (!result.done) {
    if (result.refusal == EditRefusal::Said) {
      PrintDetail(result.problem);
    } else {
      PrintError(result.problem);
    }
    return NothingWritten();
  }
  return Finish(opened, output, save, BatchLines(result.lines, dialogs));
}

// Pads terminal text with spaces to `width` characters.
std::string Padded(std::string text, std::size_t width) {
  const std::size_t used = TerminalWidth(text);
  if (used < width) text.append(width - used, ' ');
  return text;
}

// The positions of the databases a choice names, in the order named (a range or a
// pattern in directory order), a database named twice twice; at the first argument that
// names none, prints why and answers nothing.
std::optional<std::vector<std::uint32_t>> ChosenPositions(const RomImage& image,
                                                          const DatabaseChoice& choice) {
  std::vector<std::uint32_t> positions;
  for (const std::string& argument : choice.arguments) {
    const DatabaseSelection selection = SelectDatabases(image, argument);
    if (!selection.problem.empty()) {
      PrintError(selection.problem);
      return std::nullopt;
    }
    positions.insert(positions.end(), selection.positions.begin(), selection.positions.end());
  }
  if (choice.type || choice.creator) {
    const std::vector<std::uint32_t> matching =
        DatabasesOfTypeAndCreator(image, choice.type, choice.creator);
    if (matching.empty()) {
      std::string what;
      if (choice.type) what += "type " + TerminalText(*choice.type);
      if (choice.creator)
        what += (what.empty() ? "" : " and ") + ("creator " + TerminalText(*choice.creator));
      PrintError("no database of " + what);
      return std::nullopt;
    }
    positions.insert(positions.end(), matching.begin(), matching.end());
  }
  return positions;
}

// The selection arguments that name the chosen databases, for a batch: "#N" each.
std::vector<EditStep> RemovalSteps(const std::vector<std::uint32_t>& positions) {
  std::vector<EditStep> steps;
  steps.reserve(positions.size());
  for (const std::uint32_t p : positions) {
    steps.push_back({EditStepKind::Remove, "#" + std::to_string(p)});
  }
  return steps;
}

}  // namespace

int RunVerify(TerminalDialogs& /*dialogs*/, const std::string& rom) {
  Rom opened;
  const std::optional<OpenReport> accepted = OpenNamedRom(opened, rom);
  if (!accepted) return exitRefused;
  const OpenReport& report = *accepted;
  const RomImage& image = opened.image;
  const std::string& name = rom;
  if (report.trgRepaired) {
    std::printf(
        "%s: accepted after a repair: the checksum matches once the TRG header is rebuilt"
        " (the file itself is unchanged; an edit would write the repaired image)\n",
        name.c_str());
  } else {
    std::printf("%s: accepted\n", name.c_str());
  }
  std::printf("header version %u, ROM size %u bytes, file length %llu bytes\n",
              ReadCardTexts(image).headerVersion, report.romSizeAsOpened,
              static_cast<unsigned long long>(report.fileLength));
  if (report.leadingBlockDropped) {
    std::printf("a leading block of %u bytes was dropped\n", report.leadingBlockLength);
  }
  if (const CardBuild build = ReadCardBuild(image); build.present) {
    std::printf("company ID %s, hardware ID %s, ROM build %s\n",
                TerminalText(build.companyId).c_str(), TerminalText(build.hardwareId).c_str(),
                TerminalText(build.buildText).c_str());
  }
  if (report.grown) std::printf("grown to %u bytes once opened\n", image.RomSize());
  std::printf("%u databases, %u bytes free once opened\n", DatabaseCount(image), FreeBytes(image));
  return exitDone;
}

int RunInfo(TerminalDialogs& /*dialogs*/, const std::string& rom, bool json) {
  Rom opened;
  const std::optional<OpenReport> accepted = OpenNamedRom(opened, rom);
  if (!accepted) return exitRefused;
  const OpenReport& report = *accepted;
  const RomImage& image = opened.image;
  const CardTexts texts = ReadCardTexts(image);
  const std::string& card = texts.cardName;
  const std::string& maker = texts.manufacturer;
  const std::uint32_t created = texts.cardCreated;
  const std::string& store = texts.storeName;
  const CardBuild build = ReadCardBuild(image);
  const ShownSizes sizes = SizesShown(image, report);
  const std::uint32_t smallRom = sizes.smallRom;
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
        "  \"store\": {\"name\": %s, \"databases\": %u, \"freeBytes\": %u, "
        "\"freeBytesSaved\": %u},\n"
        "  \"headerVersion\": %u,\n"
        "  \"romSize\": %u,\n"
        "  \"romSizeOpened\": %u,\n"
        "  \"checksum\": {\"stored\": %u, \"computed\": %u},\n"
        "  \"smallRomSize\": %u,\n"
        "  \"fileLength\": %llu\n"
        "}\n",
        JsonText(card).c_str(), JsonText(maker).c_str(), created, PalmDateIso(created).c_str(),
        buildFields.c_str(), JsonText(store).c_str(), DatabaseCount(image), FreeBytes(image),
        FreeBytesOnceSaved(image), texts.headerVersion, report.romSizeAsOpened, sizes.romSize,
        report.storedChecksum, report.computedChecksum, smallRom,
        static_cast<unsigned long long>(report.fileLength));
    return exitDone;
  }
  std::printf("Card name:      %s\n", TerminalText(card).c_str());
  std::printf("Manufacturer:   %s\n", TerminalText(maker).c_str());
  std::printf("Creation date:  %s\n", PalmDateText(created).c_str());
  if (build.present) {
    std::printf("Company ID:     %s\n", TerminalText(build.companyId).c_str());
    std::printf("Hardware ID:    %s\n", TerminalText(build.hardwareId).c_str());
    std::printf("ROM build:      %s\n", TerminalText(build.buildText).c_str());
  }
  std::printf("Header version: %u\n", texts.headerVersion);
  if (image.IsNor()) {
    // The card header's ROM size counts from the card header to the NOR's end; the file
    // holds the boot stub, the small ROM and the parameters before it, which stay where
    // they are. Nothing verifies a checksum.
    std::printf("ROM size:       %u bytes in the card header, %llu in the file\n", sizes.romSize,
                static_cast<unsigned long long>(report.fileLength));
    std::printf("Checksum:       none (not verified on Palm OS 5)\n");
    std::printf("Small ROM:      kept in place, in the %u bytes before the card header\n",
                smallRom);
  } else {
    std::printf("ROM size:       %u bytes in the file, %u once opened\n", report.romSizeAsOpened,
                sizes.romSize);
    std::printf("Checksum:       0x%04X stored, 0x%04X computed%s\n", report.storedChecksum,
                report.computedChecksum, report.trgRepaired ? " (TRG header repaired)" : "");
    if (smallRom != 0) {
      std::printf("Small ROM:      %u bytes in front (--keep-small-rom writes it back)\n",
                  smallRom);
    } else {
      std::printf("Small ROM:      none\n");
    }
  }
  std::printf("Store name:     %s\n", TerminalText(store).c_str());
  std::printf("Databases:      %u\n", DatabaseCount(image));
  std::printf("Free space:     %u bytes once opened, %u in the saved file\n", FreeBytes(image),
              FreeBytesOnceSaved(image));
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

// A Palm time as its date and time of day, or null for 0, which 'show' calls never (a
// database never backed up).
std::string JsonDate(std::uint32_t palmTime) {
  return palmTime == 0 ? std::string("null") : JsonText(PalmDateTimeIso(palmTime));
}

// One database as a JSON object, every column of the long listing and the rest of its
// header.
std::string DatabaseJson(const ListedDatabase& db) {
  const std::string dates = fmt::format(
      "\"created\": {}, \"createdDate\": {}, \"modified\": {}, \"modifiedDate\": {}, "
      "\"backedUp\": {}, \"backedUpDate\": {}",
      db.created, JsonDate(db.created), db.modified, JsonDate(db.modified), db.backedUp,
      JsonDate(db.backedUp));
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
  Rom opened;
  if (!OpenNamedRom(opened, rom)) return exitRefused;
  const RomImage& image = opened.image;
  const std::vector<ListedDatabase> databases = ListedDatabases(image);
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

// A Palm time for a header line: date and time of day, or "never" for 0.
std::string DateTimeText(std::uint32_t palmTime) {
  return palmTime == 0 ? std::string("never") : PalmDateTimeIso(palmTime);
}

void PrintDescription(const DatabaseDescription& db, const std::string& source) {
  const std::string attributes = AttributeText(db.attributes);
  std::printf("Name:                %s\n", TerminalText(db.name).c_str());
  std::printf("Source:              %s\n", source.c_str());
  std::printf("Type:                %s\n", TerminalText(db.type).c_str());
  std::printf("Creator:             %s\n", TerminalText(db.creator).c_str());
  std::printf("Kind:                %s\n",
              db.resource ? "PRC (resource database)" : "PDB (record database)");
  std::printf("Attributes:          0x%04X%s%s\n", db.attributes, attributes.empty() ? "" : " ",
              attributes.c_str());
  std::printf("Version:             %u\n", db.version);
  std::printf("Created:             %s\n", DateTimeText(db.created).c_str());
  std::printf("Modified:            %s\n", DateTimeText(db.modified).c_str());
  std::printf("Backed up:           %s\n", DateTimeText(db.backedUp).c_str());
  std::printf("Modification number: %u\n", db.modificationNumber);
  std::printf("Unique-ID seed:      %u\n", db.uniqueIdSeed);
  std::printf("AppInfo:             %u bytes\n", db.appInfoSize);
  std::printf("SortInfo:            %u bytes\n", db.sortInfoSize);
  std::printf("%s:%s%zu\n", db.resource ? "Resources" : "Records",
              db.resource ? "           " : "             ", db.entries.size());
  if (db.resource) {
    std::printf("%5s  %-4s  %5s  %8s\n", "#", "Type", "ID", "Size");
    for (std::size_t i = 0; i < db.entries.size(); ++i) {
      const DescribedEntry& entry = db.entries[i];
      std::printf("%5zu  %s  %5u  %8u\n", i + 1,
                  Padded(TerminalText(entry.resourceType), 4).c_str(), entry.resourceId,
                  entry.size);
    }
    return;
  }
  std::printf("%5s  %8s  %8s  %8s  %s\n", "#", "Category", "UniqueID", "Size", "Attributes");
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    const DescribedEntry& entry = db.entries[i];
    const std::string words = RecordAttributeText(entry.recordAttributes);
    std::printf("%5zu  %8u  %8u  %8u  %s\n", i + 1, entry.category, entry.uniqueId, entry.size,
                words.empty() ? "-" : words.c_str());
  }
}

void PrintDescriptionJson(const DatabaseDescription& db) {
  std::printf(
      "{\n  \"name\": %s,\n  \"type\": %s,\n  \"creator\": %s,\n  \"kind\": \"%s\",\n"
      "  \"attributes\": %u,\n  \"attributeWords\": %s,\n  \"version\": %u,\n"
      "  \"created\": %u,\n  \"modified\": %u,\n  \"backedUp\": %u,\n"
      "  \"modificationNumber\": %u,\n  \"uniqueIdSeed\": %u,\n  \"appInfoSize\": %u,\n"
      "  \"sortInfoSize\": %u,\n  \"%s\": [",
      JsonText(db.name).c_str(), JsonText(db.type).c_str(), JsonText(db.creator).c_str(),
      db.resource ? "PRC" : "PDB", db.attributes, JsonWords(AttributeWords(db.attributes)).c_str(),
      db.version, db.created, db.modified, db.backedUp, db.modificationNumber, db.uniqueIdSeed,
      db.appInfoSize, db.sortInfoSize, db.resource ? "resources" : "records");
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    const DescribedEntry& entry = db.entries[i];
    const std::string item =
        db.resource
            ? fmt::format(R"({{"type": {}, "id": {}, "size": {}}})", JsonText(entry.resourceType),
                          entry.resourceId, entry.size)
            : fmt::format(
                  "{{\"attributes\": {}, \"attributeWords\": {}, \"category\": {}, "
                  "\"uniqueId\": {}, \"size\": {}}}",
                  entry.recordAttributes, JsonWords(RecordAttributeWords(entry.recordAttributes)),
                  entry.category, entry.uniqueId, entry.size);
    std::printf("%s\n    %s", i == 0 ? "" : ",", item.c_str());
  }
  std::printf("%s]\n}\n", db.entries.empty() ? "" : "\n  ");
}

}  // namespace

int RunShow(TerminalDialogs& /*dialogs*/, const std::string& file, const std::string& database,
            bool json) {
  Rom opened;
  DatabaseDescription db;
  std::string source;
  if (database.empty()) {
    DatabaseFileReport report;
    const std::optional<DatabaseDescription> read = DescribeDatabaseFile(file, report);
    if (!read) {
      // Only a file the reader refuses is judged a ROM image: a database's name field may
      // hold the card signature after its terminating 0.
      if (const std::string rom = RomImageSign(file); !rom.empty() && IsExistingFile(file)) {
        PrintError(file + ": " + rom + "; name a database of it: show " + file + " DB");
        return exitRefused;
      }
      std::fprintf(stderr, "Error reading %s!\n", FileNameOf(file).c_str());
      PrintDetail(file + ": " + report.detail);
      return exitRefused;
    }
    db = *read;
    source = file;
  } else {
    if (!OpenNamedRom(opened, file)) return exitRefused;
    const DatabaseSelection selection = SelectDatabases(opened.image, database);
    if (!selection.problem.empty()) {
      PrintError(selection.problem);
      return exitRefused;
    }
    if (selection.positions.size() != 1) {
      PrintError("\"" + TerminalText(database) + "\" selects " +
                 std::to_string(selection.positions.size()) + " databases; show takes one");
      return exitRefused;
    }
    db = DescribeDatabaseAt(opened.image, selection.positions.front());
    source = file + " #" + std::to_string(selection.positions.front());
  }
  if (json) {
    PrintDescriptionJson(db);
  } else {
    PrintDescription(db, source);
  }
  return exitDone;
}

int RunAdd(TerminalDialogs& dialogs, const std::string& rom, const std::vector<std::string>& files,
           const EditOptions& options) {
  Rom opened;
  Output output;
  if (const auto stop = OpenForEditing(opened, dialogs, rom, options, output)) return *stop;
  std::vector<EditStep> steps;
  steps.reserve(files.size());
  for (const std::string& file : files) {
    steps.push_back({options.replace ? EditStepKind::Replace : EditStepKind::Add, file});
  }
  return RunBatch(opened, dialogs, output, options.save, steps);
}

int RunRemove(TerminalDialogs& dialogs, const std::string& rom, const DatabaseChoice& databases,
              const EditOptions& options) {
  Rom opened;
  Output output;
  if (const auto stop = OpenForEditing(opened, dialogs, rom, options, output)) return *stop;
  // Every database is looked up in the directory as `list` shows it before the first
  // removal, and is named by that position in the lines.
  const std::optional<std::vector<std::uint32_t>> chosen = ChosenPositions(opened.image, databases);
  if (!chosen) return NothingWritten();
  return RunBatch(opened, dialogs, output, options.save, RemovalSteps(*chosen));
}

int RunEdit(TerminalDialogs& dialogs, const std::string& rom, const EditSteps& steps,
            const EditOptions& options) {
  Rom opened;
  std::vector<EditStep> batch;
  for (const std::string& db : steps.remove) batch.push_back({EditStepKind::Remove, db});
  for (const auto& [file, replace] : steps.imports) {
    batch.push_back({replace ? EditStepKind::Replace : EditStepKind::Add, file});
  }
  if (!steps.plan.empty()) {
    std::optional<std::string> text = ReadTextFile(steps.plan);
    if (!text) {
      PrintError("cannot read the plan " + steps.plan + ": " + LastFileError().message());
      return NothingWritten();
    }
    const EditPlan plan = ParseEditPlan(*text);
    if (!plan.problem.empty()) {
      PrintError(steps.plan + ": " + plan.problem);
      return NothingWritten();
    }
    batch.insert(batch.end(), plan.steps.begin(), plan.steps.end());
  }
  if (batch.empty()) {
    PrintError("edit needs a step: --remove DB, --add FILE, --replace FILE or --plan FILE");
    return exitUsage;
  }
  Output output;
  if (const auto stop = OpenForEditing(opened, dialogs, rom, options, output)) return *stop;
  return RunBatch(opened, dialogs, output, options.save, batch);
}

int RunSet(TerminalDialogs& dialogs, const std::string& rom, const std::string& database,
           const std::optional<std::string>& attributes, const std::optional<std::string>& version,
           const EditOptions& options) {
  Rom opened;
  if (!attributes && !version) {
    PrintError("set needs --attributes or --version");
    return exitUsage;
  }
  PropertyChange change;
  if (attributes) {
    change.attributes = ParseAttributeChanges(*attributes);
    if (!change.attributes.problem.empty()) {
      PrintError(change.attributes.problem);
      return exitUsage;
    }
  }
  if (version) {
    std::uint64_t value = 0;
    const bool digits = !version->empty() && version->size() <= 6 &&
                        version->find_first_not_of("0123456789") == std::string::npos;
    if (digits) value = std::stoull(*version);
    if (!digits || value > 65535) {
      PrintError("--version takes a whole number from 0 to 65535, not \"" + TerminalText(*version) +
                 "\"");
      return exitUsage;
    }
    change.version = static_cast<std::uint16_t>(value);
  }
  Output output;
  if (const auto stop = OpenForEditing(opened, dialogs, rom, options, output)) return *stop;
  const RomImage& image = opened.image;
  const DatabaseSelection selection = SelectDatabases(image, database);
  if (!selection.problem.empty()) {
    PrintError(selection.problem);
    return NothingWritten();
  }
  std::vector<std::string> lines;
  for (const std::uint32_t position : selection.positions) {
    const std::string name = ReadName(image, DatabaseHeaderOffset(image, position));
    const PropertyResult result = SetDatabaseProperties(opened, position, change);
    if (result.outcome == PropertyOutcome::Refused) {
      PrintError(result.problem);
      return NothingWritten();
    }
    const std::string before = AttributeText(result.attributesBefore);
    const std::string after = AttributeText(result.attributesAfter);
    lines.push_back(fmt::format("{} \"{}\" at #{}: attributes {} ({}), version {}",
                                result.outcome == PropertyOutcome::Changed ? "set" : "unchanged",
                                TerminalText(name), position, after.empty() ? "none" : after,
                                fmt::format("0x{:04X}", result.attributesAfter),
                                result.versionAfter));
    if (result.outcome == PropertyOutcome::Changed &&
        (result.attributesBefore != result.attributesAfter ||
         result.versionBefore != result.versionAfter)) {
      lines.back() += fmt::format(" (was {}, version {})", before.empty() ? "none" : before,
                                  result.versionBefore);
    }
  }
  return Finish(opened, output, options.save, lines);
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
               const DatabaseChoice& databases, bool all, const std::string& folder, bool force) {
  Rom opened;
  if (all == !databases.Empty()) {
    PrintError(all ? "name databases or use --all, not both" : "name databases, or use --all");
    return exitUsage;
  }
  if (!OpenNamedRom(opened, rom)) return NothingWritten();
  const RomImage& image = opened.image;
  std::vector<std::uint32_t> positions;
  if (all) {
    for (std::uint32_t position = 1; position <= DatabaseCount(image); ++position) {
      positions.push_back(position);
    }
  } else {
    const std::optional<std::vector<std::uint32_t>> chosen = ChosenPositions(image, databases);
    if (!chosen) return NothingWritten();
    // A database that two of the names choose ("Memo*" and #3) is written once, where it
    // was first named.
    std::set<std::uint32_t> named;
    for (const std::uint32_t position : *chosen) {
      if (named.insert(position).second) positions.push_back(position);
    }
  }
  // The files are named as the folder was typed; the current folder by default.
  const std::string shownFolder = folder.empty() ? std::string() : folder;
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    // As unzip -d does: the folder and those it lies in are made.
    std::filesystem::create_directories(folder, error);
    if (error) {
      PrintError("cannot make the folder " + folder + ": " + error.message());
      return NothingWritten();
    }
  }
  const std::string prefix = shownFolder.empty()
                                 ? std::string()
                                 : (shownFolder.ends_with('/') ? shownFolder : shownFolder + "/");
  std::set<std::string> taken;
  std::vector<std::string> paths;
  for (const std::uint32_t position : positions) {
    const std::string path = prefix + UniqueFileName(DatabaseFileName(image, position), taken);
    if (IsExistingFile(path) && !force) {
      PrintError(path + " exists; use --force to replace it");
      return NothingWritten();
    }
    paths.push_back(path);
  }
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (ExtractDatabase(image, positions[i], paths[i], force) != ExtractOutcome::Written) {
      PrintError("cannot write " + paths[i] + ": " + LastFileError().message());
      if (i > 0) PrintError("the files before it were written");
      return exitRefused;
    }
    std::printf("wrote %s\n", paths[i].c_str());
  }
  return exitDone;
}

}  // namespace corvale::cli
