#include "databases/removal.h"

#include <cstdint>
#include <string>

#include "databases/list_view.h"
#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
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

}  // namespace

void RemovalRule(std::uint16_t position) {
  const std::uint32_t count = DatabaseCount();
  // Only a listed database can be removed; anything else would delete whatever chunk a
  // stray directory word happens to designate.
  if (position < 1 || position > count) return;
  if (CreatorOf(TypeCreator(DatabaseHeaderOffset(position))) == systemCreator || count == 1) {
    Dialogs().ShowMessage("You can't delete this system resource!");
    return;
  }
  RemoveDatabase(position);
}

void RemoveDatabase(std::uint16_t position) {
  const std::uint32_t p = position;
  if (p < 1 || p > DatabaseCount()) return;
  SetModified();
  const std::string typeCreator = TypeCreator(DatabaseHeaderOffset(p));

  // The record chunks go first, while the database is still listed: each deletion then
  // corrects the chunk addresses of its remaining record entries with every other stored
  // address, so the next entry read is already right. The header moves too, so it is
  // looked up afresh each time.
  const std::uint32_t records = RecordCount(DatabaseHeaderOffset(p));
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkField(DatabaseHeaderOffset(p), k);
    if (Read32(field) != 0) DeleteChunk(AddressToOffset(field));
  }

  // The entry must hold 0 while the header chunk is deleted: the relocation skips a zero
  // entry and so does not visit this database's record entries, whose chunks are gone.
  const std::uint32_t header = DatabaseHeaderOffset(p);
  Write32(DirectoryEntryOffset(p), 0);
  DeleteChunk(header);

  // The deletions may have moved the directory.
  const std::uint32_t d = DirectoryOffset();
  const std::uint32_t oldCount = Read16(d + directoryCount);
  ChangeChunkSize(d, -static_cast<std::int32_t>(directoryEntrySize));
  Write16(d + directoryCount, oldCount - 1);

  // Close the entry's 4-byte hole by moving what lies between it and the free chunk
  // toward the hole; the free chunk takes the 4 bytes.
  const std::uint32_t free = FreeChunkOffset();
  const std::uint32_t entry = DirectoryEntryField(d, p);
  if (d > free) {
    const std::uint32_t afterFree = NextChunk(free) - chunkHeaderSize;
    MoveBlock(afterFree, afterFree + directoryEntrySize, entry);
  } else {
    MoveBlock(entry + directoryEntrySize, entry, free);
  }
  RelocateAddresses(d + directoryCount, -static_cast<std::int32_t>(directoryEntrySize));
  ListView().RefreshList();

  // The store keeps at least one database: when the overlay is the last one left, it
  // stays, and the question is not asked.
  if (TypeOf(typeCreator) != overlayType && DatabaseCount() > 1) {
    const std::uint32_t q = FindDatabase(overlayType + CreatorOf(typeCreator));
    if (q != 0) {
      const std::string question = "Remove also " + ReadName(DatabaseHeaderOffset(q)) + "?";
      if (Dialogs().AskQuestion(question, QuestionButtons::YesNoCancel) == Answer::Yes) {
        // Keep the highlight on the same database once the overlay above it is gone.
        const int row = ListView().CurrentRow();
        if (row > static_cast<int>(q)) ListView().SetCurrentRow(row - 1);
        RemoveDatabase(static_cast<std::uint16_t>(q));
      }
    }
  }
  StampStoreDate();
}

}  // namespace corvale
