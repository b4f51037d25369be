#include "lifecycle/store_shape.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/refusal.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/os5_store.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// Every refusal of these checks is one of the store's shape.
template <typename... Values>
bool RefuseShape(OpenReport& report, fmt::format_string<Values...> detail, Values&&... values) {
  return Refuse(report, OpenCheck::StoreShape, detail, std::forward<Values>(values)...);
}

bool FreeList(const RomImage& image) {
  return image.Format().heapDiscipline == HeapDiscipline::FreeList;
}

// The image offset that a stored card address designates in a heap of free chunks: the
// whole 32 bits take part, as the NOR's own code reads them (near 2^32 for one below the
// ROM's base).
std::uint64_t Designated(const RomImage& image, std::uint32_t stored) {
  return static_cast<std::uint32_t>(stored - image.RomBaseAddress());
}

// "database 3 ("MemoDB")", for the detail lines of a heap of free chunks.
std::string DatabaseNamed(const RomImage& image, std::uint32_t position, std::uint32_t header) {
  return fmt::format("database {} (\"{}\")", position, ReadName(image, header));
}

}  // namespace

bool IsAllocatedChunk(const RomImage& image, std::span<const std::uint32_t> chunks,
                      std::uint64_t data) {
  return std::binary_search(chunks.begin(), chunks.end(), data) &&
         !ChunkIsFree(image, static_cast<std::uint32_t>(data));
}

// The memory manager's heap of free chunks lays its chunks end to end from the heap header
// to the terminator, 4 bytes of 0 at the heap's end where the free list's last link leads
// as though a chunk began there. Every later rule and every edit walks the heap by the
// chunks' sizes: a size that is no multiple of the alignment, or one that runs past the
// terminator, would have them read bytes of data as chunk headers.
bool HeapTiles(const RomImage& image, OpenReport& report, std::vector<std::uint32_t>& chunks) {
  chunks.clear();
  if (!FreeList(image)) return true;
  const RomFormat& f = image.Format();
  const std::uint32_t terminator = f.ChunkHeaderStart(EndMarker(image));
  std::uint32_t data = f.firstChunkData;
  while (f.ChunkHeaderStart(data) < terminator) {
    const std::uint32_t at = f.ChunkHeaderStart(data);
    const std::uint32_t size = ChunkSize(image, data);
    const std::uint32_t adjustment = ChunkField(image, data, f.chunkSizeAdjustment);
    if (size < f.chunkHeaderSize || size % f.chunkAlignment != 0) {
      return RefuseShape(report, "the chunk at {:#x} has size {}, not a multiple of {} from {}", at,
                         size, f.chunkAlignment, f.chunkHeaderSize);
    }
    if (size - f.chunkHeaderSize < adjustment || adjustment >= f.chunkAlignment) {
      return RefuseShape(report, "the chunk at {:#x} of {} bytes has a size adjustment of {}", at,
                         size, adjustment);
    }
    if (std::uint64_t{at} + size > terminator) {
      return RefuseShape(report, "the chunk at {:#x} of {} bytes runs past the terminator at {:#x}",
                         at, size, terminator);
    }
    chunks.push_back(data);
    data += size;
  }
  if (chunks.empty()) {
    return RefuseShape(report, "the heap holds no chunk before the terminator at {:#x}",
                       terminator);
  }
  if (image.Read32(terminator) != 0) {
    return RefuseShape(report, "the heap's terminator at {:#x} holds {:#x}, not 0", terminator,
                       image.Read32(terminator));
  }
  return true;
}

