#include "lifecycle/store_shape.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {
namespace {

bool Refuse(OpenReport& report, std::string detail) {
  return RecordRefusal(report, OpenCheck::StoreShape, std::move(detail));
}

// The directory holds its entries, each entry designates a database header, and all
// record lists together fit in the ROM, as they must when each lies in a header chunk of
// its own. An entry of 0 exists only for a moment inside a removal; in a file it would
// have the list, the sizes and a removal read the bytes at the ROM base as a header and
// delete "record chunks" from other databases. Every later pass over the store (the
// list, the sizes, the relocation of an edit) visits each record entry, so a directory
// that claims more would have them run for minutes over garbage.
bool DirectoryHolds(OpenReport& report) {
  const std::uint32_t directory = DirectoryOffset();
  const std::uint32_t count = DatabaseCount();
  const std::uint64_t listLength = directoryList + directoryEntrySize * std::uint64_t{count};
  if (!ChunkInsideHeap(directory, listLength)) {
    return Refuse(report, "directory at offset " + std::to_string(directory) + " with chunk size " +
                              std::to_string(ChunkSize(directory)) + " does not hold its " +
                              std::to_string(count) + " entries inside the heap (ROM size " +
                              std::to_string(RomSize()) + ")");
  }
  std::uint64_t entryBytes = 0;
  for (std::uint32_t position = 1; position <= count; ++position) {
    if (Read32(DirectoryEntryOffset(position)) == 0) {
      return Refuse(report, "directory entry " + std::to_string(position) +
                                " holds 0 and designates no database header");
    }
    const std::uint32_t header = DatabaseHeaderOffset(position);
    entryBytes += std::uint64_t{RecordCount(header)} * EntrySize(header);
  }
  if (entryBytes > RomSize()) {
    return Refuse(report, "the directory's " + std::to_string(count) + " databases list " +
                              std::to_string(entryBytes) +
                              " bytes of record entries, more than the ROM size " +
                              std::to_string(RomSize()));
  }
  return true;
}

// Each listed header is a chunk inside the heap that holds its record list: the entries
// past the end of a short chunk would be the bytes of the chunks after it, and an edit
// would correct them as if they were addresses.
bool HeadersHold(OpenReport& report) {
  const std::uint32_t count = DatabaseCount();
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t header = DatabaseHeaderOffset(position);
    const std::uint64_t listLength =
        recordList + std::uint64_t{RecordCount(header)} * EntrySize(header);
    if (!ChunkInsideHeap(header, listLength)) {
      return Refuse(report, "database " + std::to_string(position) + ": header at offset " +
                                std::to_string(header) + " with chunk size " +
                                std::to_string(ChunkSize(header)) + " does not hold its " +
                                std::to_string(RecordCount(header)) +
                                " record entries inside the heap");
    }
  }
  return true;
}

