#include "lifecycle/saving.h"

#include <filesystem>
#include <system_error>

#include "lifecycle/file_layer.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/start_up.h"
#include "lifecycle/user_dialogs.h"

namespace corvale {
namespace {

// Two names of one file: the same path, or links and folders that lead to the same file.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::string SaveRules::Target(const Rom& rom) const {
  return chosen_.empty() ? OutputPath(rom) : chosen_;
}

std::string SaveRules::DocumentPath(const Rom& rom) const {
  return chosen_.empty() ? rom.path : chosen_;
}

void SaveRules::Reset() {
  chosen_.clear();
  written_.clear();
  layout_ = {};
}

std::optional<std::string> SaveRules::Write(Rom& rom, const std::string& path) {
  // SaveRomAs has said why when it could not write.
  if (!SaveRomAs(rom, path, layout_).written) return std::nullopt;
  written_ = path;
  rom.history.MarkSaved(rom.image, rom.modified);
  return path;
}

std::optional<std::string> SaveRules::Save(Rom& rom) {
  const std::string path = Target(rom);
  // The file this run wrote, or the one Save As chose (its dialog asked), is replaced
  // without a question; any other that is there only when the person agrees. A folder of
  // that name is no file: the write is tried and fails with its message.
  if (!IsExistingFile(path) || SameFile(path, written_) || (!chosen_.empty() && path == chosen_)) {
    return Write(rom, path);
  }
  switch (Dialogs().AskQuestion(
      {QuestionTopic::ReplaceOutput, "Do you want to replace " + FileNameOf(path) + "?",
       QuestionButtons::YesNoCancel,
       "Yes writes the edited ROM over " + path + ", No lets you choose another name."})) {
    case Answer::Yes:
      return Write(rom, path);
    case Answer::No:
      return SaveAs(rom);
    case Answer::Cancel:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> SaveRules::SaveAs(Rom& rom) {
  const std::optional<std::string> chosen = Dialogs().ChooseFileToSave(
      FileChoice{".rom", FileNameOf(Target(rom)), romFileFilter, "Save As", FolderOf(Target(rom))});
  if (!chosen) return std::nullopt;
  const std::string path = FullPath(*chosen);
  // The opened ROM is the one copy of the ROM as it was: written over only when the
  // person says so, after the file dialog's own question.
  if (SameFile(path, rom.path) &&
      Dialogs().AskQuestion(
          {QuestionTopic::WriteOverOpenedRom,
           "Do you want to write over " + FileNameOf(path) + ", the ROM you opened?",
           QuestionButtons::YesNo, "The ROM as it was opened is then gone; No writes nothing."}) !=
          Answer::Yes) {
    return std::nullopt;
  }
  // A file that held the device's small ROM in front can come back with it, as the
  // device's flash tools expect it; Save then keeps the choice for that name.
  // Cancel writes nothing, as at every other question of a save.
  SaveLayout layout;
  if (!rom.leadingBlock.empty()) {
    const Answer keep = Dialogs().AskQuestion(
        {QuestionTopic::KeepSmallRom, "Keep the small ROM in front of the ROM?",
         QuestionButtons::YesNoCancel,
         FileNameOf(rom.path) + " held the device's small ROM (" +
             Dialogs().ByteCountText(rom.leadingBlock.size()) +
             " bytes) in front of the ROM. Yes writes it back unchanged, so that the "
             "file keeps the layout it had; No writes the ROM alone; Cancel writes nothing."});
    if (keep == Answer::Cancel) return std::nullopt;
    layout.keepSmallRom = keep == Answer::Yes;
  }
  const SaveLayout before = layout_;
  layout_ = layout;
  std::optional<std::string> written = Write(rom, path);
  if (written) {
    chosen_ = path;
  } else {
    layout_ = before;
  }
  return written;
}

bool SaveRules::MayLeave(Rom& rom, Leaving leaving) {
  if (!rom.modified) return true;
  const std::string when =
      leaving == Leaving::Closing ? "before closing" : "before opening another ROM";
  switch (Dialogs().AskQuestion(
      {QuestionTopic::SaveChanges,
       "Save the changes to " + FileNameOf(DocumentPath(rom)) + " " + when + "?",
       QuestionButtons::SaveDiscardCancel,
       "Save writes them to " + Target(rom) + "; Discard leaves them behind."})) {
    case Answer::Yes:
      return Save(rom).has_value();
    case Answer::No:
      return true;
    case Answer::Cancel:
      break;
  }
  return false;
}

}  // namespace corvale
