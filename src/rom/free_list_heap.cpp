#include "rom/free_list_heap.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/header_references.h"

namespace corvale {

bool HeapChunks::Holds(std::uint64_t data) const {
  const auto it = std::lower_bound(chunks.begin(), chunks.end(), data,
                                   [](std::uint32_t c, std::uint64_t d) { return c < d; });
  return it != chunks.end() && *it == data;
}

std::uint32_t HeapTerminatorData(const RomImage& image) { return EndMarker(image); }
std::uint32_t HeapTerminator(const RomImage& image) {
  return EndMarker(image) - image.Format().chunkHeaderSize;
}

namespace {

// The image's bytes, for the edits that move or fill a stretch at once.
std::uint8_t* Bytes(RomImage& image) { return image.Writable(image.RomSize()).data(); }

std::uint32_t RoundUp(const RomFormat& f, std::uint32_t n) { return n + ChunkPad(f, n); }

// A chunk's header start and end from its data offset.
std::uint32_t StartOf(const RomImage& image, std::uint32_t data) {
  return image.Format().ChunkHeaderStart(data);
}
std::uint32_t EndOf(const RomImage& image, std::uint32_t data) {
  return StartOf(image, data) + ChunkSize(image, data);
}

// The data offsets of every chunk that the store refers to, for an image whose
// references all designate chunk data.
std::set<std::uint32_t> ReferredData(const RomImage& image) {
  std::set<std::uint32_t> referred;
  for (const HeaderReference& r : HeaderReferences(image)) {
    if (ReferenceHeld(image, r))
      referred.insert(static_cast<std::uint32_t>(ReferenceTarget(image, r)));
  }
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t h = DatabaseHeaderOffset(image, position);
    referred.insert(h);
    ForEachDatabaseReference(image, h, [&](std::uint32_t, std::uint32_t t) { referred.insert(t); });
  }
  return referred;
}

bool OneFillByte(const RomImage& image, std::uint32_t data) {
  const std::uint32_t length = ChunkSize(image, data) - image.Format().chunkHeaderSize;
  if (length == 0) return true;
  if (EndOf(image, data) > image.RomSize()) return false;
  const std::uint8_t* bytes = image.Bytes().data() + data;
  const std::uint8_t fill = bytes[0];
  if (fill != 0x00 && fill != 0xFF) return false;
  return std::all_of(bytes, bytes + length, [fill](std::uint8_t b) { return b == fill; });
}

// Whether each chunk counts as free space.
std::vector<bool> FreeSpace(const RomImage& image, const HeapChunks& heap) {
  const std::set<std::uint32_t> referred = ReferredData(image);
  std::vector<bool> free(heap.chunks.size());
  for (std::size_t i = 0; i < heap.chunks.size(); ++i) {
    const std::uint32_t c = heap.chunks[i];
    free[i] = ChunkIsFree(image, c) || (!referred.contains(c) && OneFillByte(image, c));
  }
  return free;
}

// Writes the header of an allocated chunk of the ROM (locked, no link) in front of
// `data`, and that of a free chunk, whose link Relink sets.
void WriteChunk(RomImage& image, std::uint32_t data, std::uint32_t size, std::uint32_t requested,
                std::uint32_t owner) {
  const RomFormat& f = image.Format();
  WriteChunkWords(image, data,
                  {{f.chunkSize, size},
                   {f.chunkSizeAdjustment, size - f.chunkHeaderSize - requested},
                   {f.chunkOwner, owner},
                   {f.chunkLockCount, f.romLockCount},
                   {f.chunkLink, 0}});
}
void WriteFreeChunk(RomImage& image, std::uint32_t data, std::uint32_t size) {
  const RomFormat& f = image.Format();
  WriteChunkWords(image, data, {{f.chunkSize, size}, {f.chunkFree, 1}, {f.chunkLink, 0}});
}

// Joins adjacent free chunks and links the free list through them in address order.
void Relink(RomImage& image) {
  const RomFormat& f = image.Format();
  const HeapChunks heap = ChunksOfHeap(image);
  std::vector<std::uint32_t> free;
  for (std::size_t i = 0; i < heap.chunks.size(); ++i) {
    if (!ChunkIsFree(image, heap.chunks[i])) continue;
    const std::uint32_t data = heap.chunks[i];
    std::uint32_t size = ChunkSize(image, data);
    while (i + 1 < heap.chunks.size() && ChunkIsFree(image, heap.chunks[i + 1])) {
      const std::uint32_t joined = heap.chunks[++i];
      size += ChunkSize(image, joined);
      // The joined chunk's header becomes free data, zero as the rest.
      std::memset(Bytes(image) + StartOf(image, joined), 0, f.chunkHeaderSize);
    }
    WriteFreeChunk(image, data, size);
    free.push_back(data);
  }
  image.Write32(f.freeChunkWords, free.empty() ? 0 : f.FreeChunkWordsFor(free.front()));
  for (std::size_t k = 0; k < free.size(); ++k) {
    const std::uint32_t next = k + 1 < free.size() ? free[k + 1] : HeapTerminatorData(image);
    WriteChunkField(image, free[k], f.chunkLink, (next - free[k]) / 2);
  }
}

// After the bytes of [from, to) moved by `delta`: every reference that designated them
// designates them where they are now, the header fields (a branch encoded anew) first,
// then the directory's entries and the databases' own. The directory and the headers are
// read where they lie after the move.
void Relocate(RomImage& image, std::uint32_t from, std::uint32_t to, std::int32_t delta) {
  const auto moved = [&](std::int64_t target) { return target >= from && target < to; };
  for (const HeaderReference& r : HeaderReferences(image)) {
    if (ReferenceHeld(image, r) && moved(ReferenceTarget(image, r))) MoveReference(image, r, delta);
  }
  const auto fix = [&](std::uint32_t field) {
    const std::uint32_t stored = image.Read32(field);
    if (stored != 0 && moved(image.CardAddressOffset(stored)))
      image.Write32(field, stored + static_cast<std::uint32_t>(delta));
  };
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    fix(DirectoryEntryOffset(image, position));
    ForEachDatabaseReference(image, DatabaseHeaderOffset(image, position),
                             [&](std::uint32_t field, std::uint32_t) { fix(field); });
  }
}

