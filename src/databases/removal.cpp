#include "databases/removal.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_list_heap.h"
#include "rom/header_references.h"
#include "rom/heap_cuts.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_text.h"
#include "rom/rom_kind.h"
#include "rom/store_date.h"

namespace corvale {
namespace {

const std::string systemCreator = "psys";
const std::string overlayType = "ovly";

std::string TypeOf(const std::string& typeCreator) { return typeCreator.substr(0, 4); }
std::string CreatorOf(const std::string& typeCreator) { return typeCreator.substr(4, 4); }

// True when `name` is `base` followed by "_" and a locale: two lower-case letters of the
// language, two upper-case letters of the country ("Address Book_enUS").
bool IsLocalizedName(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 5 || name.compare(0, base.size(), base) != 0) return false;
  const char* locale = name.data() + base.size();
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  return locale[0] == '_' && lower(locale[1]) && lower(locale[2]) && upper(locale[3]) &&
         upper(locale[4]);
}

// The overlays the handheld would open for a database of this type+creator and name: of
// type "ovly", the same creator, and named after the database with a locale. In
// directory order; none for an overlay itself.
std::vector<std::uint32_t> OverlaysOf(const RomImage& image, const std::string& typeCreator,
                                      const std::string& name) {
  std::vector<std::uint32_t> overlays;
  if (TypeOf(typeCreator) == overlayType) return overlays;
  const std::string key = overlayType + CreatorOf(typeCreator);
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t q = 1; q <= count; ++q) {
    const std::uint32_t header = DatabaseHeaderOffset(image, q);
    if (TypeCreator(image, header) == key && IsLocalizedName(ReadName(image, header), name)) {
      overlays.push_back(q);
    }
  }
  return overlays;
}

// "A", "A and B", "A, B and C".
std::string NameList(const RomImage& image, const std::vector<std::uint32_t>& positions) {
  std::string text;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) text += i + 1 == positions.size() ? " and " : ", ";
    text += ReadName(image, DatabaseHeaderOffset(image, positions[i]));
  }
  return text;
}

// The offset of the card or store header field that designates one of `chunks` (a byte
// of it or its data offset), or 0 when none does: the first of the format's header
// references, whatever its kind. The boot code finds its reset and start-up code through
// these fields: a database that holds such code cannot go without the handheld failing
// to start, and its fields would come out designating other bytes.
std::uint32_t HeaderFieldInto(const RomImage& image, const ChunkCuts& chunks) {
  for (const HeaderReference& r : HeaderReferences(image)) {
    if (!ReferenceHeld(image, r)) continue;
    const std::int64_t target = ReferenceTarget(image, r);
    if (target >= 0 && target <= std::int64_t{0xFFFFFFFF} &&
        chunks.Designated(static_cast<std::uint32_t>(target)))
      return ReferenceField(image, r);
  }
  return 0;
}

// The chunks of database p, gathered for the rule and the removal: its record chunks in
// entry order, its AppInfo and SortInfo chunks, then its header chunk. A compacting
// heap's are gathered along the runs its imports lay out.
ChunkCuts ChunksOf(const RomImage& image, std::uint32_t p) {
  if (image.Format().heapDiscipline == HeapDiscipline::Compacting)
    return ChunkCuts::OfDatabase(image, p);
  const std::uint32_t header = DatabaseHeaderOffset(image, p);
  std::vector<std::uint32_t> chunks;
  const std::uint32_t records = RecordCount(image, header);
  for (std::uint32_t i = 1; i <= records; ++i) {
    const std::uint32_t field = EntryChunkField(image, header, i);
    if (image.Read32(field) != 0) chunks.push_back(image.AddressToOffset(field));
  }
  for (const std::uint32_t field : BlockFields(image, header)) {
    if (image.Read32(field) != 0) chunks.push_back(image.AddressToOffset(field));
  }
  chunks.push_back(header);
  return ChunkCuts(image, chunks);
}
// Takes database p out of the heap: in a compacting heap its record chunks, its AppInfo
// and SortInfo chunks, then its header chunk and its directory entry, in one pass (the
// same bytes as deleting them one after the other, each moved once); in a free-list heap
// its chunks become free chunks and its entry goes. Returns the free space it gave back.
std::uint32_t TakeOut(RomImage& image, const ChunkCuts& chunks, std::uint32_t p) {
  if (image.Format().heapDiscipline == HeapDiscipline::FreeList) {
    const std::uint32_t before = FreeBytes(image);
    RemoveFromFreeListHeap(image, p);
    return FreeBytes(image) - before;
  }
  // Never 0 for a store that opening accepted: every edit keeps it so.
  return DeleteChunksAndEntry(image, chunks, p);
}

