#include "databases/listing.h"

#include <utility>

#include "rom/directory.h"
#include "rom/image.h"

namespace corvale {
namespace {

ListedDatabase Listed(const RomImage& image, DatabaseHeader header, std::uint32_t position) {
  ListedDatabase db;
  static_cast<DatabaseHeader&>(db) = std::move(header);
  db.position = position;
  db.size = DatabaseSize(image, position);
  db.protection = ProtectionOf(image, position);
  return db;
}

}  // namespace

ListedDatabase ListedDatabaseAt(const RomImage& image, std::uint32_t position) {
  if (position < 1 || position > DatabaseCount(image)) return {};
  return Listed(image, DatabaseHeaderAt(image, position), position);
}

std::vector<ListedDatabase> ListedDatabases(const RomImage& image) {
  std::vector<DatabaseHeader> headers = DatabaseHeaders(image);
  std::vector<ListedDatabase> databases;
  databases.reserve(headers.size());
  for (std::uint32_t k = 0; k < headers.size(); ++k)
    databases.push_back(Listed(image, std::move(headers[k]), k + 1));
  return databases;
}

}  // namespace corvale