// The highest free chunk below the directory, which the directory grows into or gives
// back to when its entries need the alignment's bytes more or fewer.
std::optional<std::uint32_t> LastFreeChunk(const RomImage& image) {
  const HeapChunks heap = ChunksOfHeap(image);
  for (auto it = heap.chunks.rbegin(); it != heap.chunks.rend(); ++it)
    if (ChunkIsFree(image, *it)) return *it;
  return std::nullopt;
}

// Moves everything from the end of free chunk `free` (`freeSize` bytes) up to the
// directory's first `directoryBytes` data bytes by `delta` (negative: the directory grows
// into it; positive: it gives the bytes back to it), zeroes what the move leaves behind,
// and corrects what it shifted. The caller writes the directory's new chunk header.
void ShiftBelowDirectory(RomImage& image, std::uint32_t free, std::uint32_t freeSize,
                         std::int32_t delta, std::uint32_t directoryBytes) {
  const std::uint32_t d = DirectoryOffset(image);
  const std::uint32_t from = StartOf(image, free) + freeSize;
  const std::uint32_t to = d + directoryBytes;
  std::uint8_t* bytes = Bytes(image);
  std::memmove(bytes + from + delta, bytes + from, to - from);
  const std::uint32_t shrunk = freeSize + static_cast<std::uint32_t>(delta);
  if (shrunk != 0) WriteFreeChunk(image, free, shrunk);
  if (delta > 0) std::memset(bytes + from, 0, static_cast<std::size_t>(delta));
  const std::uint32_t end = to + static_cast<std::uint32_t>(delta);
  std::memset(bytes + end, 0, HeapTerminator(image) - end);
  Relocate(image, from, to, delta);
}

// The directory's requested length for `count` entries.
std::uint32_t DirectoryBytes(const RomFormat& f, std::uint32_t count) {
  return f.directoryList + f.directoryEntrySize * count;
}

// How much the directory chunk grows (positive) or shrinks (negative) for `count` entries
// to become `count + change`.
std::int32_t DirectoryGrowth(const RomFormat& f, std::uint32_t count, std::int32_t change) {
  const std::uint32_t before = RoundUp(f, DirectoryBytes(f, count));
  // Modulo 2^32: a change of -1 takes one entry away.
  const std::uint32_t after =
      RoundUp(f, DirectoryBytes(f, count + static_cast<std::uint32_t>(change)));
  return static_cast<std::int32_t>(after) - static_cast<std::int32_t>(before);
}

