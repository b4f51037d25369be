/*
 * Reads the directory afresh on each call, so the positions in an earlier result can go stale once
 * a database is added or removed.
 */
#include "databases/listing.h"

#include "rom/directory.h"

namespace corvale {

ListedDatabase ListedDatabaseAt(std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(position);
  // Type and creator come as one string: "DATApsys" splits into "DATA" and "psys".
  const std::string typeCreator = TypeCreator(header);
  return {position,
          ReadName(header),
          typeCreator.substr(0, 4),
          typeCreator.substr(4, 4),
          DatabaseSize(position),
          IsResourceDatabase(header)};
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
