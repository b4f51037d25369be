#include "rom/chunks.h"

#include <iterator>
#include <utility>

#include "rom/free_list_heap.h"
#include "rom/image.h"
#include "rom/layout.h"
namespace corvale {

bool ChunkInsideHeap(const RomImage& image, std::uint32_t chunk, std::uint64_t dataBytes) {
  const RomFormat& f = image.Format();
  const std::uint64_t size = ChunkSize(image, chunk);
  return chunk >= f.firstChunkData &&
         chunk - std::uint64_t{f.chunkHeaderSize} + size <= image.RomSize() &&
         size >= f.chunkHeaderSize + dataBytes;
}

void WriteChunkField(RomImage& image, std::uint32_t chunk, const ChunkHeaderField& field,
                     std::uint32_t value) {
  const std::uint32_t word = image.Format().ChunkWord(chunk, field);
  const std::uint32_t kept = image.Read32(word) & ~(field.mask << field.shift);
  image.Write32(word, kept | ((value & field.mask) << field.shift));
}

void ChangeChunkSize(RomImage& image, std::uint32_t chunk, std::int32_t amount) {
  WriteChunkField(image, chunk, image.Format().chunkSize,
                  ChunkSize(image, chunk) + static_cast<std::uint32_t>(amount));
}

std::uint32_t NextChunk(const RomImage& image, std::uint32_t chunk) {
  return chunk + ChunkSize(image, chunk);
}

void WriteChunkHeader(RomImage& image, std::uint32_t chunk, std::uint8_t flags, std::uint32_t size,
                      std::uint8_t owner, std::uint32_t link) {
  const RomFormat& f = image.Format();
  // Each word of the header is written once, composed of the fields it holds, and read
  // first only for the bits no field covers: the header usually lies in bytes no edit
  // has touched yet, and reading them would wait for them.
  const std::pair<const ChunkHeaderField&, std::uint32_t> fields[] = {
      {f.chunkFlags, flags}, {f.chunkSize, size}, {f.chunkOwner, owner}, {f.chunkLink, link}};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const std::int32_t word = fields[i].first.word;
    bool written = false;  // by an earlier field of the same word
    for (std::size_t j = 0; j < i; ++j) written = written || fields[j].first.word == word;
    if (written) continue;
    std::uint32_t covered = 0;
    std::uint32_t value = 0;
    for (const auto& [field, fieldValue] : fields) {
      if (field.word != word) continue;
      covered |= field.mask << field.shift;
      value |= (fieldValue & field.mask) << field.shift;
    }
    const std::uint32_t at = f.ChunkWord(chunk, fields[i].first);
    const std::uint32_t kept = covered == 0xFFFFFFFFu ? 0 : image.Read32(at) & ~covered;
    image.Write32(at, kept | value);
  }
}

void WriteChunkWords(RomImage& image, std::uint32_t chunk,
                     std::initializer_list<ChunkFieldValue> fields) {
  const RomFormat& f = image.Format();
  for (const auto* it = fields.begin(); it != fields.end(); ++it) {
    const std::int32_t word = it->field.word;
    bool written = false;  // with an earlier field of the same word
    for (const auto* before = fields.begin(); before != it; ++before)
      written = written || before->field.word == word;
    if (written) continue;
    std::uint32_t value = 0;
    for (const ChunkFieldValue& other : fields) {
      if (other.field.word == word) value |= (other.value & other.field.mask) << other.field.shift;
    }
    image.Write32(f.ChunkWord(chunk, it->field), value);
  }
}

std::uint8_t ChunkFlags(const RomImage& image, std::uint32_t chunk) {
  return static_cast<std::uint8_t>(ChunkField(image, chunk, image.Format().chunkFlags));
}
std::uint8_t ChunkOwner(const RomImage& image, std::uint32_t chunk) {
  return static_cast<std::uint8_t>(ChunkField(image, chunk, image.Format().chunkOwner));
}
std::uint32_t ChunkLink(const RomImage& image, std::uint32_t chunk) {
  return ChunkField(image, chunk, image.Format().chunkLink);
}

std::uint32_t FreeChunkOffset(const RomImage& image) {
  const RomFormat& f = image.Format();
  return f.FreeChunkAt(image.Read32(f.freeChunkWords));
}

std::uint32_t FreeBytes(const RomImage& image) {
  const RomFormat& f = image.Format();
  if (f.heapDiscipline == HeapDiscipline::FreeList) return FreeListBytes(image);
  return ChunkSize(image, FreeChunkOffset(image)) - f.chunkHeaderSize;
}

std::uint32_t EndMarker(const RomImage& image) {
  return image.Format().EndMarkerOf(image.RomSize());
}

}  // namespace corvale