// Rewrites the directory's chunk header for `count` entries at its data offset `d`: the
// heap's last chunk, up to the terminator.
void WriteDirectoryChunk(RomImage& image, std::uint32_t d, std::uint32_t count) {
  const RomFormat& f = image.Format();
  WriteChunk(image, d, HeapTerminator(image) - StartOf(image, d), DirectoryBytes(f, count),
             f.headerChunkOwner);
  image.Write16(d + f.directoryCount, count);
}

std::uint32_t ChunksBytes(const RomFormat& f, std::span<const NewChunk> chunks) {
  std::uint32_t total = 0;
  for (const NewChunk& c : chunks) total += f.chunkHeaderSize + RoundUp(f, c.requested);
  return total;
}

// The lowest free chunk that holds `total` bytes of new chunks while the directory grows
// for one more entry out of the last free chunk: the last one holds both, any other the
// chunks alone (a database taken out goes back where it was, the 8 bytes its removal gave
// the free chunk below the directory coming back from there). None when no chunk does.
std::optional<std::uint32_t> PlaceFor(const RomImage& image, std::uint32_t total) {
  const RomFormat& f = image.Format();
  const std::int32_t growth = DirectoryGrowth(f, DatabaseCount(image), 1);
  const std::optional<std::uint32_t> last = LastFreeChunk(image);
  const auto grown = static_cast<std::uint32_t>(std::max(growth, 0));
  if (grown > 0 && (!last || ChunkSize(image, *last) < grown)) return std::nullopt;
  for (const std::uint32_t c : ChunksOfHeap(image).chunks) {
    if (!ChunkIsFree(image, c)) continue;
    const std::uint32_t size = ChunkSize(image, c);
    const std::uint32_t room = last && c == *last ? size - grown : size;
    if (room >= total) return c;
  }
  return std::nullopt;
}

}  // namespace

HeapChunks ChunksOfHeap(const RomImage& image) {
  const RomFormat& f = image.Format();
  const std::uint32_t terminator = HeapTerminator(image);
  HeapChunks heap;
  std::uint32_t data = f.firstChunkData;
  while (StartOf(image, data) < terminator) {
    const std::uint32_t at = StartOf(image, data);
    const std::uint32_t size = ChunkSize(image, data);
    const std::uint32_t adjustment = ChunkField(image, data, f.chunkSizeAdjustment);
    if (size < f.chunkHeaderSize || size % f.chunkAlignment != 0 ||
        size - f.chunkHeaderSize < adjustment || adjustment >= f.chunkAlignment ||
        std::uint64_t{at} + size > terminator)
      return heap;
    heap.chunks.push_back(data);
    data += size;
  }
  return heap;
}

std::uint32_t FreeListBytes(const RomImage& image) {
  const HeapChunks heap = ChunksOfHeap(image);
  const std::vector<bool> free = FreeSpace(image, heap);
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < heap.chunks.size(); ++i)
    if (free[i]) total += ChunkSize(image, heap.chunks[i]);
  return total;
}

std::uint32_t LargestFreeStretch(const RomImage& image) {
  const HeapChunks heap = ChunksOfHeap(image);
  const std::vector<bool> free = FreeSpace(image, heap);
  std::uint32_t largest = 0;
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < heap.chunks.size(); ++i) {
    run = free[i] ? run + ChunkSize(image, heap.chunks[i]) : 0;
    largest = std::max(largest, run);
  }
  return largest;
}

void CollectFreeSpace(RomImage& image) {
  const HeapChunks heap = ChunksOfHeap(image);
  const std::vector<bool> free = FreeSpace(image, heap);
  for (std::size_t i = 0; i < heap.chunks.size(); ++i)
    if (free[i] && !ChunkIsFree(image, heap.chunks[i]))
      WriteFreeChunk(image, heap.chunks[i], ChunkSize(image, heap.chunks[i]));
  Relink(image);
}

std::uint32_t BytesForChunks(const RomImage& image, std::span<const NewChunk> chunks) {
  const RomFormat& f = image.Format();
  const std::int32_t growth = DirectoryGrowth(f, DatabaseCount(image), 1);
  return ChunksBytes(f, chunks) + static_cast<std::uint32_t>(growth);
}

