#include "databases/import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "databases/database_file_layout.h"
#include "databases/database_file_reader.h"
#include "databases/header_fields.h"
#include "databases/staging_area.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/user_dialogs.h"
#include "rom/big_endian.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_list_heap.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_layout.h"
#include "rom/os5_store.h"
#include "rom/palm_text.h"
#include "rom/relocation.h"
#include "rom/rom_kind.h"
#include "rom/store_date.h"
#include "rom/stored_addresses.h"

namespace corvale {
namespace {

// The chunk a block or record takes: none for empty bytes.
std::uint32_t DataChunkSize(const RomFormat& f, StagedBytes bytes) {
  if (bytes.empty()) return 0;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  return length + ChunkPad(f, length) + f.chunkHeaderSize;
}

// The size of a record entry in ROM for the staged database's kind.
std::uint32_t RomEntrySize(const RomFormat& f, const StagingArea& staged) {
  return EntrySizeOf(staged.header) == dbfile::resourceEntrySize ? f.resourceEntrySize
                                                                 : f.recordEntrySize;
}

// Header chunk: chunk header, the header fields, the record count, the record list and,
// except in a TRG ROM, the record-list gap.
std::uint32_t HeaderChunkSize(const RomImage& image, const StagingArea& staged) {
  const RomFormat& f = image.Format();
  return RomEntrySize(f, staged) * staged.header.recordCount + RecordListGap(image) +
         f.chunkHeaderSize + f.recordList;
}

// The AppInfo, SortInfo and record chunks together.
std::uint32_t DataChunksSize(const RomFormat& f, const StagingArea& staged) {
  std::uint32_t total = DataChunkSize(f, staged.appInfo) + DataChunkSize(f, staged.sortInfo);
  for (const StagedRecord& record : staged.records) total += DataChunkSize(f, record.data);
  return total;
}

// Header chunk, data chunks and the directory entry; always even.
std::uint64_t SpaceNeeded(const RomImage& image, const StagingArea& staged) {
  return std::uint64_t{HeaderChunkSize(image, staged)} + DataChunksSize(image.Format(), staged) +
         image.Format().directoryEntrySize;
}

void CopyIntoImage(RomImage& image, std::uint32_t offset, const std::uint8_t* bytes,
                   std::uint32_t count) {
  // An empty record or block has no bytes, and may have no buffer either.
  if (count == 0) return;
  const auto writable = image.Writable(std::uint64_t{offset} + count);
  if (std::uint64_t{offset} + count <= writable.size()) {
    std::memcpy(writable.data() + offset, bytes, count);
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) image.Write8(offset + i, bytes[i]);
}

std::string StagedTypeCreator(const StagingArea& staged) {
  const auto* fields = staged.header.fields;
  return std::string(reinterpret_cast<const char*>(fields + dbfile::type), 8);
}

// The name by the rule of ReadName: up to the first zero byte, at most 32 bytes.
std::string StagedName(const StagingArea& staged) {
  const auto* fields = staged.header.fields;
  const void* zero = std::memchr(fields + dbfile::name, 0, 32);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - fields)
                      : 32;
  return std::string(reinterpret_cast<const char*>(fields + dbfile::name), length);
}

// The position of a listed database with the same type+creator string and the same name
// as the staged one; 0 when there is none.
std::uint32_t StagedDuplicate(const RomImage& image, const StagingArea& staged) {
  // Both strings of 8 characters: the name is read only where they match.
  const std::string typeCreator = StagedTypeCreator(staged);
  const std::string name = StagedName(staged);
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t k = 1; k <= count; ++k) {
    const std::uint32_t header = DatabaseHeaderOffset(image, k);
    if (TypeCreator(image, header) == typeCreator && ReadName(image, header) == name) return k;
  }
  return 0;
}

// Whether a stored address, a header field or a link of the free chain designates one of
// the first `bytes` bytes past the free chunk's data offset, which only a damaged store
// has. Listed after the new database is written, the directory's entry moves such an
// address with the database; listed first, it would leave it.
bool AddressIntoFreeStart(RomImage& image, std::uint64_t bytes) {
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t base = image.RomBaseAddress();
  bool found = false;
  // Each address is given back as it is, so nothing changes.
  const auto look = [&](std::uint32_t stored) {
    const std::uint32_t t = CardAddressOffset(stored, base);
    found = found || (t > free && t - free <= bytes);
    return stored;
  };
  CorrectStoredAddressesWith(image, look);
  CorrectChainLinks(image, look);
  return found;
}

