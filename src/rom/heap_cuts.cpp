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
#include "rom/step_by_step.h"
#include "rom/stored_addresses.h"

namespace corvale {
namespace {

bool Overlap(std::uint64_t aBegin, std::uint64_t aEnd, std::uint64_t bBegin, std::uint64_t bEnd) {
  return aBegin < bEnd && bBegin < aEnd;
}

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
    // The addresses of a store come in runs that all move alike (the records of one
    // database, the databases above what goes): the stretch the last one lay in is kept.
    if (t - stretchBegin_ < stretchLength_) {
      return address + stretchShift_;
    }
    return CorrectedElsewhere(address, t, chain);
  }

 private:
  // Corrected for an address at `t` outside the stretch kept.
  std::uint32_t CorrectedElsewhere(std::uint32_t address, std::uint32_t t, bool chain) {
    const std::size_t past = CutsBeginningAtOrBefore(t);
    if (past > 0 && t < cuts_[past - 1].zoneEnd) {
      if (!stepByStep_) stepByStep_.emplace(Steps(), free_, base_);
      return stepByStep_->Corrected(address, chain);
    }
    // Outside every zone an address lies past all of a cut's boundaries or before all of
    // them. Below the free chunk it moves down by the cuts it lies past; above it, up by
    // those it lies before.
    const bool below = t <= free_;
    const std::uint64_t shift = below ? 0 - Size(0, std::min(past, belowCount_))
                                      : Size(std::max(past, belowCount_), cuts_.size());
    // So does every address between the zones around it on its side of the free chunk.
    std::uint64_t begin = past > 0 ? cuts_[past - 1].zoneEnd : 0;
    std::uint64_t end = past < cuts_.size() ? cuts_[past].zoneBegin : std::uint64_t{1} << 32;
    if (below) {
      end = std::min<std::uint64_t>(end, std::uint64_t{free_} + 1);
    } else {
      begin = std::max<std::uint64_t>(begin, std::uint64_t{free_} + 1);
    }
    // t lies in it, so it is not empty; a length of 2^32 is kept one short.
    stretchBegin_ = static_cast<std::uint32_t>(begin);
    stretchLength_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - begin, 0xFFFFFFFFu));
    stretchShift_ = static_cast<std::uint32_t>(shift);
    return address + static_cast<std::uint32_t>(shift);
  }

  // A step for each chunk, which relocates at the chunk's data offset, then the entry's.
  std::vector<Step> Steps() const {
    std::vector<Step> steps;
    steps.reserve(chunks_.Chunks().size() + 1);
    for (const ChunkCuts::Chunk& chunk : chunks_.Chunks()) {
      const std::uint32_t begin = chunk.offset - chunks_.HeaderSize();
      steps.push_back({begin, begin + chunk.size, chunk.offset});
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
  // stretchLength_ positions from stretchBegin_ on, outside every zone, that all move by
  // stretchShift_ (modulo 2^32); none at first.
  std::uint32_t stretchBegin_ = 0;
  std::uint32_t stretchLength_ = 0;
  std::uint32_t stretchShift_ = 0;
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
  Chunk* gathered = chunks_.get() + chunkCount_;
  if (count > capacity_ - chunkCount_) return;  // never: the constructors make the room
  const std::uint32_t romEnd = image.RomSize();
  std::uint32_t runBegin = runBegin_;
  std::uint32_t runEnd = runEnd_;  // 0 while there is no run
  std::uint32_t lastSize = lastSize_;
  // A chunk whose header begins at `begin` and whose size is `size`: at least a header
  // long, even, and ending inside the ROM.
  const std::uint32_t headerSize = headerSize_;
  const std::uint32_t alignment = image.Format().chunkAlignment;
  const std::uint32_t firstChunk = image.Format().firstChunkData;
  const auto fits = [romEnd, headerSize, alignment](std::uint32_t begin, std::uint32_t size) {
    return size >= headerSize && size <= romEnd - begin && size % alignment == 0;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t chunk = 0;
    if (!next(i, chunk)) continue;
    const std::uint32_t begin = chunk - headerSize;
    // The common case first, the next chunk of the run: its header lies inside the ROM,
    // where the run ends, and its flags and size are read in one.
    if (begin == runEnd && runEnd != 0) {
      const std::uint32_t size = ChunkSize(image, chunk);
      *gathered++ = {chunk, size};
      if (fits(begin, size)) {
        runEnd = begin + size;
        lastSize = size;
      } else {
        sound_ = false;
      }
      continue;
    }
    const std::uint32_t size = ChunkSize(image, chunk);
    *gathered++ = {chunk, size};
    const bool inside = chunk - firstChunk <= romEnd - firstChunk && fits(begin, size);
    if (!inside) {
      sound_ = false;
      continue;
    }
    if (begin < runEnd) inPlaceOrder_ = false;
    if (runEnd != 0) cuts_.push_back(RunCut(runBegin, runEnd, lastSize));
    runBegin = begin;
    runEnd = begin + size;
    lastSize = size;
  }
  chunkCount_ = static_cast<std::size_t>(gathered - chunks_.get());
  runBegin_ = runBegin;
  runEnd_ = runEnd;
  lastSize_ = lastSize;
}

namespace {

// `value`, hidden from the compiler. FollowRun reads a chunk's header at the offset its
// entry gives, before the entry has been compared with where the run ends, so that the
// read does not wait for the sizes of the chunks before it; once the two are known to be
// equal, the compiler would read at the run's end instead and chain every read to the
// one before (twice the time).
std::uint32_t Opaque(std::uint32_t value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
  asm("" : "+r"(value));
#endif
  return value;
}

// The run of chunks that follows an address list: where it ends, the last chunk's size.
struct RunEnd {
  std::uint32_t end;
  std::uint32_t lastSize;
};

// FollowRun's loop for a format whose chunk header is 8 bytes with the size in the low 24
// bits of its first word, in the format's byte order, and whose chunks have even sizes.
// Reads the fields from `field` up to `fieldEnd`, `step` bytes apart, while each designates
// the chunk at the run's end and that chunk fits within `limit`; stores the chunks at
// `gathered`. Returns where the run ends; `taken` says how many fields were followed.
template <bool little>
RunEnd FollowPalmRun(const std::uint8_t* bytes, std::uint32_t field, std::uint32_t fieldEnd,
                     std::uint32_t step, std::uint32_t shift, std::uint32_t limit, RunEnd run,
                     ChunkCuts::Chunk* gathered, std::uint32_t& taken) {
  constexpr std::uint32_t low24 = cardAddressSpan - 1;
  constexpr std::uint32_t headerSize = 8;
  const auto read32 = [bytes](std::uint32_t offset) {
    const std::uint8_t* at = bytes + offset;
    if constexpr (little) {
      return std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 |
             at[0];
    } else {
      return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
             at[3];
    }
  };
  const std::uint32_t first = field;
  // The field that designates the chunk at the run's end, with the high byte of the first
  // field (never 0, as the run ends within the limit: a field of 0 ends the run), and
  // what the limit leaves past that end. A field whose high byte differs designates the
  // same chunk by its low 24 bits, but ends the loop and goes to Gather, which finds it
  // all the same. The loop keeps to the fewest operations a chunk: it is what the removal
  // of a large database spends most of its time in.
  const std::uint32_t fullShift = (field != fieldEnd ? read32(field) & ~low24 : 0) + shift;
  std::uint32_t expected = run.end + fullShift;
  std::uint32_t room = limit - run.end;
  for (; field != fieldEnd; field += step) {
    const std::uint32_t stored = read32(field);
    const std::uint32_t begin = Opaque(stored - fullShift);
    if (stored != expected) break;
    const std::uint32_t size = read32(begin) & low24;  // begin is the run's end
    // As Gather's test: at least a header long and even (with fewer than 24 bits, size - 8
    // then has neither its top nor its bottom bit), and ending inside the ROM.
    static_assert(headerSize % 2 == 0);
    if (((size - headerSize) & 0x80000001u) != 0 || size > room) break;
    *gathered++ = {begin + headerSize, size};
    expected += size;
    room -= size;
  }
  taken = (field - first) / step;
  if (taken > 0) run = {expected - fullShift, gathered[-1].size};
  return run;
}

}  // namespace

std::size_t ChunkCuts::FollowRun(const RomImage& image, std::uint32_t field, std::size_t count,
                                 std::uint32_t step, std::uint32_t base) {
  const RomFormat& f = image.Format();
  // The chunk header FollowPalmRun knows; any other is left to Gather.
  const bool palmHeader = f.chunkHeaderSize == 8 && f.chunkSize.word == -8 &&
                          f.chunkSize.shift == 0 && f.chunkSize.mask == 0xFFFFFFu &&
                          f.chunkAlignment == 2;
  if (!palmHeader || runEnd_ == 0 || count > capacity_ - chunkCount_) return 0;
  constexpr std::uint32_t low24 = cardAddressSpan - 1;
  // The low 24 bits of the address that designates the data offset of a chunk whose
  // header begins at `begin` are begin + shift, while that sum stays below 16 MB
  // (CardAddressOffset): a stored address designates the run's next chunk exactly when
  // its low 24 bits are that. The run is followed while it ends inside the ROM, with room
  // in the image for the next header, and below that bound; a chunk past it is left to
  // Gather.
  const std::uint32_t shift = (base & low24) + f.chunkHeaderSize;
  if (shift > low24) return 0;
  const std::uint32_t limit =
      std::min({image.RomSize(), romImageCapacity - f.chunkHeaderSize, low24 - shift});
  if (runEnd_ > limit) return 0;
  // The fields to read lie inside the image, and so does every header read (at the run's
  // end, within the limit): the bytes are read straight, in the format's byte order,
  // without the accessors' test of the range.
  if (field > romImageCapacity - 4) return 0;
  count = std::min<std::size_t>(count, (romImageCapacity - 4 - field) / step + 1);
  const auto fieldEnd = static_cast<std::uint32_t>(field + count * step);
  Chunk* gathered = chunks_.get() + chunkCount_;
  const RunEnd run{runEnd_, lastSize_};
  std::uint32_t taken = 0;
  const RunEnd followed = f.byteOrder == ByteOrder::LittleEndian
                              ? FollowPalmRun<true>(image.Bytes().data(), field, fieldEnd, step,
                                                    shift, limit, run, gathered, taken)
                              : FollowPalmRun<false>(image.Bytes().data(), field, fieldEnd, step,
                                                     shift, limit, run, gathered, taken);
  chunkCount_ += taken;
  runEnd_ = followed.end;
  lastSize_ = followed.lastSize;
  return taken;
}

Cut ChunkCuts::RunCut(std::uint32_t begin, std::uint32_t end, std::uint32_t lastSize) const {
  // A chunk of a header alone has its data offset at its end.
  return {begin, end, begin, end + (lastSize == headerSize_ ? 1 : 0)};
}

void ChunkCuts::Settle() {
  if (runEnd_ != 0) cuts_.push_back(RunCut(runBegin_, runEnd_, lastSize_));
  runBegin_ = 0;
  runEnd_ = 0;
  if (!inPlaceOrder_ && sound_) {
    std::sort(cuts_.begin(), cuts_.end(),
              [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < cuts_.size(); ++i) {
      Cut& last = cuts_[kept];
      if (cuts_[i].begin < last.end) {
        sound_ = false;
        break;
      }
      if (cuts_[i].begin == last.end) {
        last.end = cuts_[i].end;
        last.zoneEnd = cuts_[i].zoneEnd;
      } else {
        cuts_[++kept] = cuts_[i];
      }
    }
    cuts_.resize(std::min(cuts_.size(), kept + 1));
  }
  if (!sound_) cuts_.clear();
}

ChunkCuts::ChunkCuts(const RomImage& image, std::span<const std::uint32_t> chunks)
    : ChunkCuts(image.Format(), chunks.size()) {
  Gather(image, chunks.size(), [chunks](std::size_t i, std::uint32_t& chunk) {
    chunk = chunks[i];
    return true;
  });
  Settle();
}

ChunkCuts ChunkCuts::OfDatabase(const RomImage& image, std::uint32_t position) {
  const RomFormat& f = image.Format();
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  const std::uint32_t records = RecordCount(image, header);
  const std::uint32_t entrySize = EntrySize(image, header);
  const std::array<std::uint32_t, 2> blocks = BlockFields(image, header);
  const std::uint32_t base = image.RomBaseAddress();
  ChunkCuts cuts(f, std::size_t{records} + blocks.size() + 1);
  // An entry or block field of 0 designates no chunk. The entries that follow the run
  // go the short way; each other one, the general way.
  for (std::uint32_t index = 1; index <= records; ++index) {
    index += static_cast<std::uint32_t>(
        cuts.FollowRun(image, f.EntryChunkFieldOf(header, index, entrySize), records - index + 1,
                       entrySize, base));
    if (index > records) break;
    cuts.Gather(image, 1, [&](std::size_t, std::uint32_t& chunk) {
      const std::uint32_t stored = image.Read32(f.EntryChunkFieldOf(header, index, entrySize));
      chunk = CardAddressOffset(stored, base);
      return stored != 0;
    });
  }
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
    // A cut's zone ends past the data offset of a last chunk of a header alone; the data
    // offset of one inside the cut is the next chunk's first byte.
    const auto next = std::partition_point(
        cuts_.begin(), cuts_.end(), [offset](const Cut& cut) { return cut.begin <= offset; });
    return next != cuts_.begin() && offset < std::prev(next)->zoneEnd;
  }
  const std::span<const Chunk> chunks = Chunks();
  return std::any_of(chunks.begin(), chunks.end(), [this, offset](const Chunk& chunk) {
    const std::uint32_t begin = chunk.offset - headerSize_;
    return (offset >= begin && offset < begin + chunk.size) || offset == chunk.offset;
  });
}

std::uint32_t DeleteChunksAndEntry(RomImage& image, const ChunkCuts& cuts, std::uint32_t position) {
  const RomFormat& f = image.Format();
  const std::uint32_t count = DatabaseCount(image);
  if (!cuts.Sound() || position < 1 || position > count) return 0;
  const std::uint32_t free = FreeChunkOffset(image);
  const std::uint32_t freeBegin = free - f.chunkHeaderSize;
  const std::uint32_t freeEnd = freeBegin + ChunkSize(image, free);
  const std::uint32_t directory = DirectoryOffset(image);
  const std::uint32_t directoryBegin = directory - f.chunkHeaderSize;
  const std::uint32_t directoryEnd = directoryBegin + ChunkSize(image, directory);
  const std::uint32_t entry = DirectoryEntryOffset(image, position);
  if (!ChunkInsideHeap(image, free) ||
      !ChunkInsideHeap(image, directory,
                       f.directoryList + f.directoryEntrySize * std::uint64_t{count}) ||
      Overlap(freeBegin, freeEnd, directoryBegin, directoryEnd)) {
    return 0;
  }
  // The chunks clear of the free chunk and the directory.
  std::vector<Cut> byPlace;
  byPlace.reserve(cuts.Cuts().size() + 1);
  for (const Cut& cut : cuts.Cuts()) {
    if (Overlap(cut.begin, cut.end, freeBegin, freeEnd) ||
        Overlap(cut.begin, cut.end, directoryBegin, directoryEnd)) {
      return 0;
    }
    byPlace.push_back(cut);
  }
  // The entry's step relocates at the directory's count field, as the entry edits do.
  const std::uint32_t countField = directory + f.directoryCount;
  const Step entryStep{entry, entry + f.directoryEntrySize, countField};
  const Cut entryCut{entryStep.begin, entryStep.end, countField, entryStep.end};
  byPlace.insert(std::upper_bound(byPlace.begin(), byPlace.end(), entryCut,
                                  [](const Cut& a, const Cut& b) { return a.begin < b.begin; }),
                 entryCut);

  // The directory loses the entry; its header and count move with it.
  ChangeChunkSize(image, directory, -static_cast<std::int32_t>(f.directoryEntrySize));
  image.Write16(countField, count - 1);

  Removal removal(std::move(byPlace), free, cuts, entryStep, image.RomBaseAddress());
  MoveOnce(image, removal, free, freeEnd);
  const std::uint64_t belowSize = removal.Size(0, removal.BelowCount());
  image.Add32(f.freeChunkWords, -static_cast<std::int32_t>(belowSize / 2));
  const auto total = static_cast<std::uint32_t>(removal.Size(0, removal.Cuts().size()));
  ChangeChunkSize(image, FreeChunkOffset(image), static_cast<std::int32_t>(total));

  CorrectStoredAddressesWith(
      image, [&](std::uint32_t address) { return removal.Corrected(address, false); });
  CorrectChainLinks(image, [&](std::uint32_t address) { return removal.Corrected(address, true); });
  return total;
}

}  // namespace corvale