// The directory, every database header, every record chunk and the chunks of the free
// chain are chunks of their own: inside the heap and apart from one another, as the
// memory manager lays them out, and the headers and records of even size. An edit moves
// chunks whole and corrects the addresses of each; a record that shared its chunk with
// another, or overlapped a header, would have the deletion of one shift the bytes of the
// other, header fields and record counts included.
bool ChunksApart(OpenReport& report) {
  // Which chunk an extent is, named only when a refusal needs the words.
  struct Extent {
    std::uint64_t begin;     // the chunk header's first byte
    std::uint64_t end;       // one past the chunk's last byte
    std::uint32_t position;  // the database; 0 for the directory and the free chain
    std::uint32_t index;     // the record, 0 for a header; without a database: 0 for the
                             // directory, n for the free chain's n-th chunk
  };
  const auto name = [](const Extent& extent) {
    if (extent.position == 0 && extent.index == 0) return std::string("the directory");
    if (extent.position == 0 && extent.index == 1) return std::string("the free chunk");
    if (extent.position == 0) return "chunk " + std::to_string(extent.index) + " of the free chain";
    const std::string database = "database " + std::to_string(extent.position);
    if (extent.index == 0) return "the header of " + database;
    return "record " + std::to_string(extent.index) + " of " + database;
  };
  std::vector<Extent> extents;
  const auto add = [&extents](std::uint32_t data, std::uint32_t position, std::uint32_t index) {
    const std::uint64_t begin = data - std::uint64_t{chunkHeaderSize};
    extents.push_back({begin, begin + ChunkSize(data), position, index});
  };
  add(DirectoryOffset(), 0, 0);
  add(FreeChunkOffset(), 0, 1);
  // The further chunks of the free chain, whose links are in open form by now. Saving
  // writes each link back into file form, so a chain chunk laid over a store chunk would
  // have those four bytes overwritten.
  std::uint32_t link = 1;
  for (std::uint32_t chunk = FreeChunkOffset();
       chunk != EndMarker() && Read32(ChainLinkField(chunk)) != 0;) {
    chunk = AddressToOffset(ChainLinkField(chunk));
    if (chunk == EndMarker()) break;
    ++link;
    if (!ChunkInsideHeap(chunk)) {
      return Refuse(report, name({0, 0, 0, link}) + " at offset " + std::to_string(chunk) +
                                " with chunk size " + std::to_string(ChunkSize(chunk)) +
                                " does not lie inside the heap");
    }
    add(chunk, 0, link);
  }
  const std::uint32_t count = DatabaseCount();
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t header = DatabaseHeaderOffset(position);
    add(header, position, 0);
    const std::uint32_t records = RecordCount(header);
    for (std::uint32_t index = 1; index <= records; ++index) {
      const std::uint32_t field = EntryChunkField(header, index);
      if (Read32(field) == 0) continue;
      const std::uint32_t chunk = AddressToOffset(field);
      if (!ChunkInsideHeap(chunk)) {
        return Refuse(report, name({0, 0, position, index}) + " designates offset " +
                                  std::to_string(chunk) + " with chunk size " +
                                  std::to_string(ChunkSize(chunk)) + ", no chunk inside the heap");
      }
      add(chunk, position, index);
    }
  }
  // A removal deletes header and record chunks whole. Deleting an odd-sized one below the
  // free chunk would move the free chunk by an odd distance, which freeChunkWords, a
  // count of 2-byte words, cannot express; the memory manager makes every chunk even.
  for (const Extent& extent : extents) {
    if (extent.position != 0 && (extent.end - extent.begin) % 2 != 0) {
      return Refuse(report,
                    name(extent) + " (offset " + std::to_string(extent.begin + chunkHeaderSize) +
                        ") has the odd chunk size " + std::to_string(extent.end - extent.begin));
    }
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].begin < extents[i - 1].end) {
      return Refuse(report, "the chunks of " + name(extents[i - 1]) + " (offset " +
                                std::to_string(extents[i - 1].begin + chunkHeaderSize) + ") and " +
                                name(extents[i]) + " (offset " +
                                std::to_string(extents[i].begin + chunkHeaderSize) + ") overlap");
    }
  }
  return true;
}

// The growth moves what lies above the free chunk up to the old end; a header address
// that designates the stretch past the old end stays put, and saving then moves it down
// with everything else: it would come out designating a chunk it never designated.
bool NoHeaderAddressPastTheEnd(OpenReport& report, std::uint32_t grownRomSize) {
  const std::uint32_t end = EndMarker();
  const std::uint32_t grownEnd = EndMarkerOf(grownRomSize);
  const auto past = [&](std::uint32_t field, std::uint32_t designated) {
    if (Read32(field) == 0 || designated <= end || designated > grownEnd) return false;
    return !Refuse(report, "the header field at offset " + std::to_string(field) +
                               " designates offset " + std::to_string(designated) +
                               ", past the end of the ROM (" + std::to_string(RomSize()) +
                               " bytes)");
  };
  for (const std::uint32_t field : headerAddressFields) {
    if (past(field, AddressToOffset(field))) return false;
  }
  if (Read16(headerVersion) == 4) {
    const std::uint32_t base = Read32(romBase) & 0xFFFFFFu;
    for (const std::uint32_t field : headerOffsetFields) {
      // Turned into a card address, as the relocation tests it.
      if (past(field, ((Read32(field) + base) & 0xFFFFFFu) - base)) return false;
    }
  }
  return true;
}

}  // namespace

bool StoreShapeHolds(OpenReport& report, std::uint32_t grownRomSize) {
  return DirectoryHolds(report) && HeadersHold(report) && ChunksApart(report) &&
         NoHeaderAddressPastTheEnd(report, grownRomSize);
}

}  // namespace corvale
