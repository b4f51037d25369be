#include "lifecycle/store_shape.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/refusal.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// Every refusal of these checks is one of the store's shape.
template <typename... Values>
bool RefuseShape(OpenReport& report, fmt::format_string<Values...> detail, Values&&... values) {
  return Refuse(report, OpenCheck::StoreShape, detail, std::forward<Values>(values)...);
}

}  // namespace

// The directory holds its entries, each entry designates a database header, and all
// record lists together fit in the ROM, as they must when each lies in a header chunk of
// its own. An entry of 0 exists only for a moment inside a removal; in a file it would
// have the list, the sizes and a removal read the bytes at the ROM base as a header and
// delete "record chunks" from other databases. Every later pass over the store (the
// list, the sizes, the relocation of an edit) visits each record entry, so a directory
// that claims more would have them run for minutes over garbage.
bool DirectoryHolds(const RomImage& image, OpenReport& report) {
  const RomFormat& f = image.Format();
  const std::uint32_t directory = DirectoryOffset(image);
  const std::uint32_t count = DatabaseCount(image);
  const std::uint64_t listLength = f.directoryList + f.directoryEntrySize * std::uint64_t{count};
  if (!ChunkInsideHeap(image, directory, listLength)) {
    return RefuseShape(report,
                       "directory at offset {} with chunk size {} does not hold its {} entries "
                       "inside the heap (ROM size {})",
                       directory, ChunkSize(image, directory), count, image.RomSize());
  }
  std::uint64_t entryBytes = 0;
  for (std::uint32_t position = 1; position <= count; ++position) {
    if (image.Read32(DirectoryEntryOffset(image, position)) == 0) {
      return RefuseShape(report, "directory entry {} holds 0 and designates no database header",
                         position);
    }
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    entryBytes += std::uint64_t{RecordCount(image, header)} * EntrySize(image, header);
  }
  if (entryBytes > image.RomSize()) {
    return RefuseShape(report,
                       "the directory's {} databases list {} bytes of record entries, more than "
                       "the ROM size {}",
                       count, entryBytes, image.RomSize());
  }
  return true;
}

// Each listed header is a chunk inside the heap that holds its record list: the entries
// past the end of a short chunk would be the bytes of the chunks after it, and an edit
// would correct them as if they were addresses.
bool HeadersHold(const RomImage& image, OpenReport& report) {
  const RomFormat& f = image.Format();
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    const std::uint64_t listLength =
        f.recordList + std::uint64_t{RecordCount(image, header)} * EntrySize(image, header);
    if (!ChunkInsideHeap(image, header, listLength)) {
      return RefuseShape(report,
                         "database {}: header at offset {} with chunk size {} does not hold its {} "
                         "record entries inside the heap",
                         position, header, ChunkSize(image, header), RecordCount(image, header));
    }
  }
  return true;
}

