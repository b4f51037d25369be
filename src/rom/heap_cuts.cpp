#include "rom/heap_cuts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/relocation.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// One step of the removal as the step-by-step way takes it: the bytes [begin, end) go,
// and the stored addresses are relocated at `boundary`, all in the coordinates from
// before the removal. Below the free chunk, the addresses past the boundary up to the
// free chunk move down by the cut's size; above it, those past the free chunk up to the
// boundary move up by it.
struct Cut {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t boundary;
  std::uint32_t Size() const { return end - begin; }
  // The positions whose fate depends on the order of the steps: the cut bytes and those
  // between them and the boundary. Only a header address of a damaged image designates
  // one.
  std::uint32_t ZoneBegin() const { return std::min(begin, boundary); }
  std::uint32_t ZoneEnd() const { return std::max(end, boundary + 1); }
};

bool Overlap(std::uint64_t aBegin, std::uint64_t aEnd, std::uint64_t bBegin, std::uint64_t bEnd) {
  return aBegin < bEnd && bBegin < aEnd;
}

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

// The cuts in place order (those below the free chunk first) and what the stored
// addresses become once all the steps are done. The cuts lie apart from one another and
// from the free chunk, and each boundary lies inside or just before its own cut, so the
// boundaries and the zones are in place order too.
class Removal {
 public:
  Removal(std::vector<Cut> byPlace, std::vector<std::uint32_t> order, std::uint32_t free)
      : cuts_(std::move(byPlace)), order_(std::move(order)), free_(free) {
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

  // The stored address `address` once every step is done. `chain`: a free-chain link,
  // which each step tests against the free chunk's new place.
  std::uint32_t Corrected(std::uint32_t address, bool chain) {
    const std::uint32_t t = CardAddressOffset(address);
    if (InAZone(t)) return StepByStep(address, chain);
    // Below the free chunk an address moves down by the cuts whose boundary it lies
    // past; above it, up by those whose boundary lies at or past it.
    const std::uint64_t shift =
        t <= free_ ? 0 - Size(0, FirstBoundaryAtOrPast(t, 0, belowCount_))
                   : Size(FirstBoundaryAtOrPast(t, belowCount_, cuts_.size()), cuts_.size());
    return address + static_cast<std::uint32_t>(shift);
  }

 private:
  std::size_t FirstBoundaryAtOrPast(std::uint32_t t, std::size_t from, std::size_t to) const {
    return static_cast<std::size_t>(
        std::partition_point(cuts_.begin() + static_cast<std::ptrdiff_t>(from),
                             cuts_.begin() + static_cast<std::ptrdiff_t>(to),
                             [t](const Cut& cut) { return cut.boundary < t; }) -
        cuts_.begin());
  }

  bool InAZone(std::uint32_t t) const {
    // The zones are apart, so only the last one that begins at or before t can hold it.
    const auto next = std::partition_point(cuts_.begin(), cuts_.end(),
                                           [t](const Cut& cut) { return cut.ZoneBegin() <= t; });
    return next != cuts_.begin() && t < std::prev(next)->ZoneEnd();
  }

  // The relocation of every step in turn, as the step-by-step way makes them.
  std::uint32_t StepByStep(std::uint32_t address, bool chain) {
    if (boundaryAtStep_.empty()) WorkOutSteps();
    for (std::size_t step = 0; step < order_.size() && address != 0; ++step) {
      const std::size_t index = order_[step];
      const Cut& cut = cuts_[index];
      const bool below = index < belowCount_;
      const std::uint32_t free =
          chain && below ? freeAtStep_[step] - cut.Size() : freeAtStep_[step];
      if (InRelocationRange(CardAddressOffset(address), boundaryAtStep_[step], free)) {
        address += below ? 0 - cut.Size() : cut.Size();
      }
    }
    return address;
  }

  // Where each step's boundary and the free chunk lie when that step comes.
  void WorkOutSteps() {
    SizeTree done(cuts_.size());
    std::uint64_t freeMoved = 0;
    for (const std::uint32_t index : order_) {
      const Cut& cut = cuts_[index];
      freeAtStep_.push_back(static_cast<std::uint32_t>(free_ - freeMoved));
      if (index < belowCount_) {
        boundaryAtStep_.push_back(static_cast<std::uint32_t>(cut.boundary - done.Prefix(index)));
        freeMoved += cut.Size();
      } else {
        const std::uint64_t atOrPast = done.Prefix(cuts_.size()) - done.Prefix(index);
        boundaryAtStep_.push_back(static_cast<std::uint32_t>(cut.boundary + atOrPast));
      }
      done.Add(index, cut.Size());
    }
  }

  std::vector<Cut> cuts_;
  std::vector<std::uint32_t> order_;  // the steps in the order they are taken: indexes of cuts_
  std::uint32_t free_;
  std::size_t belowCount_ = 0;
  std::vector<std::uint64_t> sums_;  // sums_[i]: the sizes of cuts_ 0 .. i - 1
  std::vector<std::uint32_t> boundaryAtStep_;
  std::vector<std::uint32_t> freeAtStep_;
};

// Moves the bytes that stay below the free chunk down over the cuts there, and those
// above it up over the cuts there, each once; the bytes left over join the free chunk
// and take the fill byte, as each single move leaves them.
void MoveOnce(const Removal& removal, std::uint32_t free, std::uint32_t freeEnd) {
  const std::vector<Cut>& cuts = removal.Cuts();
  const std::size_t below = removal.BelowCount();
  std::uint8_t* image = WritableImage(std::max(free, cuts.back().end)).data();
  const std::uint8_t fill = FillByte();

  // Below: from the lowest cut up to the free chunk's data, its header included.
  if (below > 0) {
    std::uint32_t to = cuts[0].begin;
    for (std::size_t i = 0; i < below; ++i) {
      const std::uint32_t from = cuts[i].end;
      const std::uint32_t until = i + 1 < below ? cuts[i + 1].begin : free;
      if (until > from) std::memmove(image + to, image + from, until - from);
      to += until - from;
    }
    std::memset(image + to, fill, free - to);
  }
  // Above: from the highest cut down to the free chunk's end.
  if (below < cuts.size()) {
    std::uint32_t to = cuts.back().end;
    for (std::size_t i = cuts.size(); i-- > below;) {
      const std::uint32_t until = cuts[i].begin;
      const std::uint32_t from = i > below ? cuts[i - 1].end : freeEnd;
      to -= until - from;
      if (until > from) std::memmove(image + to, image + from, until - from);
    }
    std::memset(image + freeEnd, fill, to - freeEnd);
  }
}

}  // namespace

