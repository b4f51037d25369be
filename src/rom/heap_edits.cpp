#include "rom/heap_edits.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "rom/block_mover.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
#include "rom/rom_kind.h"

namespace corvale {

void ResizeFreeSpace(RomImage& image, std::int32_t amount) {
  const RomFormat& f = image.Format();
  // Everything above the free chunk, up to the end of the ROM, moves by `amount`.
  const std::uint32_t above = f.ChunkHeaderStart(NextChunk(image, FreeChunkOffset(image)));
  const std::uint32_t size = image.RomSize();
  MoveBlock(image, above, above + static_cast<std::uint32_t>(amount), size, FillByte(image));
  image.Add32(f.romSize, amount);
  image.Add32(f.heapSize, amount);
  // The old end marker is the upper end of the range, so the link that led to it leads
  // to the new one.
  RelocateAddresses(image, f.EndMarkerOf(size), -amount);
}

void InsertDirectoryEntry(RomImage& image, std::uint32_t position, std::uint32_t header) {
  const RomFormat& f = image.Format();
  const std::uint32_t d = DirectoryOffset(image);
  const std::uint32_t oldCount = image.Read16(d + f.directoryCount);
  ChangeChunkSize(image, d, static_cast<std::int32_t>(f.directoryEntrySize));
  image.Write16(d + f.directoryCount, oldCount + 1);

  // Open a 4-byte hole at the entry by moving what lies between it and the free chunk
  // toward the free chunk, and put the header's address into it. The address is the
  // one from before the move; the relocation below corrects it with all the others.
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t entry = f.DirectoryEntryField(d, position);
  if (d > free) {
    const std::uint32_t afterFree = f.ChunkHeaderStart(NextChunk(image, free));
    MoveBlock(image, afterFree, afterFree - f.directoryEntrySize, entry, FillByte(image));
    image.Write32(entry - f.directoryEntrySize, image.OffsetToAddress(header));
  } else {
    MoveBlock(image, entry, entry + f.directoryEntrySize, free, FillByte(image));
    image.Write32(entry, image.OffsetToAddress(header));
  }
  RelocateAddresses(image, d + f.directoryCount, static_cast<std::int32_t>(f.directoryEntrySize));
}

void CarveFromFreeStart(RomImage& image, std::uint32_t size) {
  const std::uint32_t free = FreeChunkOffset(image);
  ChangeChunkSize(image, free, -static_cast<std::int32_t>(size));
  WriteChunkHeader(image, free + size, ChunkFlags(image, free), ChunkSize(image, free),
                   ChunkOwner(image, free), ChunkLink(image, free));
  image.Add32(image.Format().freeChunkWords, static_cast<std::int32_t>(size / 2));
}

namespace {

// WriteChunkHeader with the format's reading done once: the words of a chunk header, each
// composed of the fields it holds and written once, read first only for the bits no field
// covers, straight into the image's bytes. For many headers in a stretch the accessors'
// test of the range and their walk over the format's fields cost more than the writing.
class ChunkHeaderWriter {
 public:
  explicit ChunkHeaderWriter(const RomFormat& f) : little_(f.byteOrder == ByteOrder::LittleEndian) {
    const ChunkHeaderField fields[] = {f.chunkFlags, f.chunkSize, f.chunkOwner, f.chunkLink};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      std::size_t w = 0;
      while (w < wordCount_ && words_[w].word != fields[i].word) ++w;
      if (w == wordCount_) words_[wordCount_++].word = fields[i].word;
      words_[w].covered |= fields[i].mask << fields[i].shift;
      parts_[i] = {w, fields[i].shift, fields[i].mask};
    }
  }

  // Whether every word lies within the `headerSize` bytes before the data offset.
  bool Within(std::uint32_t headerSize) const {
    for (std::size_t w = 0; w < wordCount_; ++w) {
      if (words_[w].word > -4 || words_[w].word < -static_cast<std::int64_t>(headerSize)) {
        return false;
      }
    }
    return true;
  }

  // The header of the chunk at data offset `chunk`, whose words lie inside `bytes`.
  void Write(std::uint8_t* bytes, std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
             std::uint8_t owner, std::uint32_t link) const {
    const std::uint32_t values[] = {flags, size, owner, link};
    std::uint32_t composed[4] = {};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      composed[parts_[i].word] |= (values[i] & parts_[i].mask) << parts_[i].shift;
    }
    for (std::size_t w = 0; w < wordCount_; ++w) {
      std::uint8_t* at = bytes + chunk + static_cast<std::int64_t>(words_[w].word);
      std::uint32_t kept = 0;
      if (words_[w].covered != 0xFFFFFFFFu) kept = Load(at) & ~words_[w].covered;
      Store(at, kept | composed[w]);
    }
  }