// The directory, every database header, every AppInfo, SortInfo and record chunk and the
// chunks of the free chain are chunks of their own: inside the heap and apart from one another, as
// the memory manager lays them out, and the headers, blocks and records of even size. An edit moves
// chunks whole and corrects the addresses of each; a record that shared its chunk with
// another, or overlapped a header, would have the deletion of one shift the bytes of the
// other, header fields and record counts included.
bool ChunksApart(const RomImage& image, OpenReport& report) {
  const RomFormat& f = image.Format();
  // Which chunk an extent is, named only when a refusal needs the words.
  struct Extent {
    std::uint64_t begin;      // the chunk header's first byte
    std::uint64_t end;        // one past the chunk's last byte
    std::uint32_t position;   // the database; 0 for the directory and the free chain
    std::uint32_t index;      // the record, 0 for a header; without a database: 0 for the
                              // directory, n for the free chain's n-th chunk
    std::uint32_t block = 0;  // 1 for the database's AppInfo chunk, 2 for its SortInfo chunk
  };
  const auto name = [](const Extent& extent) {
    if (extent.position == 0 && extent.index == 0) return std::string("the directory");
    if (extent.position == 0 && extent.index == 1) return std::string("the free chunk");
    if (extent.position == 0) return fmt::format("chunk {} of the free chain", extent.index);
    if (extent.block == 1) return fmt::format("the AppInfo block of database {}", extent.position);
    if (extent.block == 2) return fmt::format("the SortInfo block of database {}", extent.position);
    if (extent.index == 0) return fmt::format("the header of database {}", extent.position);
    return fmt::format("record {} of database {}", extent.index, extent.position);
  };
  std::vector<Extent> extents;
  const auto add = [&image, &f, &extents](std::uint32_t data, std::uint32_t position,
                                          std::uint32_t index, std::uint32_t block = 0) {
    const std::uint64_t begin = data - std::uint64_t{f.chunkHeaderSize};
    extents.push_back({begin, begin + ChunkSize(image, data), position, index, block});
  };
  add(DirectoryOffset(image), 0, 0);
  // The free chunk and the further chunks of the free chain, whose links are in open
  // form by now. Saving writes each link back into file form, so a chain chunk laid over
  // a store chunk would have those four bytes overwritten.
  // The free chunk was found inside the heap before opening came here.
  std::uint32_t link = 0;
  bool inside = true;
  WalkOpenChain(image, [&](std::uint32_t chunk) {
    ++link;
    if (link > 1 && !ChunkInsideHeap(image, chunk)) {
      inside =
          RefuseShape(report, "{} at offset {} with chunk size {} does not lie inside the heap",
                      name({0, 0, 0, link}), chunk, ChunkSize(image, chunk));
      return false;
    }
    add(chunk, 0, link);
    return true;
  });
  if (!inside) return false;
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    add(header, position, 0);
    // The AppInfo and SortInfo chunks, which an edit moves and a removal deletes as it
    // does the record chunks.
    for (std::uint32_t block = 1; block <= 2; ++block) {
      const std::uint32_t field = BlockFields(image, header)[block - 1];
      if (image.Read32(field) == 0) continue;
      const std::uint32_t chunk = image.AddressToOffset(field);
      if (!ChunkInsideHeap(image, chunk)) {
        return RefuseShape(report,
                           "{} designates offset {} with chunk size {}, no chunk inside the heap",
                           name({0, 0, position, 0, block}), chunk, ChunkSize(image, chunk));
      }
      add(chunk, position, 0, block);
    }
    const std::uint32_t records = RecordCount(image, header);
    for (std::uint32_t index = 1; index <= records; ++index) {
      const std::uint32_t field = EntryChunkField(image, header, index);
      if (image.Read32(field) == 0) continue;
      const std::uint32_t chunk = image.AddressToOffset(field);
      if (!ChunkInsideHeap(image, chunk)) {
        return RefuseShape(report,
                           "{} designates offset {} with chunk size {}, no chunk inside the heap",
                           name({0, 0, position, index}), chunk, ChunkSize(image, chunk));
      }
      add(chunk, position, index);
    }
  }
  // A removal deletes header and record chunks whole. Deleting an odd-sized one below the
  // free chunk would move the free chunk by an odd distance, which freeChunkWords, a
  // count of 2-byte words, cannot express; the memory manager makes every chunk even.
  for (const Extent& extent : extents) {
    if (extent.position != 0 && (extent.end - extent.begin) % 2 != 0) {
      return RefuseShape(report, "{} (offset {}) has the odd chunk size {}", name(extent),
                         extent.begin + f.chunkHeaderSize, extent.end - extent.begin);
    }
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].begin < extents[i - 1].end) {
      return RefuseShape(report, "the chunks of {} (offset {}) and {} (offset {}) overlap",
                         name(extents[i - 1]), extents[i - 1].begin + f.chunkHeaderSize,
                         name(extents[i]), extents[i].begin + f.chunkHeaderSize);
    }
  }
  return true;
}

// The growth moves what lies above the free chunk up to the old end; a header address
// that designates the stretch past the old end stays put, and saving then moves it down
// with everything else: it would come out designating a chunk it never designated.
//
// Nor may one designate a byte inside the free chunk's data past its first: those bytes
// are no code and no data, and an edit moves such an address with the stretch above the
// free chunk (saving's compaction by a whole step), so that it would come out designating
// another chunk's bytes or a place below the ROM base.
bool NoHeaderAddressPastTheEnd(const RomImage& image, OpenReport& report,
                               std::uint32_t grownRomSize) {
  const RomFormat& f = image.Format();
  const std::uint32_t end = EndMarker(image);
  const std::uint32_t grownEnd = f.EndMarkerOf(grownRomSize);
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t freeEnd = f.ChunkHeaderStart(free) + ChunkSize(image, free);
  const auto past = [&](std::uint32_t field, std::uint32_t designated) {
    if (image.Read32(field) == 0) return false;
    if (designated > free && designated < freeEnd) {
      return !RefuseShape(report,
                          "the header field at offset {} designates offset {}, inside the free "
                          "chunk's data (offsets {} to {})",
                          field, designated, free, freeEnd - 1);
    }
    if (designated <= end || designated > grownEnd) return false;
    return !RefuseShape(report,
                        "the header field at offset {} designates offset {}, past the end of the "
                        "ROM ({} bytes)",
                        field, designated, image.RomSize());
  };
  for (const std::uint32_t field : HeaderAddressFields(image)) {
    if (past(field, image.AddressToOffset(field))) return false;
  }
  const std::uint32_t base = image.Read32(f.bigRomAddress) & 0xFFFFFFu;
  for (const std::uint32_t field : HeaderOffsetFields(image)) {
    // Turned into a card address, as the relocation tests it.
    if (past(field, ((image.Read32(field) + base) & 0xFFFFFFu) - base)) return false;
  }
  return true;
}

}  // namespace corvale
