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
// and the stored addresses are relocated at `boundary` (all in the coordinates from
// before the removal). Below the free chunk, addresses past the boundary up to the free
// chunk move down by the size; above it, addresses from the free chunk up to the
// boundary move up by it.
struct Cut {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t boundary;
  bool below;
  std::uint32_t Size() const { return end - begin; }
  // The positions whose fate depends on the order of the steps: inside the cut bytes, or
  // between them and the boundary. Nothing but a header address of a damaged image
  // designates one.
  std::uint32_t ZoneBegin() const { return std::min(begin, boundary); }
  std::uint32_t ZoneEnd() const { return std::max(end, boundary + 1); }
};

// Sums of cut sizes over a sorted list of boundaries, for the closed form.
struct SortedCuts {
  std::vector<std::uint32_t> boundaries;  // ascending
  std::vector<std::uint64_t> sums;        // sums[i]: the sizes of cuts 0 .. i - 1

  explicit SortedCuts(std::vector<Cut> cuts) {
    std::sort(cuts.begin(), cuts.end(),
              [](const Cut& a, const Cut& b) { return a.boundary < b.boundary; });
    sums.push_back(0);
    for (const Cut& cut : cuts) {
      boundaries.push_back(cut.boundary);
      sums.push_back(sums.back() + cut.Size());
    }
  }
  // The sizes of the cuts whose boundary lies below t.
  std::uint64_t Below(std::uint32_t t) const {
    return sums[std::lower_bound(boundaries.begin(), boundaries.end(), t) - boundaries.begin()];
  }
  // The sizes of the cuts whose boundary lies at t or above.
  std::uint64_t AtOrAbove(std::uint32_t t) const { return sums.back() - Below(t); }
};

// A Fenwick tree of cut sizes over positions in a sorted list, for where each boundary
// lies when its own step comes.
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

class Removal {
 public:
  Removal(std::vector<Cut> steps, std::uint32_t free)
      : steps_(std::move(steps)), free_(free), zones_(steps_) {
    std::vector<Cut> below;
    std::vector<Cut> above;
    for (const Cut& cut : steps_) (cut.below ? below : above).push_back(cut);
    below_ = SortedCuts(below);
    above_ = SortedCuts(above);
    std::sort(zones_.begin(), zones_.end(),
              [](const Cut& a, const Cut& b) { return a.ZoneBegin() < b.ZoneBegin(); });
  }

  // The stored address `address` once every step is done. `chain`: a free-chain link,
  // which each step tests against the free chunk's new place.
  std::uint32_t Corrected(std::uint32_t address, bool chain) {
    const std::uint32_t t = CardAddressOffset(address);
    if (InAZone(t)) return StepByStep(address, chain);
    const std::uint64_t shift = t <= free_ ? 0 - below_.Below(t) : above_.AtOrAbove(t);
    return address + static_cast<std::uint32_t>(shift);
  }

 private:
  bool InAZone(std::uint32_t t) const {
    // The zones are apart, so only the last one beginning at or below t can hold it.
    auto next =
        std::upper_bound(zones_.begin(), zones_.end(), t,
                         [](std::uint32_t x, const Cut& cut) { return x < cut.ZoneBegin(); });
    return next != zones_.begin() && t < std::prev(next)->ZoneEnd();
  }

  // The relocation of every step in turn, as the step-by-step way makes them.
  std::uint32_t StepByStep(std::uint32_t address, bool chain) {
    if (boundaryAtStep_.empty()) WorkOutSteps();
    for (std::size_t i = 0; i < steps_.size() && address != 0; ++i) {
      const Cut& cut = steps_[i];
      const std::uint32_t free = chain && cut.below ? freeAtStep_[i] - cut.Size() : freeAtStep_[i];
      if (InRelocationRange(CardAddressOffset(address), boundaryAtStep_[i], free)) {
        address += cut.below ? 0 - cut.Size() : cut.Size();
      }
    }
    return address;
  }

  // Where each step's boundary and the free chunk lie when that step comes.
  void WorkOutSteps() {
    std::vector<std::uint32_t> belowOrder;
    std::vector<std::uint32_t> aboveOrder;
    for (const Cut& cut : steps_) (cut.below ? belowOrder : aboveOrder).push_back(cut.boundary);
    std::sort(belowOrder.begin(), belowOrder.end());
    std::sort(aboveOrder.begin(), aboveOrder.end());
    SizeTree belowDone(belowOrder.size());
    SizeTree aboveDone(aboveOrder.size());
    std::uint64_t freeMoved = 0;
    for (const Cut& cut : steps_) {
      freeAtStep_.push_back(static_cast<std::uint32_t>(free_ - freeMoved));
      if (cut.below) {
        const auto index = static_cast<std::size_t>(
            std::lower_bound(belowOrder.begin(), belowOrder.end(), cut.boundary) -
            belowOrder.begin());
        boundaryAtStep_.push_back(
            static_cast<std::uint32_t>(cut.boundary - belowDone.Prefix(index)));
        belowDone.Add(index, cut.Size());
        freeMoved += cut.Size();
      } else {
        const auto index = static_cast<std::size_t>(
            std::lower_bound(aboveOrder.begin(), aboveOrder.end(), cut.boundary) -
            aboveOrder.begin());
        const std::uint64_t atOrAbove =
            aboveDone.Prefix(aboveOrder.size()) - aboveDone.Prefix(index);
        boundaryAtStep_.push_back(static_cast<std::uint32_t>(cut.boundary + atOrAbove));
        aboveDone.Add(index, cut.Size());
      }
    }
  }

