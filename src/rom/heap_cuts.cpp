#include "rom/heap_cuts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

bool Overlap(std::uint64_t aBegin, std::uint64_t aEnd, std::uint64_t bBegin, std::uint64_t bEnd) {
  return aBegin < bEnd && bBegin < aEnd;
}

// One step of the removal as the step-by-step way takes it: the bytes [begin, end) go,
// and the stored addresses are relocated at `boundary`, all in the coordinates from
// before the removal. Below the free chunk, the addresses past the boundary up to the
// free chunk move down by the cut's size; above it, those past the free chunk up to the
// boundary move up by it.
struct Step {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t boundary;
  std::uint32_t Size() const { return end - begin; }
};

// What is cut out in one piece: one stretch of chunks, or the directory entry. Its zone
// holds the positions whose fate depends on the order of the steps: the cut bytes and
// those between them and each boundary (a chunk's data offset, the directory's count
// field for the entry). Only a header address of a damaged image designates one.
struct Cut {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t zoneBegin;
  std::uint32_t zoneEnd;
  std::uint32_t Size() const { return end - begin; }
};

// A Fenwick tree of cut sizes, indexed by place, for where each boundary lies when its
// own step comes.
class SizeTree {
 public:
  explicit SizeTree(std::size_t n) : tree_(n + 1, 0) {}
  void Add(std::size_t index, std::uint64_t size) {
    for (++index; index < tree_.size(); index += index & (0 - index)) tree_[index] += size;
  }
  std::uint64_t Prefix(std::size_t count) const {  // indexes 0 .. count - 1
    std::uint64_t sum = 0;
    for (; count > 0; count -= count & (0 - count)) sum += tree_[count];
    return sum;
  }

 private:
  std::vector<std::uint64_t> tree_;
};

// The relocation of every step in turn, as the step-by-step way makes them: for the
// addresses inside a zone, where the order of the steps decides.
class StepByStep {
 public:
  // `base`: the ROM base address, which no removal changes.
  StepByStep(std::vector<Step> steps, std::uint32_t free, std::uint32_t base)
      : free_(free), base_(base) {
    // Each step's place among the cuts; those below the free chunk come first.
    std::vector<std::uint32_t> byPlace(steps.size());
    for (std::uint32_t i = 0; i < byPlace.size(); ++i) byPlace[i] = i;
    std::sort(byPlace.begin(), byPlace.end(), [&steps](std::uint32_t a, std::uint32_t b) {
      return steps[a].begin < steps[b].begin;
    });
    std::vector<std::uint32_t> placeOf(steps.size());
    for (std::uint32_t place = 0; place < byPlace.size(); ++place) placeOf[byPlace[place]] = place;
    std::size_t belowCount = 0;
    for (const Step& step : steps) belowCount += step.begin < free ? 1 : 0;

    // Where each step's boundary and the free chunk lie when that step comes.
    SizeTree done(steps.size());
    std::uint64_t freeMoved = 0;
    for (const Step& step : steps) {
      const std::size_t place = placeOf[static_cast<std::size_t>(&step - steps.data())];
      const bool below = place < belowCount;
      const auto freeThen = static_cast<std::uint32_t>(free_ - freeMoved);
      std::uint32_t boundary = 0;
      if (below) {
        boundary = static_cast<std::uint32_t>(step.boundary - done.Prefix(place));
        freeMoved += step.Size();
      } else {
        const std::uint64_t atOrPast = done.Prefix(steps.size()) - done.Prefix(place);
        boundary = static_cast<std::uint32_t>(step.boundary + atOrPast);
      }
      taken_.push_back({step.Size(), boundary, freeThen, below});
      done.Add(place, step.Size());
    }
  }

  // `chain`: a free-chain link, which each step tests against the free chunk's new place.
  std::uint32_t Corrected(std::uint32_t address, bool chain) const {
    for (const Taken& step : taken_) {
      if (address == 0) break;
      const std::uint32_t free = chain && step.below ? step.free - step.size : step.free;
      if (InRelocationRange(CardAddressOffset(address, base_), step.boundary, free)) {
        address += step.below ? 0 - step.size : step.size;
      }
    }
    return address;
  }

 private:
  struct Taken {
    std::uint32_t size;
    std::uint32_t boundary;  // where it lies when the step comes
    std::uint32_t free;      // where the free chunk lies then
    bool below;
  };
  std::uint32_t free_;
  std::uint32_t base_;
  std::vector<Taken> taken_;
};