// Writes record entry i (from 0) of the new header at h, pointing at `address`.
void WriteRecordEntry(RomImage& image, const StagingArea& staged, std::uint32_t h, std::uint32_t i,
                      std::uint32_t address) {
  const RomFormat& f = image.Format();
  const std::uint32_t entrySize = RomEntrySize(f, staged);
  const std::uint32_t entry = h + f.recordList + i * entrySize;
  const bool resource = entrySize == f.resourceEntrySize;
  WriteEntryCarried(image, entry, staged.records[i].entry, resource);
  image.Write32(entry + f.EntryLocationOffset(entrySize), address);
}

// Writes the header fields of the new header at h from the staged file in the image's
// byte order, and its record count; where the format says so, the next record list 0
// rather than the file's, and the pad the ROM's own databases hold.
void WriteHeaderOf(RomImage& image, std::uint32_t h, const StagingArea& staged) {
  const RomFormat& f = image.Format();
  WriteHeaderFields(image, h, staged.header.fields);
  image.Write16(h + f.recordCount, staged.header.recordCount);
  if (!f.importKeepsNextRecordList) image.Write32(h + f.dbNextRecordList, 0);
  if (f.dbPad != 0) {
    const std::uint32_t pad =
        DatabaseCount(image) == 0 ? 0 : image.Read16(DatabaseHeaderOffset(image, 1) + f.dbPad);
    image.Write16(h + f.dbPad, pad);
  }
}

}  // namespace

namespace {

// The name's part of the evidence: a name ending in ".rom", in any case.
std::string RomImageNameSign(const std::string& path) {
  const std::string name = FileNameOf(path);
  if (name.size() < 4) return {};
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".rom") return "the file is named as a ROM image (.rom), not a database";
  return {};
}

// The bytes' part of the evidence: the card signature at offset 8, or after a leading block.
std::string RomImageContentSign(const std::string& path) {
  // A ROM image file as this program opens it: the card header of the Palm OS 3/4 format.
  const RomFormat& f = palmOs4Format;
  if (!IsExistingFile(path)) return {};
  std::optional<InputFile> file = InputFile::Open(path);
  if (!file) return {};
  // The card header and, after the longest leading block, the next one's signature.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(
      std::min<std::uint64_t>(file->Length(), leadingBlockLimit + f.headerVersion)));
  bytes.resize(file->Read(bytes.data(), bytes.size()));
  const auto at = [&bytes](std::uint64_t offset) -> std::uint32_t {
    if (offset + 4 > bytes.size()) return 0;
    return GetBigEndian(bytes, static_cast<std::size_t>(offset), 4);
  };
  if (at(f.cardSignature) == cardSignatureValue) {
    return fmt::format(
        "the file holds a ROM image (the card signature 0x{:08X} at offset {}), "
        "not a database",
        cardSignatureValue, f.cardSignature);
  }
  const std::uint32_t lead = at(f.bigRomAddress) - (at(f.blockListAddress) - leadingBlockMark);
  if (lead != 0 && lead % leadingBlockUnit == 0 && lead < leadingBlockLimit &&
      at(std::uint64_t{lead} + f.cardSignature) == cardSignatureValue) {
    return fmt::format(
        "the file holds a ROM image (the card signature 0x{:08X} at offset {}, "
        "after a {}-byte small ROM), not a database",
        cardSignatureValue, lead + f.cardSignature, lead);
  }
  if (os5::IsNorImage(bytes)) {
    return fmt::format(
        "the file holds a Palm OS 5 NOR image (a version-6 card header at offset {}), not a "
        "database",
        os5::cardHeaderStart);
  }
  return {};
}

}  // namespace

std::string RomImageSign(const std::string& path) {
  if (std::string sign = RomImageNameSign(path); !sign.empty()) return sign;
  return RomImageContentSign(path);
}

std::string RomImageRefusal(const std::string& path) {
  return "Can't import " + FileNameOf(path) + ": it is a ROM image, not a Palm OS database!";
}