  std::vector<Cut> steps_;
  std::uint32_t free_;
  std::vector<Cut> zones_;
  SortedCuts below_{{}};
  SortedCuts above_{{}};
  std::vector<std::uint32_t> boundaryAtStep_;
  std::vector<std::uint32_t> freeAtStep_;
};

bool Overlap(std::uint64_t aBegin, std::uint64_t aEnd, std::uint64_t bBegin, std::uint64_t bEnd) {
  return aBegin < bEnd && bBegin < aEnd;
}

// Moves the bytes that stay below the free chunk down over the cuts there, and those
// above it up over the cuts there, each once; the bytes left over join the free chunk and
// take the fill byte, as each single move leaves them.
void MoveOnce(std::vector<Cut> cuts, std::uint32_t free, std::uint32_t freeEnd) {
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
  std::uint8_t* image = RomImage().data();
  const std::uint8_t fill = FillByte();
  const auto firstAbove =
      std::find_if(cuts.begin(), cuts.end(), [](const Cut& c) { return !c.below; });

  // Below: from the lowest cut up to the free chunk's data, its header included.
  if (cuts.begin() != firstAbove) {
    std::uint32_t to = cuts.front().begin;
    for (auto cut = cuts.begin(); cut != firstAbove; ++cut) {
      const std::uint32_t from = cut->end;
      const std::uint32_t until = std::next(cut) != firstAbove ? std::next(cut)->begin : free;
      std::memmove(image + to, image + from, until - from);
      to += until - from;
    }
    std::memset(image + to, fill, free - to);
  }
  // Above: from the highest cut down to the free chunk's end.
  if (firstAbove != cuts.end()) {
    std::uint32_t to = cuts.back().end;
    for (auto cut = cuts.end(); cut != firstAbove;) {
      --cut;
      const std::uint32_t until = cut->begin;
      const std::uint32_t from = cut != firstAbove ? std::prev(cut)->end : freeEnd;
      to -= until - from;
      std::memmove(image + to, image + from, until - from);
    }
    std::memset(image + freeEnd, fill, to - freeEnd);
  }
}

}  // namespace

bool DeleteChunksAndEntry(std::span<const std::uint32_t> chunks, std::uint32_t position) {
  const std::uint32_t count = DatabaseCount();
  if (position < 1 || position > count) return false;
  const std::uint32_t free = FreeChunkOffset();
  const std::uint32_t freeBegin = free - chunkHeaderSize;
  const std::uint32_t freeEnd = freeBegin + ChunkSize(free);
  const std::uint32_t directory = DirectoryOffset();
  const std::uint32_t directoryBegin = directory - chunkHeaderSize;
  const std::uint32_t directoryEnd = directoryBegin + ChunkSize(directory);
  const std::uint32_t entry = DirectoryEntryOffset(position);
  if (!ChunkInsideHeap(free) || !ChunkInsideHeap(directory, 6 + 4 * std::uint64_t{count}) ||
      Overlap(freeBegin, freeEnd, directoryBegin, directoryEnd)) {
    return false;
  }

  std::vector<Cut> steps;
  steps.reserve(chunks.size() + 1);
  for (const std::uint32_t chunk : chunks) {
    const std::uint32_t size = ChunkSize(chunk);
    if (!ChunkInsideHeap(chunk) || size % 2 != 0) return false;
    const std::uint32_t begin = chunk - chunkHeaderSize;
    if (Overlap(begin, begin + size, freeBegin, freeEnd) ||
        Overlap(begin, begin + size, directoryBegin, directoryEnd)) {
      return false;
    }
    steps.push_back({begin, begin + size, chunk, chunk < free});
  }
  // The entry's step relocates at the directory's count field, as the entry edits do.
  steps.push_back({entry, entry + 4, directory + directoryCount, directory < free});
  std::vector<Cut> byPlace = steps;
  std::sort(byPlace.begin(), byPlace.end(),
            [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < byPlace.size(); ++i) {
    if (byPlace[i].begin < byPlace[i - 1].end) return false;
  }

  // The directory loses the entry; its header and count move with it.
  ChangeChunkSize(directory, -4);
  Write16(directory + directoryCount, count - 1);

  std::uint32_t belowSize = 0;
  std::uint32_t total = 0;
  for (const Cut& cut : steps) {
    total += cut.Size();
    if (cut.below) belowSize += cut.Size();
  }
  MoveOnce(std::move(byPlace), free, freeEnd);
  Add32(freeChunkWords, -static_cast<std::int32_t>(belowSize / 2));
  ChangeChunkSize(FreeChunkOffset(), static_cast<std::int32_t>(total));

  Removal removal(std::move(steps), free);
  CorrectStoredAddresses([&](std::uint32_t address) { return removal.Corrected(address, false); });
  CorrectChainLinks([&](std::uint32_t address) { return removal.Corrected(address, true); });
  return true;
}

}  // namespace corvale