 private:
  std::uint32_t Load(const std::uint8_t* at) const {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return Ordered(value);
  }
  void Store(std::uint8_t* at, std::uint32_t value) const {
    const std::uint32_t ordered = Ordered(value);
    std::memcpy(at, &ordered, sizeof ordered);
  }
  // Between the machine's byte order and the format's.
  std::uint32_t Ordered(std::uint32_t value) const {
    return little_ == (std::endian::native == std::endian::little) ? value
                                                                   : __builtin_bswap32(value);
  }

  struct Word {
    std::int32_t word = 0;  // from the data offset
    std::uint32_t covered = 0;
  };
  struct Part {
    std::size_t word;
    std::uint32_t shift;
    std::uint32_t mask;
  };
  bool little_;
  Word words_[4];
  std::size_t wordCount_ = 0;
  Part parts_[4] = {};
};

// One piece the way a chunk at a time takes it: carved from the free chunk's start,
// then its header, its bytes and its pad written, each through the accessors.
std::uint32_t WriteChunkAtFreeStart(RomImage& image, std::span<const std::uint8_t> bytes,
                                    std::uint8_t owner) {
  if (bytes.empty()) return 0;
  const RomFormat& f = image.Format();
  const std::uint32_t free = FreeChunkOffset(image);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const std::uint32_t pad = ChunkPad(f, length);
  const std::uint32_t size = length + pad + f.chunkHeaderSize;
  // The free chunk's header goes to the end of the new chunk. The new chunk's header, its
  // bytes and its pad byte then cover every byte that header left, so none is filled
  // first.
  CarveFromFreeStart(image, size);
  WriteChunkHeader(image, free, static_cast<std::uint8_t>(pad), size, owner, 0);
  const auto writable = image.Writable(std::uint64_t{free} + length);
  if (std::uint64_t{free} + length <= writable.size()) {
    std::memcpy(writable.data() + free, bytes.data(), length);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) image.Write8(free + i, bytes[i]);
  }
  for (std::uint32_t i = 0; i < pad; ++i) image.Write8(free + length + i, 0);
  return image.OffsetToAddress(free);
}

}  // namespace

std::vector<std::uint32_t> WriteChunksAtFreeStart(
    RomImage& image, std::span<const std::span<const std::uint8_t>> pieces, std::uint8_t owner) {
  const RomFormat& f = image.Format();
  std::vector<std::uint32_t> addresses(pieces.size(), 0);
  const std::uint32_t free = FreeChunkOffset(image);
  std::uint64_t total = 0;
  for (const std::span<const std::uint8_t> bytes : pieces) {
    if (!bytes.empty()) total += bytes.size() + ChunkPad(f, bytes.size()) + f.chunkHeaderSize;
  }
  // Carving the chunks in turn moves the free chunk's header through the place of every
  // new chunk's header, and gives it the same fields each time but for its size. The new
  // header then writes the same words there, and keeps of what lay there only the bits no
  // field covers, which the free chunk's header kept as well: when every write lies inside
  // the image, the free chunk's header is written at its last place alone, with what the
  // first carving read.
  const ChunkHeaderWriter header(f);
  if (!header.Within(f.chunkHeaderSize) || free < f.chunkHeaderSize || total > 0xFFFFFFFFu ||
      free + total > romImageCapacity) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      addresses[i] = WriteChunkAtFreeStart(image, pieces[i], owner);
    }
    return addresses;
  }
  const std::uint8_t freeFlags = ChunkFlags(image, free);
  const std::uint32_t freeSize = ChunkSize(image, free);
  const std::uint8_t freeOwner = ChunkOwner(image, free);
  const std::uint32_t freeLink = ChunkLink(image, free);
  std::uint8_t* const bytes = image.Writable(free + total).data();
  std::uint32_t at = free;  // the data offset of the next chunk
  std::uint32_t words = 0;  // what the free chunk's word count gains
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::span<const std::uint8_t> piece = pieces[i];
    if (piece.empty()) continue;
    const auto length = static_cast<std::uint32_t>(piece.size());
    const std::uint32_t pad = ChunkPad(f, length);
    const std::uint32_t size = length + pad + f.chunkHeaderSize;
    header.Write(bytes, at, static_cast<std::uint8_t>(pad), size, owner, 0);
    std::memcpy(bytes + at, piece.data(), length);
    std::memset(bytes + at + length, 0, pad);
    addresses[i] = image.OffsetToAddress(at);
    at += size;
    words += size / 2;
  }
  if (at != free) {
    const auto carved = static_cast<std::uint32_t>(total);
    WriteChunkHeader(image, at, freeFlags, freeSize - carved, freeOwner, freeLink);
    image.Add32(f.freeChunkWords, static_cast<std::int32_t>(words));
  }
  return addresses;
}

}  // namespace corvale