// The cuts in place order (those below the free chunk first) and what the stored
// addresses become once all the steps are done. The cuts lie apart from one another and
// from the free chunk, and so do their zones.
class Removal {
 public:
  // `chunks` and `entry`: the steps in the order they are taken, the chunks then the
  // directory entry.
  // `base`: the ROM base address, which no removal changes.
  Removal(std::vector<Cut> byPlace, std::uint32_t free, const ChunkCuts& chunks, Step entry,
          std::uint32_t base)
      : cuts_(std::move(byPlace)), free_(free), base_(base), chunks_(chunks), entry_(entry) {
    belowCount_ = static_cast<std::size_t>(
        std::partition_point(cuts_.begin(), cuts_.end(),
                             [free](const Cut& cut) { return cut.begin < free; }) -
        cuts_.begin());
    sums_.reserve(cuts_.size() + 1);
    sums_.push_back(0);
    for (const Cut& cut : cuts_) sums_.push_back(sums_.back() + cut.Size());
  }

  const std::vector<Cut>& Cuts() const { return cuts_; }
  std::size_t BelowCount() const { return belowCount_; }
  std::uint64_t Size(std::size_t from, std::size_t to) const { return sums_[to] - sums_[from]; }

  // The stored address `address` once every step is done. `chain`: a free-chain link.
  std::uint32_t Corrected(std::uint32_t address, bool chain) {
    const std::uint32_t t = CardAddressOffset(address, base_);
    const std::size_t past = CutsBeginningAtOrBefore(t);
    if (past > 0 && t < cuts_[past - 1].zoneEnd) {
      if (!stepByStep_) stepByStep_.emplace(Steps(), free_, base_);
      return stepByStep_->Corrected(address, chain);
    }
    // Outside every zone an address lies past all of a cut's boundaries or before all of
    // them. Below the free chunk it moves down by the cuts it lies past; above it, up by
    // those it lies before.
    const std::uint64_t shift = t <= free_ ? 0 - Size(0, std::min(past, belowCount_))
                                           : Size(std::max(past, belowCount_), cuts_.size());
    return address + static_cast<std::uint32_t>(shift);
  }

 private:
  std::vector<Step> Steps() const {
    std::vector<Step> steps;
    steps.reserve(chunks_.Pieces().size() + 1);
    for (const ChunkCuts::Piece& piece : chunks_.Pieces()) {
      const std::uint32_t begin = piece.chunk - chunkHeaderSize;
      steps.push_back({begin, begin + piece.size, piece.chunk});
    }
    steps.push_back(entry_);
    return steps;
  }

  std::size_t CutsBeginningAtOrBefore(std::uint32_t t) const {
    return static_cast<std::size_t>(
        std::partition_point(cuts_.begin(), cuts_.end(),
                             [t](const Cut& cut) { return cut.zoneBegin <= t; }) -
        cuts_.begin());
  }

  std::vector<Cut> cuts_;
  std::uint32_t free_;
  std::uint32_t base_;
  std::size_t belowCount_ = 0;
  std::vector<std::uint64_t> sums_;  // sums_[i]: the sizes of cuts_ 0 .. i - 1
  const ChunkCuts& chunks_;
  Step entry_;
  std::optional<StepByStep> stepByStep_;
};

// Moves the bytes that stay below the free chunk down over the cuts there, and those
// above it up over the cuts there, each once; the bytes left over join the free chunk
// and take the fill byte, as each single move leaves them.
void MoveOnce(RomImage& image, const Removal& removal, std::uint32_t free, std::uint32_t freeEnd) {
  const std::vector<Cut>& cuts = removal.Cuts();
  const std::size_t below = removal.BelowCount();
  const std::uint8_t fill = FillByte(image);
  std::uint8_t* bytes = image.Writable(std::max(free, cuts.back().end)).data();

  // Below: from the lowest cut up to the free chunk's data, its header included.
  if (below > 0) {
    std::uint32_t to = cuts[0].begin;
    for (std::size_t i = 0; i < below; ++i) {
      const std::uint32_t from = cuts[i].end;
      const std::uint32_t until = i + 1 < below ? cuts[i + 1].begin : free;
      if (until > from) std::memmove(bytes + to, bytes + from, until - from);
      to += until - from;
    }
    std::memset(bytes + to, fill, free - to);
  }
  // Above: from the highest cut down to the free chunk's end.
  if (below < cuts.size()) {
    std::uint32_t to = cuts.back().end;
    for (std::size_t i = cuts.size(); i-- > below;) {
      const std::uint32_t until = cuts[i].begin;
      const std::uint32_t from = i > below ? cuts[i - 1].end : freeEnd;
      to -= until - from;
      if (until > from) std::memmove(bytes + to, bytes + from, until - from);
    }
    std::memset(bytes + freeEnd, fill, to - freeEnd);
  }
}

}  // namespace

