#include "databases/listing.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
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

namespace {

// A database of a Palm OS 5 NOR image, whose header fields are little-endian.
ListedDatabase ListedNorDatabase(const RomImage& image, const os5::StoredDatabase& stored,
                                 std::uint32_t position) {
  ListedDatabase db;
  db.position = position;
  db.name = stored.name;
  db.type = stored.type;
  db.creator = stored.creator;
  db.size = stored.size;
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
  db.protection = ProtectionOf(image, position);
  return db;
}

}  // namespace

ListedDatabase ListedDatabaseAt(const RomImage& image, std::uint32_t position) {
  if (image.IsNor()) {
    const std::vector<os5::StoredDatabase> stored = os5::StoredDatabases(image.Bytes());
    if (position < 1 || position > stored.size()) return {};
    return ListedNorDatabase(image, stored[position - 1], position);
  }
  const RomFormat& f = image.Format();
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  const std::string typeCreator = TypeCreator(image, header);
  ListedDatabase db;
  db.position = position;
  db.name = ReadName(image, header);
  db.type = typeCreator.substr(0, 4);
  db.creator = typeCreator.substr(4, 4);
  db.size = DatabaseSize(image, position);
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
  db.protection = ProtectionOf(image, position);
  return db;
}

std::vector<ListedDatabase> ListedDatabases(const RomImage& image) {
  if (image.IsNor()) {
    const std::vector<os5::StoredDatabase> stored = os5::StoredDatabases(image.Bytes());
    std::vector<ListedDatabase> databases;
    for (std::uint32_t k = 0; k < stored.size(); ++k)
      databases.push_back(ListedNorDatabase(image, stored[k], k + 1));
    return databases;
  }
  const std::uint32_t count = DatabaseCount(image);
  std::vector<ListedDatabase> databases;
  databases.reserve(count);
  for (std::uint32_t position = 1; position <= count; ++position) {
    databases.push_back(ListedDatabaseAt(image, position));
  }
  return databases;
}

}  // namespace corvale
