#include "rom/database_header.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/os5_store.h"

namespace corvale {

std::uint32_t BlockDataSize(const RomImage& image, std::uint32_t field) {
  const RomFormat& f = image.Format();
  if (image.Read32(field) == 0) return 0;
  const std::uint32_t chunk = image.AddressToOffset(field);
  const std::uint32_t used = f.chunkHeaderSize + (ChunkFlags(image, chunk) & f.padFlag);
  const std::uint32_t size = ChunkSize(image, chunk);
  return size >= used ? size - used : 0;
}

DatabaseHeader ReadDatabaseHeader(const RomImage& image, std::uint32_t header) {
  const RomFormat& f = image.Format();
  const std::string typeCreator = TypeCreator(image, header);
  DatabaseHeader db;
  db.name = ReadName(image, header + f.dbName);
  db.type = typeCreator.substr(0, 4);
  db.creator = typeCreator.substr(4, 4);
  db.resource = IsResourceDatabase(image, header);
  db.attributes = static_cast<std::uint16_t>(image.Read16(header + f.dbAttributes));
  db.version = static_cast<std::uint16_t>(image.Read16(header + f.dbVersion));
  db.created = image.Read32(header + f.dbCreated);
  db.modified = image.Read32(header + f.dbModified);
  db.backedUp = image.Read32(header + f.dbBackedUp);
  db.modificationNumber = image.Read32(header + f.dbModificationNumber);
  db.uniqueIdSeed = image.Read32(header + f.dbUniqueIdSeed);
  db.records = RecordCount(image, header);
  db.appInfoSize = BlockDataSize(image, header + f.dbAppInfo);
  db.sortInfoSize = BlockDataSize(image, header + f.dbSortInfo);
  db.headerOffset = header;
  return db;
}

namespace {

// A NOR image's database as its store reads it.
DatabaseHeader FromStored(const os5::StoredDatabase& stored) {
  DatabaseHeader db;
  db.name = stored.name;
  db.type = stored.type;
  db.creator = stored.creator;
  db.resource = stored.resource;
  db.attributes = stored.attributes;
  db.version = stored.version;
  db.created = stored.created;
  db.modified = stored.modified;
  db.backedUp = stored.backedUp;
  db.modificationNumber = stored.modificationNumber;
  db.uniqueIdSeed = stored.uniqueIdSeed;
  db.records = stored.records;
  db.appInfoSize = stored.appInfoSize;
  db.sortInfoSize = stored.sortInfoSize;
  db.headerOffset = stored.header;
  return db;
}

}  // namespace

DatabaseHeader DatabaseHeaderAt(const RomImage& image, std::uint32_t position) {
  if (position < 1 || position > DatabaseCount(image)) return {};
  if (image.IsNor()) return FromStored(os5::StoredDatabases(image)[position - 1]);
  return ReadDatabaseHeader(image, DatabaseHeaderOffset(image, position));
}

std::vector<DatabaseHeader> DatabaseHeaders(const RomImage& image) {
  std::vector<DatabaseHeader> headers;
  if (image.IsNor()) {
    for (const os5::StoredDatabase& stored : os5::StoredDatabases(image))
      headers.push_back(FromStored(stored));
    return headers;
  }
  const std::uint32_t count = DatabaseCount(image);
  headers.reserve(count);
  for (std::uint32_t position = 1; position <= count; ++position)
    headers.push_back(ReadDatabaseHeader(image, DatabaseHeaderOffset(image, position)));
  return headers;
}

}  // namespace corvale