template <typename Next>
void ChunkCuts::Gather(const RomImage& image, std::size_t count, Next next) {
  // Filled through a pointer, with the run in locals: the image is read a byte type at a
  // time, which may alias anything, and members would be read again after every store.
  Piece* piece = pieces_.get() + pieceCount_;
  if (count > capacity_ - pieceCount_) return;  // never: the constructors make the room
  const std::uint32_t romEnd = image.RomSize();
  std::uint32_t runBegin = run_.begin;
  std::uint32_t runEnd = run_.end;  // 0 while there is no run
  std::uint32_t lastSize = lastSize_;
  // A chunk whose header begins at `begin` and whose size is `size`: at least a header
  // long, even, and ending inside the ROM.
  const auto fits = [romEnd](std::uint32_t begin, std::uint32_t size) {
    return size >= chunkHeaderSize && size <= romEnd - begin && size % 2 == 0;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t chunk = 0;
    if (!next(i, chunk)) continue;
    const std::uint32_t begin = chunk - chunkHeaderSize;
    // The common case first, the next chunk of the run: its header lies inside the ROM,
    // where the run ends, and its flags and size are read in one.
    if (begin == runEnd && runEnd != 0) {
      const std::uint32_t size = image.Read32(begin) & 0xFFFFFFu;
      *piece++ = {chunk, size};
      if (fits(begin, size)) {
        runEnd = begin + size;
        lastSize = size;
      } else {
        sound_ = false;
      }
      continue;
    }
    const std::uint32_t size = ChunkSize(image, chunk);
    *piece++ = {chunk, size};
    const bool inside = chunk - firstChunkData <= romEnd - firstChunkData && fits(begin, size);
    if (!inside) {
      sound_ = false;
      continue;
    }
    if (begin < runEnd) inPlaceOrder_ = false;
    if (runEnd != 0) stretches_.push_back(Closed(runBegin, runEnd, lastSize));
    runBegin = begin;
    runEnd = begin + size;
    lastSize = size;
  }
  pieceCount_ = static_cast<std::size_t>(piece - pieces_.get());
  run_ = {runBegin, runEnd, 0};
  lastSize_ = lastSize;
}

ChunkCuts::Stretch ChunkCuts::Closed(std::uint32_t begin, std::uint32_t end,
                                     std::uint32_t lastSize) {
  // A chunk of a header alone has its data offset at its end.
  return {begin, end, end + (lastSize == chunkHeaderSize ? 1 : 0)};
}

