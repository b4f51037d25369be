// Taking a database out of the heap in one pass.
//
// Deleting chunks one at a time moves the bytes between each chunk and the free chunk
// and corrects every stored address each time: a database of n records costs n moves and
// n passes over all the addresses of the store. Taking them out together moves every
// byte that stays once, straight to its final place, and corrects every stored address
// once, from a sorted table of what was cut out.
//
// The words of a removal: the chunks that go are gathered into cuts. A cut is bytes that
// go in one piece: a run of chunks that lie one after the other, or the directory entry.
// A database's chunks mostly lie one after the other (an import writes them so), so the
// table holds a few cuts however many records the database has, and the bytes between
// them move in a few block moves. Each cut has a zone, the positions whose fate depends on
// the order in which the chunks are deleted: its bytes and those up to where each of its
// steps relocates the addresses. A step is one deletion of the definition, chunk by chunk
// (step_by_step.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rom/image.h"
#include "rom/rom_format.h"
#include "rom/unwritten_array.h"

namespace corvale {

// [begin, end): the bytes of a cut; [zoneBegin, zoneEnd): its zone.
struct Cut {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t zoneBegin;
  std::uint32_t zoneEnd;
  std::uint32_t Size() const { return end - begin; }
};

// The chunks that go, read from the image as it is now: each chunk's size, and the cuts
// they make together. It describes the image only until the image changes.
class ChunkCuts {
 public:
  // The chunks at the data offsets `chunks` (where they lie now), in the order they are
  // to be deleted.
  ChunkCuts(const RomImage& image, std::span<const std::uint32_t> chunks);
  // Those of database `position` (1 .. count), in the order a removal deletes them: its
  // record chunks in entry order, its AppInfo and SortInfo chunks, then its header chunk.
  static ChunkCuts OfDatabase(const RomImage& image, std::uint32_t position);

  // Whether every chunk lies inside the heap, is of even size and at least a header
  // long, and lies apart from the others: what opening makes sure of.
  bool Sound() const { return sound_; }
  // Whether an address of `offset` designates one of the chunks: one of its bytes, its
  // header included, or its data offset, which for a chunk of a header alone lies just
  // past its bytes.
  bool Designated(std::uint32_t offset) const;

  // A chunk's data offset and its size, read before anything moves.
  struct Chunk {
    std::uint32_t offset;
    std::uint32_t size;
  };
  // In the order they are to be deleted.
  std::span<const Chunk> Chunks() const { return {chunks_.get(), chunkCount_}; }
  // The size of a chunk header in the image the chunks were read from.
  std::uint32_t HeaderSize() const { return headerSize_; }
  // The cuts of the runs of chunks, in place order, when the chunks are sound. A cut's
  // zone begins with it and ends past the data offset of each of its chunks.
  std::span<const Cut> Cuts() const { return cuts_; }

 private:
  // Room for `count` chunks, left unwritten: clearing them would cost as much as
  // gathering them.
  ChunkCuts(const RomFormat& format, std::size_t count)
      : chunks_(UnwrittenArray<Chunk>(count)),
        capacity_(count),
        headerSize_(format.chunkHeaderSize) {}
  // Reads the size of each of the `count` chunks that `next` gives (its data offset, or
  // false for none in that place), after those gathered before, and follows the run.
  // There is room for them.
  template <typename Next>
  void Gather(const RomImage& image, std::size_t count, Next next);
  // Gathers the chunks that the `count` address fields from `field` on, `step` bytes
  // apart, designate for as long as each designates the chunk right after the run so far
  // and that chunk fits: what an import and a ROM's maker lay out. Such a field is only
  // compared with the address that chunk would have. Returns how many it gathered; the
  // field that ended it is left to Gather.
  std::size_t FollowRun(const RomImage& image, std::uint32_t field, std::size_t count,
                        std::uint32_t step, std::uint32_t base);
  // Once every chunk is gathered: the cuts in place order.
  void Settle();
  Cut RunCut(std::uint32_t begin, std::uint32_t end, std::uint32_t lastSize) const;

  std::unique_ptr<Chunk[]> chunks_;
  std::size_t chunkCount_ = 0;
  std::size_t capacity_ = 0;
  std::uint32_t headerSize_ = 0;  // of a chunk header in the image's format
  std::vector<Cut> cuts_;
  std::uint32_t runBegin_ = 0;  // the run being gathered: [runBegin_, runEnd_)
  std::uint32_t runEnd_ = 0;    // 0 while there is none
  std::uint32_t lastSize_ = 0;  // of the run's last chunk
  bool inPlaceOrder_ = true;
  bool sound_ = true;
};

// Deletes the chunks of `cuts`, in their order, then takes directory position `position`
// out of the directory. The image afterwards is byte for byte the one that deleting
// each chunk in turn (the tests' DeleteChunk), followed by closing the entry's 4-byte hole (the
// directory chunk 4 bytes shorter, its count one less, what lies between the entry and the free
// chunk moved over the hole, the free chunk 4 bytes larger, every address relocated),
// gives.
// Needs what opening makes sure of: sound chunks, apart from the free chunk and from the
// directory; a listed position. Returns the bytes the free chunk gained; 0, having
// changed nothing, when that does not hold.
std::uint32_t DeleteChunksAndEntry(RomImage& image, const ChunkCuts& cuts, std::uint32_t position);

}  // namespace corvale
