#include "lifecycle/close_rule.h"

#include "lifecycle/file_layer.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/user_dialogs.h"

namespace corvale {
namespace {

// Saves, and after a failed write lets the person choose between closing without the
// edits and staying with them (the next close tries again).
bool SaveOrAsk(RomImage& image, const std::string& path) {
  if (SaveRom(image, path)) return true;
  return Dialogs().AskQuestion({QuestionTopic::CloseWithoutSaving, "Close without saving?",
                                QuestionButtons::YesNo}) == Answer::Yes;
}

}  // namespace

bool CloseRule(Rom& rom) {
  if (!rom.modified) return true;
  const std::string path = OutputPath(rom);
  // A folder of that name is no file: the save is tried and fails with a message.
  if (!IsExistingFile(path)) return SaveOrAsk(rom.image, path);
  switch (Dialogs().AskQuestion({QuestionTopic::ReplaceOutput,
                                 "Do you want to replace " + FileNameOf(path) + "?",
                                 QuestionButtons::YesNoCancel})) {
    case Answer::Yes:
      return SaveOrAsk(rom.image, path);
    case Answer::No:
      return true;
    case Answer::Cancel:
      break;
  }
  return false;
}

}  // namespace corvale