namespace {

// What one chunk of the new database holds: a record's data (its index), the SortInfo,
// the AppInfo or the header.
enum class Holds { Record, SortInfo, AppInfo, Header };
struct PlannedChunk {
  Holds holds;
  std::uint32_t record = 0;
};

// The chunks of the staged database in a free-list heap, from the lowest address up, in
// the format's chunk order; a record without data takes none.
std::vector<PlannedChunk> ChunkPlan(const RomFormat& f, const StagingArea& staged) {
  std::vector<PlannedChunk> plan;
  const auto count = static_cast<std::uint32_t>(staged.records.size());
  if (f.chunkOrder == ChunkOrder::FileOrder) {
    plan.push_back({Holds::Header});
    if (!staged.appInfo.empty()) plan.push_back({Holds::AppInfo});
    if (!staged.sortInfo.empty()) plan.push_back({Holds::SortInfo});
    for (std::uint32_t i = 0; i < count; ++i)
      if (!staged.records[i].data.empty()) plan.push_back({Holds::Record, i});
    return plan;
  }
  for (std::uint32_t i = count; i-- > 0;)
    if (!staged.records[i].data.empty()) plan.push_back({Holds::Record, i});
  if (!staged.sortInfo.empty()) plan.push_back({Holds::SortInfo});
  if (!staged.appInfo.empty()) plan.push_back({Holds::AppInfo});
  plan.push_back({Holds::Header});
  return plan;
}

StagedBytes ContentOf(const StagingArea& staged, const PlannedChunk& chunk) {
  switch (chunk.holds) {
    case Holds::Record:
      return staged.records[chunk.record].data;
    case Holds::SortInfo:
      return staged.sortInfo;
    case Holds::AppInfo:
      return staged.appInfo;
    case Holds::Header:
      break;
  }
  return {};
}

std::vector<NewChunk> NewChunks(const RomImage& image, const StagingArea& staged,
                                const std::vector<PlannedChunk>& plan) {
  const RomFormat& f = image.Format();
  std::vector<NewChunk> chunks;
  for (const PlannedChunk& c : plan) {
    if (c.holds == Holds::Header) {
      chunks.push_back({HeaderChunkSize(image, staged) - f.chunkHeaderSize, f.headerChunkOwner});
    } else {
      chunks.push_back(
          {static_cast<std::uint32_t>(ContentOf(staged, c).size()), f.recordChunkOwner});
    }
  }
  return chunks;
}

// The heap bytes the import takes and the most one import can have: in a compacting heap
// the free chunk's, in a free-list heap the largest run of free chunks, which must hold
// all of the database's chunks.
std::uint64_t BytesNeeded(const RomImage& image, const StagingArea& staged) {
  if (image.Format().heapDiscipline == HeapDiscipline::Compacting)
    return SpaceNeeded(image, staged);
  return BytesForChunks(image, NewChunks(image, staged, ChunkPlan(image.Format(), staged)));
}
std::uint32_t RoomForOne(const RomImage& image) {
  if (image.Format().heapDiscipline == HeapDiscipline::Compacting) return FreeBytes(image);
  return LargestFreeStretch(image);
}
// Whether the store takes the database. In a free-list heap the directory's growth comes
// out of the last free chunk, which need not be the one its chunks go into: they may fit
// where `needed` exceeds the largest run.
bool Fits(const RomImage& image, const StagingArea& staged, std::uint64_t needed,
          std::uint32_t room) {
  if (room >= needed) return true;
  return image.Format().heapDiscipline == HeapDiscipline::FreeList &&
         HoldsChunks(image, NewChunks(image, staged, ChunkPlan(image.Format(), staged)));
}

// The import into a free-list heap, once nothing can refuse it: its chunks in one free
// chunk, then the header's fields and entries, then its directory entry in the format's
// order. The position it took, or 0 when no free chunk holds it after all (nothing has
// changed then).
std::uint32_t ImportIntoFreeListHeap(RomImage& image, const StagingArea& staged) {
  const std::vector<PlannedChunk> plan = ChunkPlan(image.Format(), staged);
  const std::optional<std::vector<std::uint32_t>> placed =
      PlaceChunks(image, NewChunks(image, staged, plan));
  if (!placed) return 0;
  const RomFormat& f = image.Format();
  std::uint32_t h = 0;
  std::uint32_t appInfo = 0;
  std::uint32_t sortInfo = 0;
  std::vector<std::uint32_t> records(staged.records.size(), 0);
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const std::uint32_t data = (*placed)[k];
    const StagedBytes bytes = ContentOf(staged, plan[k]);
    if (!bytes.empty())
      CopyIntoImage(image, data, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::uint32_t address = image.OffsetToAddress(data);
    switch (plan[k].holds) {
      case Holds::Record:
        records[plan[k].record] = address;
        break;
      case Holds::SortInfo:
        sortInfo = address;
        break;
      case Holds::AppInfo:
        appInfo = address;
        break;
      case Holds::Header:
        h = data;
        break;
    }
  }
  WriteHeaderOf(image, h, staged);
  image.Write32(h + f.dbAppInfo, appInfo);
  image.Write32(h + f.dbSortInfo, sortInfo);
  for (std::uint32_t i = 0; i < records.size(); ++i)
    WriteRecordEntry(image, staged, h, i, records[i]);
  const std::uint32_t position =
      DirectoryPositionFor(image, TypeCreator(image, h), ReadName(image, h));
  AddDirectoryEntry(image, position, h);
  return position;
}

// The import into a compacting heap, once nothing can refuse it: the header and the
// data chunks carved from the free chunk, the bytes behind them moving, and the
// directory's entry in the format's order. The position it took.
std::uint32_t ImportIntoCompactingHeap(RomImage& image, const StagingArea& staged,
                                       std::uint64_t needed) {
  const RomFormat& f = image.Format();
  const bool trg = IsTrgRom(image);
  const std::uint32_t count = staged.header.recordCount;
  const std::uint32_t entrySize = RomEntrySize(f, staged);
  const std::uint32_t headerSize = HeaderChunkSize(image, staged);
  // The directory keeps its place until its new entry goes in.
  const std::uint32_t d = DirectoryOffset(image);
  // Below the free chunk, the directory takes its new entry first, so that the entry's
  // 4 bytes move what lies between it and the free chunk and not the new database as
  // well. The entry takes the free chunk's data offset, where the header goes, and the
  // insertion's relocation moves it with the free chunk: the same bytes as listing the
  // database once it is written, unless an address designates the free bytes it takes.
  const bool entryFirst =
      !trg && d < FreeChunkOffset(image) && !AddressIntoFreeStart(image, needed);
  std::uint32_t p = 0;
  if (entryFirst) {
    p = DirectoryPositionFor(image, StagedTypeCreator(staged), StagedName(staged));
    InsertDirectoryEntry(image, p, FreeChunkOffset(image));
  }

  // Where the header chunk goes. A TRG ROM puts it behind the record chunks; any other
  // ROM at the end of the free chunk when the directory lies above it (so that the
  // directory's move stays short), else at the start.
  std::uint32_t h = 0;
  if (trg) {
    h = FreeChunkOffset(image) + DataChunksSize(f, staged);
  } else if (d > FreeChunkOffset(image)) {
    ChangeChunkSize(image, FreeChunkOffset(image), -static_cast<std::int32_t>(headerSize));
    h = NextChunk(image, FreeChunkOffset(image));
  } else {
    h = FreeChunkOffset(image);
    CarveFromFreeStart(image, headerSize);
  }
  WriteHeaderOf(image, h, staged);

  // The blocks' chunks come first, in file order, then the records'. The file's offsets
  // in the header give way to the chunks' card addresses, or 0 where there is no block.
  std::vector<StagedBytes> pieces{staged.appInfo, staged.sortInfo};
  pieces.reserve(std::size_t{count} + 2);
  for (const StagedRecord& record : staged.records) pieces.push_back(record.data);
  const std::vector<std::uint32_t> chunks =
      WriteChunksAtFreeStart(image, pieces, f.recordChunkOwner);
  image.Write32(h + f.dbAppInfo, chunks[0]);
  image.Write32(h + f.dbSortInfo, chunks[1]);
  for (std::uint32_t i = 0; i < count; ++i) WriteRecordEntry(image, staged, h, i, chunks[2 + i]);
  if (trg) {
    CarveFromFreeStart(image, headerSize);  // the free chunk now begins at h
  } else {
    CopyIntoImage(image, h + f.recordList + entrySize * count, staged.header.gap, fileGapLength);
  }
  WriteChunkHeader(image, h, 0, headerSize, f.headerChunkOwner, 0);

  if (!entryFirst) {
    p = DirectoryPositionFor(image, TypeCreator(image, h), ReadName(image, h));
    InsertDirectoryEntry(image, p, h);
  }
  return p;
}

}  // namespace