// The directory holds its entries, each entry designates a database header, and all
// record lists together fit in the ROM, as they must when each lies in a header chunk of
// its own. An entry of 0 exists only for a moment inside a removal; in a file it would
// have the list, the sizes and a removal read the bytes at the ROM base as a header and
// delete "record chunks" from other databases. Every later pass over the store (the
// list, the sizes, the relocation of an edit) visits each record entry, so a directory
// that claims more would have them run for minutes over garbage.
//
// In a heap of free chunks the directory is the heap's last chunk, which an import grows
// and a removal shrinks by whole steps of the alignment from its count: its requested
// length is its entries', and a further list would hold databases that no edit sees.
bool DirectoryHolds(const RomImage& image, OpenReport& report,
                    std::span<const std::uint32_t> chunks) {
  const RomFormat& f = image.Format();
  const std::uint32_t directory = DirectoryOffset(image);
  const std::uint32_t count = DatabaseCount(image);
  if (FreeList(image)) {
    const std::uint64_t designated = Designated(image, image.Read32(f.directoryAddress));
    if (!IsAllocatedChunk(image, chunks, designated)) {
      return RefuseShape(report,
                         "the directory address designates {:#x}, which is no allocated chunk's "
                         "data",
                         designated);
    }
    if (designated != chunks.back()) {
      return RefuseShape(report, "the directory at {:#x} is not the heap's last chunk at {:#x}",
                         designated, chunks.back());
    }
    if (ChunkDataLength(image, directory) != f.directoryList + f.directoryEntrySize * count) {
      return RefuseShape(report, "the directory's chunk holds {} bytes for {} entries",
                         ChunkDataLength(image, directory), count);
    }
    if (image.Read32(directory + f.directoryNextList) != 0) {
      return RefuseShape(report, "the directory continues in a further list at {:#x}",
                         image.Read32(directory + f.directoryNextList));
    }
  }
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
//
// In a heap of free chunks the header is an allocated chunk whose requested length holds
// the entries (room beyond them reads as nothing and goes with the chunk), and no header
// continues in a further record list, whose entries no edit would see.
bool HeadersHold(const RomImage& image, OpenReport& report, std::span<const std::uint32_t> chunks) {
  const RomFormat& f = image.Format();
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    if (FreeList(image)) {
      const std::uint64_t designated =
          Designated(image, image.Read32(DirectoryEntryOffset(image, position)));
      if (!IsAllocatedChunk(image, chunks, designated)) {
        return RefuseShape(
            report, "directory entry {} designates {:#x}, which is no allocated chunk's data",
            position, designated);
      }
      const std::uint32_t wanted =
          f.recordList + RecordCount(image, header) * EntrySize(image, header);
      if (ChunkDataLength(image, header) < wanted) {
        return RefuseShape(report,
                           "the header chunk of {} holds {} bytes, fewer than the {} of its {} "
                           "entries",
                           DatabaseNamed(image, position, header), ChunkDataLength(image, header),
                           wanted, RecordCount(image, header));
      }
      if (image.Read32(header + f.dbNextRecordList) != 0) {
        return RefuseShape(report, "{} continues in a further record list at {:#x}",
                           DatabaseNamed(image, position, header),
                           image.Read32(header + f.dbNextRecordList));
      }
    }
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
//
// A heap of free chunks is tiled by its chunks, which are apart and of the alignment's
// sizes by then: there every reference must designate the data of one of them, allocated
// (a free chunk's bytes are what an import overwrites), and no two the same chunk.
bool ChunksApart(const RomImage& image, OpenReport& report, std::span<const std::uint32_t> chunks) {
  const RomFormat& f = image.Format();
  if (FreeList(image)) {
    std::map<std::uint64_t, std::string> users;
    const auto use = [&](std::uint64_t data, const std::string& who) {
      if (!IsAllocatedChunk(image, chunks, data)) {
        return RefuseShape(report, "{} designates {:#x}, which is no allocated chunk's data", who,
                           data);
      }
      const auto [it, added] = users.emplace(data, who);
      if (!added) return RefuseShape(report, "{} designates the chunk of {}", who, it->second);
      return true;
    };
    if (!use(Designated(image, image.Read32(f.directoryAddress)), "the directory address"))
      return false;
    const std::uint32_t count = DatabaseCount(image);
    for (std::uint32_t position = 1; position <= count; ++position) {
      const std::uint32_t entry = DirectoryEntryOffset(image, position);
      if (!use(Designated(image, image.Read32(entry)), fmt::format("directory entry {}", position)))
        return false;
    }
    for (std::uint32_t position = 1; position <= count; ++position) {
      const std::uint32_t header = DatabaseHeaderOffset(image, position);
      const std::array<std::uint32_t, 2> blocks = BlockFields(image, header);
      std::vector<std::uint32_t> fields(blocks.begin(), blocks.end());
      const std::uint32_t records = RecordCount(image, header);
      for (std::uint32_t index = 1; index <= records; ++index)
        fields.push_back(EntryChunkField(image, header, index));
      for (const std::uint32_t field : fields) {
        if (image.Read32(field) == 0) continue;
        const std::string who =
            fmt::format("the field at {:#x} of {}", field, DatabaseNamed(image, position, header));
        if (!use(Designated(image, image.Read32(field)), who)) return false;
      }
    }
    return true;
  }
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

namespace {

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
  const std::uint32_t base = image.RomBaseAddress() & 0xFFFFFFu;
  for (const std::uint32_t field : HeaderOffsetFields(image)) {
    // Turned into a card address, as the relocation tests it.
    if (past(field, ((image.Read32(field) + base) & 0xFFFFFFu) - base)) return false;
  }
  return true;
}

}  // namespace

// The header fields that the removal rule reads designate what the store holds.
//
// In a heap of free chunks the card and store header fields that the boot code reads (the
// same that the removal rule protects and that an edit keeps right) each designate the
// data of an allocated chunk; those that may be 0 and hold 0 designate nothing. A field
// into a free chunk, or into the middle of one, would have the device boot from bytes an
// import overwrites.
bool HeaderFieldsHold(const RomImage& image, OpenReport& report, std::uint32_t grownRomSize,
                      std::span<const std::uint32_t> chunks) {
  if (!FreeList(image)) return NoHeaderAddressPastTheEnd(image, report, grownRomSize);
  for (const os5::BootReference& field : os5::BootReferences(image)) {
    if (field.zero && !field.required) continue;
    if (!IsAllocatedChunk(image, chunks, field.target)) {
      return RefuseShape(report,
                         "the header field at {:#x} ({}) designates {:#x}, which is no allocated "
                         "chunk's data",
                         field.field, field.what, field.target);
    }
  }
  return true;
}

}  // namespace corvale
