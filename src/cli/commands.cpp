#include "cli/commands.h"

#include <cstdio>
#include <string_view>
#include <system_error>

#include "cli/text_forms.h"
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

namespace corvale::cli {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "corvale-cli: %s\n", text.c_str());
}

// Opens the ROM as the window's start-up does. A refusal shows the system's message and
// then the one line that names the check that failed and the values it saw.
bool OpenNamedRom(const std::string& rom) {
  SetRomPath(FullPath(rom));
  if (OpenRom()) return true;
  std::fprintf(stderr, "%s\n", OpenDiagnosis().c_str());
  const std::string& detail = LastOpenReport().detail;
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  return false;
}

// The output path, refused when a file is there and replacing it was not allowed.
std::optional<std::string> OutputFor(const SaveOptions& save) {
  const std::string path = save.output.empty() ? OutputPath() : FullPath(save.output);
  if (IsExistingFile(path) && !save.force) {
    PrintError(path + " exists; use --force to replace it");
    return std::nullopt;
  }
  return path;
}

int NothingWritten() {
  PrintError("nothing was written");
  return exitRefused;
}

int Save(const std::string& path) {
  if (!SaveRom(path)) return NothingWritten();
  std::printf("wrote %s\n", path.c_str());
  return exitDone;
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

int RunVerify(TerminalDialogs&, const std::string& rom) {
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
  std::printf("%u databases, %u bytes free once opened\n", DatabaseCount(), FreeBytes());
  return exitDone;
}

int RunInfo(TerminalDialogs&, const std::string& rom, bool json) {
  if (!OpenNamedRom(rom)) return exitRefused;
  const std::string card = ReadName(cardName);
  const std::string maker = ReadName(manufacturer);
  const std::uint32_t created = Read32(cardCreated);
  const std::string store = ReadName(storeName);
  if (json) {
    std::printf(
        "{\n"
        "  \"card\": {\"name\": %s, \"manufacturer\": %s, \"created\": %u, \"createdDate\": "
        "\"%s\"},\n"
        "  \"store\": {\"name\": %s, \"databases\": %u, \"freeBytes\": %u},\n"
        "  \"headerVersion\": %u,\n"
        "  \"romSize\": %u\n"
        "}\n",
        JsonText(card).c_str(), JsonText(maker).c_str(), created, PalmDateIso(created).c_str(),
        JsonText(store).c_str(), DatabaseCount(), FreeBytes(), Read16(headerVersion),
        LastOpenReport().romSizeAsOpened);
    return exitDone;
  }
  std::printf("Card name:     %s\n", TerminalText(card).c_str());
  std::printf("Manufacturer:  %s\n", TerminalText(maker).c_str());
  std::printf("Creation date: %s\n", PalmDateText(created).c_str());
  std::printf("Store name:    %s\n", TerminalText(store).c_str());
  std::printf("Databases:     %u\n", DatabaseCount());
  std::printf("Free space:    %u bytes\n", FreeBytes());
  return exitDone;
}

int RunList(TerminalDialogs&, const std::string& rom, bool json) {
  if (!OpenNamedRom(rom)) return exitRefused;
  const std::uint32_t count = DatabaseCount();
  if (json) {
    std::printf("{\n  \"databases\": [");
    for (std::uint32_t position = 1; position <= count; ++position) {
      const ListedDatabase db = ListedDatabaseAt(position);
      std::printf(
          "%s\n    {\"position\": %u, \"name\": %s, \"type\": %s, \"creator\": %s,"
          " \"size\": %u, \"kind\": \"%s\"}",
          position == 1 ? "" : ",", position, JsonText(db.name).c_str(), JsonText(db.type).c_str(),
          JsonText(db.creator).c_str(), db.size, db.Kind());
    }
    std::printf("%s]\n}\n", count == 0 ? "" : "\n  ");
    return exitDone;
  }
  for (std::uint32_t position = 1; position <= count; ++position) {
    const ListedDatabase db = ListedDatabaseAt(position);
    std::printf("%5u  %-32s  %s  %s  %8u  %s\n", position, TerminalText(db.name).c_str(),
                TerminalText(db.type).c_str(), TerminalText(db.creator).c_str(), db.size,
                db.Kind());
  }
  return exitDone;
}

int RunAdd(TerminalDialogs&, const std::string& rom, const std::vector<std::string>& files,
           const SaveOptions& save) {
  if (!OpenNamedRom(rom)) return NothingWritten();
  const auto output = OutputFor(save);
  if (!output) return NothingWritten();
  for (const std::string& file : files) {
    ImportResult result;
    try {
      result = ImportDatabase(FullPath(file));
    } catch (const std::system_error& error) {
      // The system failed a read: the file could not be read, whatever it holds.
      PrintError("cannot read " + file + ": " + error.code().message());
      return NothingWritten();
    }
    // A refusal has shown its message.
    if (result.outcome != ImportOutcome::Imported) return NothingWritten();
  }
  return Save(*output);
}

DatabaseChoice ResolveDatabase(const std::string& argument) {
  const std::uint32_t count = DatabaseCount();
  // '#' and digits are a position; anything else, "#Notes" included, is a name.
  const std::string_view digits = std::string_view(argument).substr(argument.empty() ? 0 : 1);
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
    if (ReadName(DatabaseHeaderOffset(position)) != argument) continue;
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

int RunRemove(TerminalDialogs& dialogs, const std::string& rom,
              const std::vector<std::string>& databases, std::optional<Answer> overlays,
              const SaveOptions& save) {
  if (!OpenNamedRom(rom)) return NothingWritten();
  const auto output = OutputFor(save);
  if (!output) return NothingWritten();
  dialogs.SetOverlayAnswer(overlays);
  for (const std::string& argument : databases) {
    const DatabaseChoice choice = ResolveDatabase(argument);
    if (choice.position == 0) {
      PrintError(choice.problem);
      PrintError("nothing was written");
      return exitUsage;
    }
    const RemovalResult result = RemovalRule(static_cast<std::uint16_t>(choice.position));
    // A refusal has shown its message.
    if (result.outcome != RemovalOutcome::Removed) return NothingWritten();
  }
  return Save(*output);
}

}  // namespace corvale::cli