ImportResult ImportStagedDatabase(Rom& rom, const StagingArea& staged, const std::string& path) {
  RomImage& image = rom.image;
  const RomFormat& f = image.Format();
  // The message names the file; the detail line names it by the path it was given as.
  const std::string fileName = FileNameOf(path);
  ImportResult result;
  if (const std::uint32_t existing = StagedDuplicate(image, staged); existing != 0) {
    result.outcome = ImportOutcome::Duplicate;
    result.existing = existing;
    const std::uint32_t header = DatabaseHeaderOffset(image, existing);
    const std::string typeCreator = TypeCreator(image, header);
    result.detail = fmt::format(
        "{}: the store already holds \"{}\" at #{}, of the same name, type ({}) and creator ({})",
        path, EscapedText(ReadName(image, header)), existing, EscapedText(typeCreator.substr(0, 4)),
        EscapedText(typeCreator.substr(4, 4)));
    Dialogs().ShowMessageWithDetail("Database already exists!", result.detail);
    return result;
  }
  const auto noRoom = [&](std::string detail) {
    result.outcome = ImportOutcome::NoRoom;
    result.detail = std::move(detail);
    Dialogs().ShowMessageWithDetail("Not enough free space to import " + fileName + "!",
                                    result.detail);
    return result;
  };
  const std::uint64_t needed = BytesNeeded(image, staged);
  result.needed = needed;
  result.free = FreeBytes(image);
  const std::uint32_t room = RoomForOne(image);
  if (!Fits(image, staged, needed, room)) {
    if (room == result.free) {
      return noRoom(
          fmt::format("{}: the database needs {} bytes of the store, {} more than the {} free",
                      path, result.needed, result.needed - result.free, result.free));
    }
    return noRoom(fmt::format(
        "{}: the database needs {} bytes of the store in one stretch, {} more than the {} of "
        "the largest ({} free in all)",
        path, result.needed, result.needed - room, room, result.free));
  }

  // Everything that can refuse the import has been tested; from here on it runs to the
  // end.
  std::uint32_t position = 0;
  if (f.heapDiscipline == HeapDiscipline::Compacting) {
    rom.modified = true;
    position = ImportIntoCompactingHeap(image, staged, needed);
  } else {
    position = ImportIntoFreeListHeap(image, staged);
    // The largest run of free chunks holds it, so the store takes it; should it not,
    // nothing has changed and the refusal stands.
    if (position == 0)
      return noRoom(fmt::format("{}: no free chunk of the store holds the database's {} bytes",
                                path, result.needed));
    rom.modified = true;
  }
  StampStoreDate(image);
  result.outcome = ImportOutcome::Imported;
  result.position = position;
  return result;
}