void ChunkCuts::Settle() {
  if (run_.end != 0) stretches_.push_back(Closed(run_.begin, run_.end, lastSize_));
  run_ = {0, 0, 0};
  if (!inPlaceOrder_ && sound_) {
    std::sort(stretches_.begin(), stretches_.end(),
              [](const Stretch& a, const Stretch& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < stretches_.size(); ++i) {
      Stretch& last = stretches_[kept];
      if (stretches_[i].begin < last.end) {
        sound_ = false;
        break;
      }
      if (stretches_[i].begin == last.end) {
        last.end = stretches_[i].end;
        last.zoneEnd = stretches_[i].zoneEnd;
      } else {
        stretches_[++kept] = stretches_[i];
      }
    }
    stretches_.resize(std::min(stretches_.size(), kept + 1));
  }
  if (!sound_) stretches_.clear();
}

ChunkCuts::ChunkCuts(const RomImage& image, std::span<const std::uint32_t> chunks)
    : ChunkCuts(chunks.size()) {
  Gather(image, chunks.size(), [chunks](std::size_t i, std::uint32_t& chunk) {
    chunk = chunks[i];
    return true;
  });
  Settle();
}

ChunkCuts ChunkCuts::OfDatabase(const RomImage& image, std::uint32_t position) {
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  const std::uint32_t records = RecordCount(image, header);
  const std::uint32_t entrySize = EntrySize(image, header);
  const std::array<std::uint32_t, 2> blocks = BlockFields(header);
  const std::uint32_t base = image.Read32(romBase);
  ChunkCuts cuts(std::size_t{records} + blocks.size() + 1);
  // An entry or block field of 0 designates no chunk.
  cuts.Gather(image, records, [&](std::size_t i, std::uint32_t& chunk) {
    const std::uint32_t stored =
        image.Read32(EntryChunkFieldOf(header, static_cast<std::uint32_t>(i) + 1, entrySize));
    chunk = CardAddressOffset(stored, base);
    return stored != 0;
  });
  cuts.Gather(image, blocks.size(), [&](std::size_t i, std::uint32_t& chunk) {
    const std::uint32_t stored = image.Read32(blocks[i]);
    chunk = CardAddressOffset(stored, base);
    return stored != 0;
  });
  cuts.Gather(image, 1, [header](std::size_t, std::uint32_t& chunk) {
    chunk = header;
    return true;
  });
  cuts.Settle();
  return cuts;
}

bool ChunkCuts::Designated(std::uint32_t offset) const {
  if (sound_) {
    // A stretch's zone ends past the data offset of a last chunk of a header alone; the
    // data offset of one inside the stretch is the next chunk's first byte.
    const auto next =
        std::partition_point(stretches_.begin(), stretches_.end(),
                             [offset](const Stretch& stretch) { return stretch.begin <= offset; });
    return next != stretches_.begin() && offset < std::prev(next)->zoneEnd;
  }
  const std::span<const Piece> pieces = Pieces();
  return std::any_of(pieces.begin(), pieces.end(), [offset](const Piece& piece) {
    const std::uint32_t begin = ChunkHeaderStart(piece.chunk);
    return (offset >= begin && offset < begin + piece.size) || offset == piece.chunk;
  });
}

std::uint32_t DeleteChunksAndEntry(RomImage& image, const ChunkCuts& cuts, std::uint32_t position) {
  const std::uint32_t count = DatabaseCount(image);
  if (!cuts.Sound() || position < 1 || position > count) return 0;
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t freeBegin = free - chunkHeaderSize;
  const std::uint32_t freeEnd = freeBegin + ChunkSize(image, free);
  const std::uint32_t directory = DirectoryOffset(image);
  const std::uint32_t directoryBegin = directory - chunkHeaderSize;
  const std::uint32_t directoryEnd = directoryBegin + ChunkSize(image, directory);
  const std::uint32_t entry = DirectoryEntryOffset(image, position);
  if (!ChunkInsideHeap(image, free) ||
      !ChunkInsideHeap(image, directory,
                       directoryList + directoryEntrySize * std::uint64_t{count}) ||
      Overlap(freeBegin, freeEnd, directoryBegin, directoryEnd)) {
    return 0;
  }
  // The chunks clear of the free chunk and the directory.
  std::vector<Cut> byPlace;
  byPlace.reserve(cuts.Stretches().size() + 1);
  for (const ChunkCuts::Stretch& stretch : cuts.Stretches()) {
    if (Overlap(stretch.begin, stretch.end, freeBegin, freeEnd) ||
        Overlap(stretch.begin, stretch.end, directoryBegin, directoryEnd)) {
      return 0;
    }
    byPlace.push_back({stretch.begin, stretch.end, stretch.begin, stretch.zoneEnd});
  }
  // The entry's step relocates at the directory's count field, as the entry edits do.
  const std::uint32_t countField = directory + directoryCount;
  const Step entryStep{entry, entry + directoryEntrySize, countField};
  const Cut entryCut{entryStep.begin, entryStep.end, countField, entryStep.end};
  byPlace.insert(std::upper_bound(byPlace.begin(), byPlace.end(), entryCut,
                                  [](const Cut& a, const Cut& b) { return a.begin < b.begin; }),
                 entryCut);

  // The directory loses the entry; its header and count move with it.
  ChangeChunkSize(image, directory, -static_cast<std::int32_t>(directoryEntrySize));
  image.Write16(countField, count - 1);

  Removal removal(std::move(byPlace), free, cuts, entryStep, image.Read32(romBase));
  MoveOnce(image, removal, free, freeEnd);
  const std::uint64_t belowSize = removal.Size(0, removal.BelowCount());
  image.Add32(freeChunkWords, -static_cast<std::int32_t>(belowSize / 2));
  const auto total = static_cast<std::uint32_t>(removal.Size(0, removal.Cuts().size()));
  ChangeChunkSize(image, FreeChunkOffset(image), static_cast<std::int32_t>(total));

  CorrectStoredAddresses(image,
                         [&](std::uint32_t address) { return removal.Corrected(address, false); });
  CorrectChainLinks(image, [&](std::uint32_t address) { return removal.Corrected(address, true); });
  return total;
}

std::uint32_t DeleteChunksAndEntry(RomImage& image, std::span<const std::uint32_t> chunks,
                                   std::uint32_t position) {
  return DeleteChunksAndEntry(image, ChunkCuts(image, chunks), position);
}

}  // namespace corvale