// Its size is what TakeOut gives back.
RemovedDatabase Describe(const RomImage& image, std::uint32_t p) {
  return {p, ReadName(image, DatabaseHeaderOffset(image, p)), 0};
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

// What the rule answers for listed position p, whose chunks are gathered in `chunks`.
RemovalProtection ProtectionFor(const RomImage& image, std::uint32_t p, const ChunkCuts& chunks) {
  if (CreatorOf(TypeCreator(image, DatabaseHeaderOffset(image, p))) == systemCreator) {
    return {Protection::SystemDatabase, 0};
  }
  const std::uint32_t field = HeaderFieldInto(image, chunks);
  if (field != 0) return {Protection::HeaderField, field};
  if (DatabaseCount(image) == 1) return {Protection::LastDatabase, 0};
  return {};
}

// "You can't delete this system resource!", and the line that says why.
RemovalResult Refusal(const RomImage& image, std::uint32_t p, const RemovalProtection& protection) {
  RemovalResult result = NothingRemoved(RemovalOutcome::Refused);
  const std::string name = EscapedText(ReadName(image, DatabaseHeaderOffset(image, p)));
  switch (protection.reason) {
    case Protection::SystemDatabase:
      result.detail = fmt::format("\"{}\" is a system database (creator {})", name, systemCreator);
      break;
    case Protection::HeaderField:
      result.detail =
          fmt::format("\"{}\" holds what the ROM header's field at offset {} designates", name,
                      protection.headerField);
      break;
    case Protection::LastDatabase:
    case Protection::None:
      result.detail =
          fmt::format("\"{}\" is the last database of the store, which keeps one", name);
      break;
  }
  Dialogs().ShowMessageWithDetail("You can't delete this system resource!", result.detail);
  return result;
}

// The removal of listed position p, whose chunks are gathered in `chunks`.
RemovalResult Remove(Rom& rom, std::uint32_t p, const ChunkCuts& chunks,
                     const RemovalStep& removed) {
  RomImage& image = rom.image;
  RemovalResult result{RemovalOutcome::Removed, {Describe(image, p)}, OverlayOutcome::NotAsked};
  const std::string typeCreator = TypeCreator(image, DatabaseHeaderOffset(image, p));
  const std::string name = ReadName(image, DatabaseHeaderOffset(image, p));

  // The question comes before the first byte changes, so that Cancel (or the close box)
  // leaves everything as it was. The store keeps at least one database: when the
  // overlays would be all that is left, they stay, and the question is not asked.
  std::vector<std::uint32_t> overlays = OverlaysOf(image, typeCreator, name);
  // An overlay that holds what a header field designates stays, as it would on its own.
  std::erase_if(overlays, [&image](std::uint32_t q) { return HeaderFieldInto(image, q) != 0; });
  if (!overlays.empty() && DatabaseCount(image) - 1 > overlays.size()) {
    const std::string question = "Remove also " + NameList(image, overlays) + "?";
    result.overlay = OverlayOutcomeOf(Dialogs().AskQuestion(
        {QuestionTopic::RemoveOverlayToo, question, QuestionButtons::YesNoCancel}));
    if (result.overlay == OverlayOutcome::Cancelled) {
      result.outcome = RemovalOutcome::Cancelled;
      result.removed.clear();
      return result;
    }
  }

  const bool withOverlays = result.overlay == OverlayOutcome::Included;
  if (withOverlays) {
    for (const std::uint32_t q : overlays) result.removed.push_back(Describe(image, q));
  } else if (result.overlay == OverlayOutcome::Declined) {
    for (const std::uint32_t q : overlays) {
      result.keptOverlays.push_back(ReadName(image, DatabaseHeaderOffset(image, q)));
    }
  }
  rom.modified = true;
  result.removed.front().size = TakeOut(image, chunks, p);
  if (removed) removed();
  if (withOverlays) {
    // From the last one back, so that the positions still to go stay right; those
    // behind the database moved up by one when it went. Each one's chunks are gathered
    // where the removals before it left them.
    for (std::size_t i = overlays.size(); i-- > 0;) {
      const std::uint32_t q = overlays[i] > p ? overlays[i] - 1 : overlays[i];
      result.removed[1 + i].size = TakeOut(image, ChunksOf(image, q), q);
      if (removed) removed();
    }
  }
  StampStoreDate(image);
  return result;
}

}  // namespace

std::string RemovalProtection::Text() const {
  switch (reason) {
    case Protection::None:
      break;
    case Protection::SystemDatabase:
      return "system database (creator " + systemCreator + ")";
    case Protection::HeaderField:
      return fmt::format("holds what the ROM header's field at offset {} designates", headerField);
    case Protection::LastDatabase:
      return "the store's last database";
  }
  return {};
}

std::uint32_t HeaderFieldInto(const RomImage& image, std::uint32_t position) {
  return HeaderFieldInto(image, ChunksOf(image, position));
}

RemovalProtection ProtectionOf(const RomImage& image, std::uint32_t position) {
  if (position < 1 || position > DatabaseCount(image)) return {};
  return ProtectionFor(image, position, ChunksOf(image, position));
}

RemovalResult RemovalRule(Rom& rom, std::uint16_t position, const RemovalStep& removed) {
  const RomImage& image = rom.image;
  // Only a listed database can be removed; anything else would delete whatever chunk a
  // stray directory word happens to designate.
  if (position < 1 || position > DatabaseCount(image))
    return NothingRemoved(RemovalOutcome::NotListed);
  // Gathered once, for the rule and for the removal.
  const ChunkCuts chunks = ChunksOf(image, position);
  const RemovalProtection protection = ProtectionFor(image, position, chunks);
  if (protection.Protected()) return Refusal(image, position, protection);
  return Remove(rom, position, chunks, removed);
}

}  // namespace corvale
