#include "databases/edit_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <system_error>

#include "databases/import.h"
#include "databases/listing.h"
#include "databases/selection.h"
#include "lifecycle/edit_history.h"
#include "rom/directory.h"
#include "rom/palm_text.h"

namespace corvale {
namespace {

// Removes the database at `position` (as the directory now stands) under the removal rule
// and adds its lines. `original` maps each position as the directory now stands to the
// one its line names, and loses the removed ones. False, with `problem` and `refusal` set,
// when the rule refused or the overlay question was cancelled.
bool RemoveStep(Rom& rom, std::uint32_t position, std::vector<std::uint32_t>& original,
                std::vector<EditLine>& lines, std::string& problem, EditRefusal& refusal) {
  const RomImage& image = rom.image;
  const RemovalResult result = RemovalRule(rom, static_cast<std::uint16_t>(position));
  if (result.outcome == RemovalOutcome::Cancelled) {
    problem = fmt::format("the removal of \"{}\" was cancelled",
                          EscapedText(ReadName(image, DatabaseHeaderOffset(image, position))));
    refusal = EditRefusal::Cancelled;
    return false;
  }
  if (result.outcome != RemovalOutcome::Removed) {
    problem = result.detail;
    refusal = EditRefusal::Said;
    return false;
  }
  for (std::size_t k = 0; k < result.removed.size(); ++k) {
    const RemovedDatabase& db = result.removed[k];
    EditLine line{EditLine::Kind::Removed, db.name, original.at(db.position - 1), db.size};
    if (k > 0) line.overlayOf = result.removed[0].name;
    lines.push_back(line);
  }
  if (!result.keptOverlays.empty()) {
    EditLine kept{EditLine::Kind::KeptOverlays, result.removed[0].name, 0, 0};
    kept.overlays = result.keptOverlays;
    lines.push_back(kept);
  }
  // Positions before the removal: the later one first, so that the earlier stays right.
  std::vector<std::uint32_t> gone;
  for (const RemovedDatabase& db : result.removed) gone.push_back(db.position);
  std::sort(gone.rbegin(), gone.rend());
  for (const std::uint32_t p : gone)
    original.erase(original.begin() + static_cast<std::ptrdiff_t>(p - 1));
  return true;
}

// Positions 1 .. the database count, each standing for itself.
std::vector<std::uint32_t> CurrentPositions(const RomImage& image) {
  std::vector<std::uint32_t> positions(DatabaseCount(image));
  std::iota(positions.begin(), positions.end(), 1u);
  return positions;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

EditBatchResult RunEditBatch(Rom& rom, const std::vector<EditStep>& steps) {
  RomImage& image = rom.image;
  EditHistory before;
  before.Start(image, rom.modified);
  EditBatchResult result;
  const auto refuse = [&](std::size_t step, EditRefusal refusal, std::string problem) {
    result.refusedStep = step;
    result.refusal = refusal;
    result.problem = std::move(problem);
    result.lines.clear();
    before.Record(image);
    before.Undo(image, rom.modified);
    return result;
  };

  // Every removal is looked up in the directory as it stands before the first one, and
  // named by that position in its line.
  std::vector<std::pair<std::size_t, std::uint32_t>> chosen;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind != EditStepKind::Remove) continue;
    const DatabaseSelection selection = SelectDatabases(image, steps[i].argument);
    if (!selection.problem.empty()) {
      return refuse(i, EditRefusal::NotFound, selection.problem);
    }
    for (const std::uint32_t p : selection.positions) chosen.emplace_back(i, p);
  }
  const std::vector<ListedDatabase> listed = ListedDatabases(image);
  std::vector<std::uint32_t> original = CurrentPositions(image);
  for (const auto& [step, position] : chosen) {
    const auto at = std::find(original.begin(), original.end(), position);
    if (at == original.end()) {
      result.lines.push_back(
          {EditLine::Kind::AlreadyRemoved, listed[position - 1].name, position, 0});
      continue;
    }
    const auto now = static_cast<std::uint32_t>(at - original.begin()) + 1;
    std::string problem;
    EditRefusal refusal = EditRefusal::None;
    if (!RemoveStep(rom, now, original, result.lines, problem, refusal)) {
      return refuse(step, refusal, problem);
    }
  }

  // An overlay that stayed with its database but that the batch then removed on its own
  // (a pattern that selects both) did not stay after all.
  for (EditLine& line : result.lines) {
    if (line.kind != EditLine::Kind::KeptOverlays) continue;
    std::erase_if(line.overlays, [&](const std::string& name) {
      return std::any_of(result.lines.begin(), result.lines.end(), [&](const EditLine& other) {
        return other.kind == EditLine::Kind::Removed && other.name == name;
      });
    });
  }
  std::erase_if(result.lines, [](const EditLine& line) {
    return line.kind == EditLine::Kind::KeptOverlays && line.overlays.empty();
  });

  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind == EditStepKind::Remove) continue;
    const std::string& path = steps[i].argument;
    ImportResult imported;
    try {
      if (steps[i].kind == EditStepKind::Replace) {
        // The lines of an import name positions as the directory stands at each step.
        if (const std::uint32_t same = DuplicateOf(image, path); same != 0) {
          std::vector<std::uint32_t> positions = CurrentPositions(image);
          std::string problem;
          EditRefusal refusal = EditRefusal::None;
          if (!RemoveStep(rom, same, positions, result.lines, problem, refusal)) {
            return refuse(i, refusal, problem);
          }
        }
      }
      imported = ImportDatabase(rom, path);
    } catch (const std::system_error& error) {
      // The system failed a read: the file could not be read, whatever it holds. The
      // import refuses before its first change, and what the batch did before goes too.
      result.readError = error.code();
      return refuse(i, EditRefusal::Unreadable,
                    fmt::format("cannot read {}: {}", path, error.code().message()));
    }
    if (imported.outcome != ImportOutcome::Imported) {
      return refuse(i, EditRefusal::Said, imported.detail);
    }
    const ListedDatabase db = ListedDatabaseAt(image, imported.position);
    result.lines.push_back({EditLine::Kind::Imported, db.name, db.position, db.size});
  }
  result.done = true;
  return result;
}

EditPlan ParseEditPlan(std::string_view text) {
  EditPlan plan;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view{} : Trimmed(line.substr(space));
    EditStep step;
    if (word == "remove") {
      step.kind = EditStepKind::Remove;
    } else if (word == "add") {
      step.kind = EditStepKind::Add;
    } else if (word == "replace") {
      step.kind = EditStepKind::Replace;
    } else {
      plan.problem =
          fmt::format("line {}: \"{}\" is not a step: write remove DB, add FILE or replace FILE",
                      number, EscapedText(line));
      plan.steps.clear();
      return plan;
    }
    if (argument.empty()) {
      plan.problem = fmt::format("line {}: {} needs {}", number, word,
                                 step.kind == EditStepKind::Remove ? "a database" : "a file");
      plan.steps.clear();
      return plan;
    }
    step.argument = std::string(argument);
    plan.steps.push_back(step);
  }
  return plan;
}

}  // namespace corvale