std::uint32_t DeleteChunksAndEntry(std::span<const std::uint32_t> chunks, std::uint32_t position) {
  const std::uint32_t count = DatabaseCount();
  if (position < 1 || position > count) return 0;
  const std::uint32_t free = FreeChunkOffset();
  const std::uint32_t freeBegin = free - chunkHeaderSize;
  const std::uint32_t freeEnd = freeBegin + ChunkSize(free);
  const std::uint32_t directory = DirectoryOffset();
  const std::uint32_t directoryBegin = directory - chunkHeaderSize;
  const std::uint32_t directoryEnd = directoryBegin + ChunkSize(directory);
  const std::uint32_t entry = DirectoryEntryOffset(position);
  if (!ChunkInsideHeap(free) ||
      !ChunkInsideHeap(directory, directoryList + directoryEntrySize * std::uint64_t{count}) ||
      Overlap(freeBegin, freeEnd, directoryBegin, directoryEnd)) {
    return 0;
  }

  // The steps in the order they are taken: the chunks, then the entry, whose step
  // relocates at the directory's count field as the entry edits do.
  std::vector<Cut> steps;
  steps.reserve(chunks.size() + 1);
  const std::uint32_t romEnd = RomSize();
  for (const std::uint32_t chunk : chunks) {
    // Inside the heap, of even size and clear of the free chunk and the directory.
    const std::uint32_t size = ChunkSize(chunk);
    const std::uint64_t begin = std::uint64_t{chunk} - chunkHeaderSize;
    const std::uint64_t end = begin + size;
    if (chunk < firstChunkData || end > romEnd || size < chunkHeaderSize || size % 2 != 0 ||
        Overlap(begin, end, freeBegin, freeEnd) ||
        Overlap(begin, end, directoryBegin, directoryEnd)) {
      return 0;
    }
    steps.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), chunk});
  }
  steps.push_back({entry, entry + directoryEntrySize, directory + directoryCount});

  // In place order. A database's record chunks mostly are already; the few steps after
  // them (its header chunk and the entry, which lie elsewhere) are put among them by a
  // search each.
  std::vector<std::uint32_t> order(steps.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto byBegin = [&steps](std::uint32_t a, std::uint32_t b) {
    return steps[a].begin < steps[b].begin;
  };
  constexpr std::ptrdiff_t fewStragglers = 8;
  const auto sortedEnd = std::is_sorted_until(order.begin(), order.end(), byBegin);
  if (order.end() - sortedEnd > fewStragglers) {
    std::sort(order.begin(), order.end(), byBegin);
  } else {
    for (auto straggler = sortedEnd; straggler != order.end(); ++straggler) {
      std::rotate(std::upper_bound(order.begin(), straggler, *straggler, byBegin), straggler,
                  straggler + 1);
    }
  }
  std::vector<Cut> byPlace;
  byPlace.reserve(steps.size());
  for (const std::uint32_t i : order) byPlace.push_back(steps[i]);
  for (std::size_t i = 1; i < byPlace.size(); ++i) {
    if (byPlace[i].begin < byPlace[i - 1].end) return 0;
  }
  // Each step's place among the cuts, for the step-by-step corrections.
  std::vector<std::uint32_t> placeOfStep(steps.size());
  for (std::uint32_t place = 0; place < order.size(); ++place) placeOfStep[order[place]] = place;

  // The directory loses the entry; its header and count move with it.
  ChangeChunkSize(directory, -static_cast<std::int32_t>(directoryEntrySize));
  Write16(directory + directoryCount, count - 1);

  Removal removal(std::move(byPlace), std::move(placeOfStep), free);
  MoveOnce(removal, free, freeEnd);
  const std::uint64_t belowSize = removal.Size(0, removal.BelowCount());
  Add32(freeChunkWords, -static_cast<std::int32_t>(belowSize / 2));
  const auto total = static_cast<std::uint32_t>(removal.Size(0, steps.size()));
  ChangeChunkSize(FreeChunkOffset(), static_cast<std::int32_t>(total));

  CorrectStoredAddresses([&](std::uint32_t address) { return removal.Corrected(address, false); });
  CorrectChainLinks([&](std::uint32_t address) { return removal.Corrected(address, true); });
  return total;
}

}  // namespace corvale