bool HoldsChunks(const RomImage& image, std::span<const NewChunk> chunks) {
  return PlaceFor(image, ChunksBytes(image.Format(), chunks)).has_value();
}

std::optional<std::vector<std::uint32_t>> PlaceChunks(RomImage& image,
                                                      std::span<const NewChunk> chunks) {
  const RomFormat& f = image.Format();
  const std::uint32_t total = ChunksBytes(f, chunks);
  const std::uint32_t count = DatabaseCount(image);
  const std::int32_t growth = DirectoryGrowth(f, count, 1);
  const std::optional<std::uint32_t> last = LastFreeChunk(image);
  const std::optional<std::uint32_t> place = PlaceFor(image, total);
  if (!place) return std::nullopt;
  std::uint32_t placeSize = ChunkSize(image, *place);

  if (growth > 0) {
    ShiftBelowDirectory(image, *last, ChunkSize(image, *last), -growth, DirectoryBytes(f, count));
    WriteDirectoryChunk(image, DirectoryOffset(image), count);
    if (*place == *last) placeSize -= static_cast<std::uint32_t>(growth);
  }

  std::vector<std::uint32_t> placed;
  std::uint32_t at = *place;  // the data offset of the next chunk
  for (const NewChunk& c : chunks) {
    const std::uint32_t size = f.chunkHeaderSize + RoundUp(f, c.requested);
    WriteChunk(image, at, size, c.requested, c.owner);
    std::memset(Bytes(image) + at, 0, size - f.chunkHeaderSize);
    placed.push_back(at);
    at += size;
  }
  if (placeSize > total) WriteFreeChunk(image, at, placeSize - total);
  return placed;
}

void AddDirectoryEntry(RomImage& image, std::uint32_t position, std::uint32_t header) {
  const RomFormat& f = image.Format();
  const std::uint32_t d = DirectoryOffset(image);
  const std::uint32_t count = DatabaseCount(image);
  std::uint8_t* bytes = Bytes(image);
  std::memmove(bytes + f.DirectoryEntryField(d, position + 1),
               bytes + f.DirectoryEntryField(d, position),
               f.directoryEntrySize * (count - (position - 1)));
  image.Write32(f.DirectoryEntryField(d, position), image.OffsetToAddress(header));
  WriteDirectoryChunk(image, d, count + 1);
  Relink(image);
}

void RemoveFromFreeListHeap(RomImage& image, std::uint32_t position) {
  const RomFormat& f = image.Format();
  const std::uint32_t d = DirectoryOffset(image);
  const std::uint32_t count = DatabaseCount(image);
  if (position == 0 || position > count) return;
  const std::uint32_t h = DatabaseHeaderOffset(image, position);

  // Its chunks become free chunks, their data zero.
  std::vector<std::uint32_t> chunks{h};
  ForEachDatabaseReference(image, h, [&](std::uint32_t, std::uint32_t t) { chunks.push_back(t); });
  for (std::uint32_t data : chunks) {
    const std::uint32_t size = ChunkSize(image, data);
    std::memset(Bytes(image) + data, 0, size - f.chunkHeaderSize);
    WriteFreeChunk(image, data, size);
  }

  // Its directory entry goes; a directory shorter by the alignment's bytes gives them to
  // the free chunk below it.
  std::uint8_t* bytes = Bytes(image);
  std::memmove(bytes + f.DirectoryEntryField(d, position),
               bytes + f.DirectoryEntryField(d, position + 1),
               f.directoryEntrySize * (count - position));
  image.Write32(f.DirectoryEntryField(d, count), 0);
  image.Write16(d + f.directoryCount, count - 1);
  Relink(image);
  if (DirectoryGrowth(f, count, -1) < 0) {
    const std::optional<std::uint32_t> last = LastFreeChunk(image);
    ShiftBelowDirectory(image, *last, ChunkSize(image, *last),
                        static_cast<std::int32_t>(f.chunkAlignment), DirectoryBytes(f, count - 1));
    WriteDirectoryChunk(image, DirectoryOffset(image), count - 1);
    Relink(image);
  } else {
    WriteDirectoryChunk(image, d, count - 1);
  }
}

}  // namespace corvale
