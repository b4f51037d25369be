#include "lifecycle/close_rule.h"

#include "lifecycle/file_layer.h"
#include "lifecycle/save_rom.h"
#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"

namespace corvale {
namespace {

// Saves, and after a failed write lets the person choose between closing without the
// edits and staying with them (the next close tries again).
bool SaveOrAsk(const std::string& path) {
  if (SaveRom(path)) return true;
  return Dialogs().AskQuestion({QuestionTopic::CloseWithoutSaving, "Close without saving?",
                                QuestionButtons::YesNo}) == Answer::Yes;
}

}  // namespace

bool CloseRule() {
  if (!Modified()) return true;
  const std::string path = OutputPath();
  // A folder of that name is no file: the save is tried and fails with a message.
  if (!IsExistingFile(path)) return SaveOrAsk(path);
  switch (Dialogs().AskQuestion({QuestionTopic::ReplaceOutput,
                                 "Do you want to replace " + FileNameOf(path) + "?",
                                 QuestionButtons::YesNoCancel})) {
    case Answer::Yes:
      return SaveOrAsk(path);
    case Answer::No:
      return true;
    case Answer::Cancel:
      break;
  }
  return false;
}

}  // namespace corvale
