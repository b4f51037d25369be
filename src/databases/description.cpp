#include "databases/description.h"

#include "databases/database_file_layout.h"
#include "databases/header_fields.h"
#include "databases/staging_area.h"
#include "rom/big_endian.h"
#include "rom/database_header.h"
#include "rom/directory.h"
#include "rom/image.h"

namespace corvale {
namespace {

// A field of a database file's header or entry, `width` bytes high byte first.
std::uint32_t Field(const std::uint8_t* bytes, std::uint32_t at, std::uint32_t width) {
  return GetBigEndian(std::span<const std::uint8_t>(bytes, at + width), at, width);
}
std::uint16_t Field16(const std::uint8_t* bytes, std::uint32_t at) {
  return static_cast<std::uint16_t>(Field(bytes, at, 2));
}
std::uint32_t Field32(const std::uint8_t* bytes, std::uint32_t at) { return Field(bytes, at, 4); }
std::string Text(const std::uint8_t* bytes, std::uint32_t at, std::uint32_t width) {
  std::string text;
  for (std::uint32_t i = 0; i < width && bytes[at + i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[at + i]));
  }
  return text;
}
std::string Characters(const std::uint8_t* bytes, std::uint32_t at) {
  return {reinterpret_cast<const char*>(bytes + at), 4};
}

// The header fields as a database file holds them (dbfile::headerFieldsLength bytes).
DatabaseDescription FromFields(const std::uint8_t* fields) {
  DatabaseDescription db;
  db.name = Text(fields, dbfile::name, 32);
  db.type = Characters(fields, dbfile::type);
  db.creator = Characters(fields, dbfile::creator);
  db.attributes = Field16(fields, dbfile::attributes);
  db.resource = (db.attributes & 1) != 0;
  db.version = Field16(fields, dbfile::version);
  db.created = Field32(fields, dbfile::created);
  db.modified = Field32(fields, dbfile::modified);
  db.backedUp = Field32(fields, dbfile::backedUp);
  db.modificationNumber = Field32(fields, dbfile::modificationNumber);
  db.uniqueIdSeed = Field32(fields, dbfile::uniqueIdSeed);
  return db;
}

// One entry from its bytes (10 of a resource entry, 8 of a record entry).
DescribedEntry FromEntry(const std::uint8_t* entry, bool resource, std::uint32_t size) {
  DescribedEntry described;
  if (resource) {
    described.resourceType = Characters(entry, 0);
    described.resourceId = Field16(entry, 4);
  } else {
    described.recordAttributes = static_cast<std::uint8_t>(entry[4] & 0xF0);
    described.category = static_cast<std::uint8_t>(entry[4] & 0x0F);
    described.uniqueId = Field32(entry, 4) & 0xFFFFFF;
  }
  described.size = size;
  return described;
}

}  // namespace

std::vector<std::string> RecordAttributeWords(std::uint8_t attributes) {
  // The Data Manager's record attribute bits, the top 4 bits of the entry's byte.
  const struct {
    std::uint8_t bit;
    const char* word;
  } bits[] = {{0x80, "deleted"}, {0x40, "dirty"}, {0x20, "busy"}, {0x10, "secret"}};
  std::vector<std::string> words;
  for (const auto& bit : bits) {
    if ((attributes & bit.bit) != 0) words.emplace_back(bit.word);
  }
  return words;
}

std::string RecordAttributeText(std::uint8_t attributes) {
  std::string text;
  for (const std::string& word : RecordAttributeWords(attributes)) {
    text += (text.empty() ? "" : ", ") + word;
  }
  return text;
}

DatabaseDescription DescribeDatabaseAt(const RomImage& image, std::uint32_t position) {
  DatabaseDescription db;
  static_cast<DatabaseHeader&>(db) = DatabaseHeaderAt(image, position);
  if (position < 1 || position > DatabaseCount(image)) return db;
  const RomFormat& f = image.Format();
  const std::uint32_t header = db.headerOffset;
  const std::uint32_t entrySize = EntrySize(image, header);
  db.entries.reserve(db.records);
  for (std::uint32_t i = 1; i <= db.records; ++i) {
    const std::uint32_t at = header + f.recordList + entrySize * (i - 1);
    std::uint8_t entry[dbfile::resourceEntrySize] = {};
    ReadEntryCarried(image, at, entry, db.resource);
    db.entries.push_back(
        FromEntry(entry, db.resource, BlockDataSize(image, EntryChunkField(image, header, i))));
  }
  return db;
}

std::optional<DatabaseDescription> DescribeDatabaseFile(const std::string& path,
                                                        DatabaseFileReport& report) {
  const std::optional<StagingArea> read = ReadDatabaseFile(path, &report);
  if (!read) return std::nullopt;
  const StagingArea& staged = *read;
  DatabaseDescription db = FromFields(staged.header.fields);
  db.resource = EntrySizeOf(staged.header) == dbfile::resourceEntrySize;
  db.appInfoSize = static_cast<std::uint32_t>(staged.appInfo.size());
  db.sortInfoSize = static_cast<std::uint32_t>(staged.sortInfo.size());
  db.records = static_cast<std::uint32_t>(staged.records.size());
  db.entries.reserve(staged.records.size());
  for (const StagedRecord& record : staged.records) {
    db.entries.push_back(
        FromEntry(record.entry, db.resource, static_cast<std::uint32_t>(record.data.size())));
  }
  return db;
}

}  // namespace corvale
