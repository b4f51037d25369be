#include "databases/removal.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/session.h"
#include "lifecycle/user_dialogs.h"
#include "rom/chunks.h"
#include "rom/directory.h"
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
std::vector<std::uint32_t> OverlaysOf(const std::string& typeCreator, const std::string& name) {
  std::vector<std::uint32_t> overlays;
  if (TypeOf(typeCreator) == overlayType) return overlays;
  const std::string key = overlayType + CreatorOf(typeCreator);
  const std::uint32_t count = DatabaseCount();
  for (std::uint32_t q = 1; q <= count; ++q) {
    const std::uint32_t header = DatabaseHeaderOffset(q);
    if (TypeCreator(header) == key && IsLocalizedName(ReadName(header), name)) {
      overlays.push_back(q);
    }
  }
  return overlays;
}

// "A", "A and B", "A, B and C".
std::string NameList(const std::vector<std::uint32_t>& positions) {
  std::string text;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) text += i + 1 == positions.size() ? " and " : ", ";
    text += ReadName(DatabaseHeaderOffset(positions[i]));
  }
  return text;
}

// The data offsets of database p's chunks: its records', its AppInfo and SortInfo
// blocks', then its header's.
std::vector<std::uint32_t> ChunksOf(std::uint32_t p) {
  const std::uint32_t header = DatabaseHeaderOffset(p);
  const std::uint32_t records = RecordCount(header);
  std::vector<std::uint32_t> chunks;
  chunks.reserve(records + 3);
  const std::uint32_t entrySize = EntrySize(header);
  for (std::uint32_t k = 1; k <= records; ++k) {
    const std::uint32_t field = EntryChunkFieldOf(header, k, entrySize);
    if (Read32(field) != 0) chunks.push_back(AddressToOffset(field));
  }
  for (const std::uint32_t field : BlockFields(header)) {
    if (Read32(field) != 0) chunks.push_back(AddressToOffset(field));
  }
  chunks.push_back(header);
  return chunks;
}

// The offset of the card or store header field that designates a byte of database p's
// chunks, or 0 when none does. The boot code finds its reset and start-up code through
// these fields: a database that holds such code cannot go without the handheld failing
// to start, and its fields would come out designating other bytes.
std::uint32_t HeaderFieldInto(std::uint32_t p) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> designated;  // field, offset
  for (const std::uint32_t field : HeaderAddressFields()) {
    if (Read32(field) != 0) designated.emplace_back(field, AddressToOffset(field));
  }
  const std::uint32_t base = Read32(romBase);
  for (const std::uint32_t field : HeaderOffsetFields()) {
    const std::uint32_t stored = Read32(field);
    if (stored != 0) designated.emplace_back(field, CardAddressOffset(stored + base));
  }
  for (const std::uint32_t chunk : ChunksOf(p)) {
    const std::uint32_t begin = ChunkHeaderStart(chunk);
    const std::uint32_t end = begin + ChunkSize(chunk);
    for (const auto& [field, offset] : designated) {
      if (offset >= begin && offset < end) return field;
    }
  }
  return 0;
}

// Deletes database p's record chunks, its AppInfo and SortInfo chunks, then its header
// chunk and its directory entry, in one pass: the same bytes as deleting them one after
// the other, each moved once. Returns the bytes the free chunk gained.
std::uint32_t TakeOut(std::uint32_t p) {
  // Never 0 for a store that opening accepted: every edit keeps it so.
  return DeleteChunksAndEntry(ChunksOf(p), p);
}

// Its size is what TakeOut gives back.
RemovedDatabase Describe(std::uint32_t p) { return {p, ReadName(DatabaseHeaderOffset(p)), 0}; }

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
  const std::uint32_t header = DatabaseHeaderOffset(position);
  const std::string creator = CreatorOf(TypeCreator(header));
  const std::uint32_t bootField = creator == systemCreator ? 0 : HeaderFieldInto(position);
  if (creator == systemCreator || count == 1 || bootField != 0) {
    Dialogs().ShowMessage("You can't delete this system resource!");
    RemovalResult result = NothingRemoved(RemovalOutcome::Refused);
    const std::string name = EscapedText(ReadName(header));
    if (creator == systemCreator) {
      result.detail = fmt::format("\"{}\" is a system database (creator {})", name, systemCreator);
    } else if (bootField != 0) {
      result.detail = fmt::format(
          "\"{}\" holds what the ROM header's field at offset {} designates", name, bootField);
    } else {
      result.detail =
          fmt::format("\"{}\" is the last database of the store, which keeps one", name);
    }
    return result;
  }
  return RemoveDatabase(position, removed);
}

RemovalResult RemoveDatabase(std::uint16_t position, const RemovalStep& removed) {
  const std::uint32_t p = position;
  if (p < 1 || p > DatabaseCount()) return NothingRemoved(RemovalOutcome::NotListed);
  RemovalResult result{RemovalOutcome::Removed, {Describe(p)}, OverlayOutcome::NotAsked};
  const std::string typeCreator = TypeCreator(DatabaseHeaderOffset(p));
  const std::string name = ReadName(DatabaseHeaderOffset(p));

  // The question comes before the first byte changes, so that Cancel (or the close box)
  // leaves everything as it was. The store keeps at least one database: when the
  // overlays would be all that is left, they stay, and the question is not asked.
  std::vector<std::uint32_t> overlays = OverlaysOf(typeCreator, name);
  // An overlay that holds what a header field designates stays, as it would on its own.
  std::erase_if(overlays, [](std::uint32_t q) { return HeaderFieldInto(q) != 0; });
  if (!overlays.empty() && DatabaseCount() - 1 > overlays.size()) {
    const std::string question = "Remove also " + NameList(overlays) + "?";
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
    for (const std::uint32_t q : overlays) result.removed.push_back(Describe(q));
  }
  SetModified();
  result.removed.front().size = TakeOut(p);
  if (removed) removed();
  if (withOverlays) {
    // From the last one back, so that the positions still to go stay right; those
    // behind the database moved up by one when it went.
    for (std::size_t i = overlays.size(); i-- > 0;) {
      const std::uint32_t q = overlays[i];
      result.removed[1 + i].size = TakeOut(q > p ? q - 1 : q);
      if (removed) removed();
    }
  }
  StampStoreDate();
  return result;
}

}  // namespace corvale
