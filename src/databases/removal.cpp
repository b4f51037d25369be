#include "databases/removal.h"

#include <cstdint>
#include <string>

#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/directory.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/store_date.h"

namespace corvale {
namespace {

const std::string systemCreator = "psys";
const std::string overlayType = "ovly";

std::string TypeOf(const std::string& typeCreator) { return typeCreator.substr(0, 4); }
std::string CreatorOf(const std::string& typeCreator) { return typeCreator.substr(4, 4); }

// The first database, in directory order, whose type+creator string is `key`; 0 when none.
std::uint32_t FindDatabase(const std::string& key) {
  const std::uint32_t count = DatabaseCount();
  for (std::uint32_t q = 1; q <= count; ++q) {
    if (TypeCreator(DatabaseHeaderOffset(q)) == key) return q;
  }
  return 0;
}

// Deletes database p's chunks and its directory entry.
void TakeOut(std::uint32_t p) {
  // The record chunks go first, while the database is still listed: each deletion then
  // corrects the chunk addresses of its remaining record entries with every other stored
  // address, so the next entry read is already right. The header moves too, so it is
  // looked up afresh each time.
  // The AppInfo and SortInfo chunks go the same way.
  const std::uint32_t records = RecordCount(DatabaseHeaderOffset(p));
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkField(DatabaseHeaderOffset(p), k);
    if (Read32(field) != 0) DeleteChunk(AddressToOffset(field));
  }
  for (std::size_t block = 0; block < 2; ++block) {
    const std::uint32_t field = BlockFields(DatabaseHeaderOffset(p))[block];
    if (Read32(field) != 0) DeleteChunk(AddressToOffset(field));
  }

  // The entry must hold 0 while the header chunk is deleted: the relocation skips a zero
  // entry and so does not visit this database's record entries, whose chunks are gone.
  const std::uint32_t header = DatabaseHeaderOffset(p);
  Write32(DirectoryEntryOffset(p), 0);
  DeleteChunk(header);
  RemoveDirectoryEntry(p);
}

RemovedDatabase Describe(std::uint32_t p) {
  return {p, ReadName(DatabaseHeaderOffset(p)), DatabaseSize(p)};
}

RemovalResult NothingRemoved(RemovalOutcome outcome) {
  RemovalResult result;
  result.outcome = outcome;
  return result;
}

OverlayOutcome OverlayOutcomeOf(Answer answer) {
  switch (answer) {
    case Answer::Yes:
      return OverlayOutcome::Included;
    case Answer::No:
      return OverlayOutcome::Declined;
    case Answer::Cancel:
      break;
  }
  return OverlayOutcome::Cancelled;
}

}  // namespace

RemovalResult RemovalRule(std::uint16_t position, const RemovalStep& removed) {
  const std::uint32_t count = DatabaseCount();
  // Only a listed database can be removed; anything else would delete whatever chunk a
  // stray directory word happens to designate.
  if (position < 1 || position > count) return NothingRemoved(RemovalOutcome::NotListed);
  if (CreatorOf(TypeCreator(DatabaseHeaderOffset(position))) == systemCreator || count == 1) {
    Dialogs().ShowMessage("You can't delete this system resource!");
    return NothingRemoved(RemovalOutcome::Refused);
  }
  return RemoveDatabase(position, removed);
}

RemovalResult RemoveDatabase(std::uint16_t position, const RemovalStep& removed) {
  const std::uint32_t p = position;
  if (p < 1 || p > DatabaseCount()) return NothingRemoved(RemovalOutcome::NotListed);
  SetModified();
  RemovalResult result{RemovalOutcome::Removed, {Describe(p)}, OverlayOutcome::NotAsked};
  const std::string typeCreator = TypeCreator(DatabaseHeaderOffset(p));
  TakeOut(p);
  if (removed) removed();

  // The store keeps at least one database: when the overlay is the last one left, it
  // stays, and the question is not asked.
  if (TypeOf(typeCreator) != overlayType && DatabaseCount() > 1) {
    const std::uint32_t q = FindDatabase(overlayType + CreatorOf(typeCreator));
    if (q != 0) {
      const std::string question = "Remove also " + ReadName(DatabaseHeaderOffset(q)) + "?";
      result.overlay = OverlayOutcomeOf(Dialogs().AskQuestion(
          {QuestionTopic::RemoveOverlayToo, question, QuestionButtons::YesNoCancel}));
      if (result.overlay == OverlayOutcome::Included) {
        RemovedDatabase overlay = Describe(q);
        // Its position in the directory as it stood before the database went.
        if (q >= p) ++overlay.position;
        result.removed.push_back(std::move(overlay));
        TakeOut(q);
        if (removed) removed();
      }
    }
  }
  StampStoreDate();
  return result;
}

}  // namespace corvale
