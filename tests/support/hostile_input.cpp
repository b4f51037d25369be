#include "support/hostile_input.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "databases/import.h"
#include "databases/removal.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/checksum.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/database_file_builder.h"
#include "support/rom_builder.h"

namespace corvale::testing {
namespace {

// Answers every question Yes, so that nested removals run too; never chooses a file.
class AgreeingDialogs final : public UserDialogs {
 public:
  void ShowMessage(const std::string&) override {}
  Answer AskQuestion(const std::string&, QuestionButtons) override { return Answer::Yes; }
  std::optional<std::string> ChooseFileToOpen(const FileChoice&) override { return {}; }
  std::uint16_t ChecksumWithProgress() override {
    NoChecksumProgress progress;
    return RomChecksum(progress);
  }
};

// A store this large would make every pass over it slow without finding anything new.
constexpr std::uint32_t mostDatabasesExercised = 200;

std::filesystem::path Scratch(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("corvale-hostile-" + std::to_string(::getpid()) + "-" + name);
}

void Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small database file that fits any store with a little free space.
const std::string& SmallDatabasePath() {
  static const std::string path = [] {
    DatabaseFile file;
    file.name = "Hostile";
    file.records = {Bytes{1, 2, 3}, Bytes{4, 5, 6, 7}};
    const auto where = Scratch("small.pdb");
    const Bytes bytes = file.Build();
    Write(where, bytes);
    return where.string();
  }();
  return path;
}

// Every edit of an accepted image: what a person could do to it in the window.
void EditAndSave() {
  const std::uint32_t count = DatabaseCount();
  if (count > mostDatabasesExercised) return;
  for (std::uint32_t position = 1; position <= count; ++position) {
    (void)DatabaseSize(position);
    (void)ReadName(DatabaseHeaderOffset(position));
  }
  if (count >= 2) RemovalRule(static_cast<std::uint16_t>(count));
  if (count >= 2) RemovalRule(1);
  ImportDatabase(SmallDatabasePath());
  SaveRom(Scratch("out.rom").string());
}

}  // namespace

void ExerciseRomFile(std::span<const std::uint8_t> bytes) {
  AgreeingDialogs dialogs;
  SetDialogs(&dialogs);
  std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  if (file.size() > romSize + 4) {
    // The checksum as it would be over the ROM that the file's own header describes.
    const std::uint32_t size = Get32(file, romSize);
    const auto rom = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, file.size()));
    const std::uint16_t crc = ReferenceChecksum(file.data(), rom);
    if (file.size() > checksum + 1) {
      file[checksum] = static_cast<std::uint8_t>(crc >> 8);
      file[checksum + 1] = static_cast<std::uint8_t>(crc);
    }
  }
  const auto path = Scratch("in.rom");
  Write(path, file);
  ResetSession();
  SetRomPath(path.string());
  if (OpenRom()) {
    EditAndSave();
  } else {
    (void)OpenDiagnosis();
  }
  SetDialogs(nullptr);
}

void ExerciseDatabaseFile(std::span<const std::uint8_t> bytes) {
  static const Bytes rom = [] {
    RomSpec plan;
    plan.databases.push_back(DatabaseSpec{.name = "Existing", .records = {Record({1, 2})}});
    return BuildRomFile(plan);
  }();
  AgreeingDialogs dialogs;
  SetDialogs(&dialogs);
  ResetSession();
  if (LoadOpenForm(rom)) {
    const auto path = Scratch("in.pdb");
    Write(path, bytes);
    ImportDatabase(path.string());
  }
  SetDialogs(nullptr);
}

}  // namespace corvale::testing
