/*
 * Gathers a database header's fields into one plain value, reading each at the place the image's
 * format gives. Looking up one directory position and listing them all both turn a position into a
 * header offset for the same reader, so their results agree. A result is a copy that does not
 * follow later edits of the image.
 */
#include "rom/database_header.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"

namespace corvale {

std::uint32_t BlockDataSize(const RomImage& image, std::uint32_t field) {
  // Zero marks an absent block, so it is caught before the field is followed as an address.
  if (image.Read32(field) == 0) return 0;
  return ChunkDataLength(image, image.AddressToOffset(field));
}

DatabaseHeader ReadDatabaseHeader(const RomImage& image, std::uint32_t header) {
  const RomFormat& f = image.Format();
  const std::string typeCreator = TypeCreator(image, header);
  DatabaseHeader db;
  db.name = ReadName(image, header + f.dbName);
  // The 8 characters split in half: "applmemo" gives type "appl" and creator "memo".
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

DatabaseHeader DatabaseHeaderAt(const RomImage& image, std::uint32_t position) {
  // Position 0 or count + 1 gives a default header, with headerOffset 0.
  if (position < 1 || position > DatabaseCount(image)) return {};
  return ReadDatabaseHeader(image, DatabaseHeaderOffset(image, position));
}

std::vector<DatabaseHeader> DatabaseHeaders(const RomImage& image) {
  std::vector<DatabaseHeader> headers;
  const std::uint32_t count = DatabaseCount(image);
  headers.reserve(count);
  for (std::uint32_t position = 1; position <= count; ++position)
    headers.push_back(ReadDatabaseHeader(image, DatabaseHeaderOffset(image, position)));
  return headers;
}

}  // namespace corvale