ImportResult ImportDatabase(Rom& rom, const std::string& path) {
  const auto refuseAsRom = [&path](const std::string& sign) {
    ImportResult result;
    result.outcome = ImportOutcome::RomImage;
    result.detail = fmt::format("{}: {}", path, sign);
    Dialogs().ShowMessageWithDetail(RomImageRefusal(path), result.detail);
    return result;
  };
  if (const std::string sign = RomImageNameSign(path); !sign.empty()) return refuseAsRom(sign);
  const std::string fileName = FileNameOf(path);
  DatabaseFileReport file;
  const std::optional<StagingArea> staged = ReadDatabaseFile(path, &file);
  if (!staged) {
    // Only a file the reader refuses is judged by its bytes: a database file's name field
    // may hold anything after its terminating 0, the card signature at offset 8 too.
    if (const std::string sign = RomImageContentSign(path); !sign.empty()) {
      return refuseAsRom(sign);
    }
    ImportResult result;
    result.outcome = ImportOutcome::Unreadable;
    result.detail = fmt::format("{}: {}", path, file.detail);
    result.file = std::move(file);
    Dialogs().ShowMessageWithDetail("Error reading " + fileName + "!", result.detail);
    return result;
  }
  ImportResult result = ImportStagedDatabase(rom, *staged, path);
  result.file = std::move(file);
  return result;
}

std::uint32_t DuplicateOf(const RomImage& image, const std::string& path) {
  const std::optional<StagingArea> staged = ReadDatabaseFile(path);
  return staged ? StagedDuplicate(image, *staged) : 0;
}

}  // namespace corvale
