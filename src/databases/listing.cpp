#include "databases/listing.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
std::uint32_t BlockDataSize(std::uint32_t field) {
  if (Read32(field) == 0) return 0;
  const std::uint32_t chunk = AddressToOffset(field);
  const std::uint32_t used = chunkHeaderSize + (ChunkFlags(chunk) & padFlag);
  const std::uint32_t size = ChunkSize(chunk);
  return size >= used ? size - used : 0;
}

ListedDatabase ListedDatabaseAt(std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(position);
  const std::string typeCreator = TypeCreator(header);
  ListedDatabase db;
  db.position = position;
  db.name = ReadName(header);
  db.type = typeCreator.substr(0, 4);
  db.creator = typeCreator.substr(4, 4);
  db.size = DatabaseSize(position);
  db.resource = IsResourceDatabase(header);
  db.attributes = static_cast<std::uint16_t>(Read16(header + dbAttributes));
  db.version = static_cast<std::uint16_t>(Read16(header + dbVersion));
  db.created = Read32(header + dbCreated);
  db.modified = Read32(header + dbModified);
  db.backedUp = Read32(header + dbBackedUp);
  db.modificationNumber = Read32(header + dbModificationNumber);
  db.uniqueIdSeed = Read32(header + dbUniqueIdSeed);
  db.records = RecordCount(header);
  db.appInfoSize = BlockDataSize(header + dbAppInfo);
  db.sortInfoSize = BlockDataSize(header + dbSortInfo);
  db.headerOffset = header;
  db.protection = ProtectionOf(position);
  return db;
}

std::vector<ListedDatabase> ListedDatabases() {
  const std::uint32_t count = DatabaseCount();
  std::vector<ListedDatabase> databases;
  databases.reserve(count);
  for (std::uint32_t position = 1; position <= count; ++position) {
    databases.push_back(ListedDatabaseAt(position));
  }
  return databases;
}

}  // namespace corvale
