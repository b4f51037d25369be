// One batch of edits, all or nothing: removals, then imports in the order given. What
// `corvale-cli edit` and its plan files run, and what the window and the web page can
// offer as one step of their edit history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "databases/removal.h"

namespace corvale {

enum class EditStepKind {
  Remove,   // the databases an argument selects (SelectDatabases)
  Add,      // import a database file
  Replace,  // import a database file, first removing the database it would duplicate
};

struct EditStep {
  EditStepKind kind = EditStepKind::Add;
  std::string argument;  // a database selection for Remove, a file path otherwise
  friend bool operator==(const EditStep&, const EditStep&) = default;
};

// What one step did, a line of the batch's report.
struct EditLine {
  enum class Kind {
    Removed,         // `name` left the store from `position`, giving back `size` bytes
    Imported,        // `name` went in at `position`, taking `size` bytes
    AlreadyRemoved,  // selected again, or an overlay that went with its database
    KeptOverlays,    // the overlays of `name` (`overlays`) stayed: the question was answered
                     // No, and no later removal of the batch took them
  };
  Kind kind = Kind::Removed;
  std::string name;
  // Removals name the position the directory had before the batch (as a listing showed
  // it); a removal that an import's replacing asked for, and an import, the position at
  // that step.
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  std::string overlayOf = {};              // Removed: the database this overlay went with
  std::vector<std::string> overlays = {};  // KeptOverlays
  friend bool operator==(const EditLine&, const EditLine&) = default;
};

// Why a batch stopped: what a front end says of it depends on it.
enum class EditRefusal {
  None,        // the batch was done
  Said,        // a refused import or removal: its message went to Dialogs() first
  NotFound,    // a selection that names nothing
  Cancelled,   // the overlay question of a removal was cancelled: nothing to say
  Unreadable,  // the system failed a read of the file; `readError` holds its reason
};

struct EditBatchResult {
  bool done = false;
  std::vector<EditLine> lines;
  // Refused: the index of the step that stopped the batch, why, and the line that says
  // it. Where the refusal has a message of its own it went to Dialogs() first, as every
  // refusal does.
  std::size_t refusedStep = 0;
  EditRefusal refusal = EditRefusal::None;
  std::string problem;
  std::error_code readError = {};  // Unreadable: the system's reason
};

// Runs the batch on the open image: every Remove first, each selected against the
// directory as it stood before the batch, then each Add and Replace in order. At the
// first step that is refused the image and the modified flag are put back as they were
// before the batch began, so that nothing of it stays. An input/output error of the
// system while a file is read refuses the step in the same way ("cannot read <file>:
// Input/output error").
EditBatchResult RunEditBatch(Rom& rom, const std::vector<EditStep>& steps);

// A plan: one step a line, "remove DB", "add FILE" or "replace FILE" (the rest of the line
// after one space or more, taken as it is, trailing spaces dropped). Empty lines and
// lines that begin with '#' are skipped. `problem` names the first line that is none of
// these ("line 3: \"frob x\" is not a step: write remove DB, add FILE or replace FILE").
struct EditPlan {
  std::vector<EditStep> steps;
  std::string problem;
};
EditPlan ParseEditPlan(std::string_view text);

}  // namespace corvale
