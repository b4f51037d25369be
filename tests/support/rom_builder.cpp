/*
 * Turns a description of a Palm OS 3/4 ROM into the bytes of a ROM file and a record of where each
 * chunk lies, and holds the helpers that tests use to make records, compute the checksum and load
 * or save files. BuildRom first plans chunks without offsets, then settles the sizes, places the
 * chunks, and last writes their bytes, because headers and the directory hold addresses of chunks
 * placed elsewhere. Header fields come after the chunks, and some are read back to derive others,
 * so the order of those writes matters. FixChecksum runs last, over the finished bytes.
 * LeadingBlockOf finds where the ROM begins in a file, and the checksum, extraction and loading
 * helpers rely on it.
 */
#include "support/rom_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "rom/image.h"
#include "rom/layout.h"
#include "support/big_endian.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

// The card header's signature: the program never reads it, but real cards and the file-type
// rules of desktops do.
constexpr std::uint32_t cardSignatureOffset = 8;
// The version-5 reset code's jmp and the entry, as on the Palm IIIc.
constexpr std::uint32_t jmpOpcode = 0x4EFA;
// The entry lies this far into the reset code chunk's data. The jmp at the chunk's start then has
// the displacement 244 - 2 = 242.
constexpr std::uint32_t version5EntryDistance = 244;
// Bytes 546..553 hold the first chunk header; the last 4 bytes of the ROM begin the
// heap's terminating header. Everything between is chunks.
constexpr std::uint32_t heapOverhead = layout4.ChunkHeaderStart(layout4.firstChunkData) + 4;
// In a TRG image the heap list address designates this fixed offset, below the first chunk header,
// and not a system chunk.
constexpr std::uint32_t trgRepairField304Target = 520;

// Rounds up to an even length: 19 gives 20, 20 stays 20. Chunk sizes must stay even because the
// free chain counts distances in 2-byte units.
std::uint32_t Even(std::uint32_t n) { return n + (n & 1); }

// A 4-byte field of a file that may be too short to hold it: 0 then.
std::uint32_t FieldOrZero(const Bytes& b, std::size_t at) {
  return at + 4 > b.size() ? 0 : Get32(b, at);
}

// Writes into the ROM part of the file being built, big-endian; a field that does not fit
// in the file is left out.
class Writer {
 public:
  // Offsets passed to the methods count from `start`, the length of the leading block, so the same
  // ROM offsets work with or without one.
  Writer(Bytes& file, std::uint32_t start) : file_(file), start_(start) {}
  void Put(std::uint32_t offset, int width, std::uint32_t value) {
    // The sum is 64 bits wide so that a huge offset cannot wrap into the file: 0xFFFFFFFC with a
    // start of 0x8000 would become 0x7FFC in 32 bits and overwrite a valid field.
    const std::uint64_t at = std::uint64_t{start_} + offset;
    if (at + static_cast<std::uint64_t>(width) <= file_.size())
      PutBigEndian(file_, at, width, value);
  }
  void Put8(std::uint32_t o, std::uint32_t v) { Put(o, 1, v); }
  void Put16(std::uint32_t o, std::uint32_t v) { Put(o, 2, v); }
  void Put24(std::uint32_t o, std::uint32_t v) { Put(o, 3, v); }
  void Put32(std::uint32_t o, std::uint32_t v) { Put(o, 4, v); }
  // Bytes go in one by one, so a run that crosses the end of the file is cut there, whereas a
  // wider field that crosses it is dropped whole.
  void PutBytes(std::uint32_t offset, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      Put8(offset + static_cast<std::uint32_t>(i), bytes[i]);
  }
  // A text field of `width` bytes: the text, cut to the width, then zeros.
  void PutText(std::uint32_t offset, std::string_view text, std::uint32_t width) {
    for (std::uint32_t i = 0; i < width; ++i)
      Put8(offset + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  // Reads back what was written so far. BuildRom derives fields from this, so an override already
  // in place counts, and a field outside the file reads as 0.
  std::uint32_t Get32At(std::uint32_t offset) const {
    return FieldOrZero(file_, std::size_t{start_} + offset);
  }

 private:
  Bytes& file_;
  std::uint32_t start_;
};

// Free is the head of the free chain and Chain its further members. Filler takes surplus ROM bytes
// but is linked nowhere, and Spacer supplies the 0xFF bytes that must precede a TRG directory.
enum class ChunkKind {
  System,
  Header,
  Record,
  AppInfo,
  SortInfo,
  Directory,
  Filler,
  Free,
  Chain,
  Spacer
};

// A chunk between planning and writing. Its size is fixed when it is planned; its offset stays 0
// until all chunks are in heap order.
struct PlannedChunk {
  ChunkKind kind;
  std::uint32_t index = 0;       // system chunk, database or chain chunk index
  std::uint32_t record = 0;      // record index within its database
  std::uint32_t size = 0;        // whole chunk
  std::uint32_t dataLength = 0;  // meaningful data bytes (pad flag when odd)
  std::uint8_t owner = 0;
  std::uint32_t offset = 0;  // data offset, once placed
};

// Type, creator and ID fields take exactly four bytes: "ab" becomes 'a', 'b', 0, 0 and "abcde"
// loses its 'e'.
std::string Fixed4(const std::string& text) {
  std::string four = text.substr(0, 4);
  four.resize(4, '\0');
  return four;
}

std::uint32_t EntrySize(const DatabasePlan& db) {
  return db.resource ? layout4.resourceEntrySize : layout4.recordEntrySize;
}

// ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an empty
// file and an empty layout, even when BuildRom had already placed chunks.
BuiltRom Fail(const std::string& why) {
  ADD_FAILURE() << "BuildRom: " << why;
  BuiltRom built;
  built.error = why;
  return built;
}

}  // namespace

// The entry holds just the bytes that follow the chunk address in the list: attribute 0x40 with
// unique ID 0x123456 gives 40 12 34 56. BuildRom adds the address once the chunk is placed.
RecordPlan Record(Bytes data, std::uint8_t attribute, std::uint32_t uniqueId) {
  Bytes entry{attribute, 0, 0, 0};
  Put24(entry, 1, uniqueId);
  return RecordPlan{std::move(data), std::move(entry), true};
}

// The entry holds the bytes that come before the chunk address: 'boot' 10001 gives 62 6F 6F 74 27
// 11.
RecordPlan Resource(std::string_view type, std::uint16_t id, Bytes data) {
  const std::string four = Fixed4(std::string(type));
  Bytes entry(four.begin(), four.end());
  entry.resize(6);
  Put16(entry, 4, id);
  return RecordPlan{std::move(data), std::move(entry), true};
}

// The entry counts in the database's list but gets no chunk, and its address is written as 0. This
// differs from a record with empty data, which still has a chunk of its header alone.
RecordPlan ChunklessEntry(Bytes entry) { return RecordPlan{{}, std::move(entry), false}; }

Bytes TextBytes(std::string_view text) { return {text.begin(), text.end()}; }

// The seed shifts the start of the cycle, so chunks with different seeds can be told apart: seed
// 17 starts at 18, and seed 250 starts at 251 and goes on with 1.
Bytes Pattern(std::uint32_t length, std::uint8_t seed) {
  Bytes bytes(length);
  // A 251-byte cycle (prime), never 0x00 or 0xFF, so neither fill byte hides a shift.
  for (std::uint32_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>(1 + (seed + i) % 251);
  return bytes;
}

// The one `within` applies to all fields of `designatedBy`. A chunk whose header fields point to
// different places in its data needs `designatedAt` as well.
SystemChunkPlan SystemChunk(std::uint32_t dataSize, Side side,
                            std::vector<std::uint32_t> designatedBy, std::uint32_t within) {
  SystemChunkPlan chunk;
  chunk.dataSize = dataSize;
  chunk.side = side;
  chunk.designatedBy = std::move(designatedBy);
  chunk.within = within;
  return chunk;
}

// GoogleTest finds this function by argument-dependent lookup and prints a plan with it in failure
// messages.
void PrintTo(const RomPlan& plan, std::ostream* out) {
  *out << "ROM version " << plan.headerVersion << (plan.trg ? ", TRG" : "") << std::hex
       << ", base 0x" << plan.romBase << std::dec;
  if (plan.romSize) *out << ", size " << *plan.romSize;
  if (plan.freeBytes) *out << ", free " << *plan.freeBytes;
  if (plan.leadingBlock) *out << ", leading block of " << plan.leadingBlockLength;
  *out << ", " << plan.databases.size() << " databases, directory "
       << (plan.trg || plan.directoryAbove ? "above" : "below");
  // The free chunk itself is the chain's first member, hence the 1 added to the planned chain
  // chunks.
  if (!plan.chain.empty()) *out << ", " << plan.chain.size() + 1 << " chain chunks";
  if (!plan.chainEndsAtEndMarker) *out << " ending in 0";
}

// Gives six chunks that between them feed the header's address fields. Chunks 4 and 5 lie above
// the free chunk; version 5 enlarges chunk 1 and moves some designations.
std::vector<SystemChunkPlan> DefaultSystemChunks(std::uint16_t headerVersion) {
  std::vector<SystemChunkPlan> chunks(6);
  chunks[0].dataSize = 24;
  chunks[1].dataSize = 80;
  chunks[1].designatedBy = {layout4.resetCodeAddress};
  chunks[2].dataSize = 32;
  chunks[2].designatedBy = {layout4.heapListAddress, layout4.startupCodeAddress};
  chunks[2].within = 0;
  chunks[3].dataSize = 20;
  chunks[3].designatedBy = {layout4.bootEntryOffset};
  chunks[4].dataSize = 40;
  chunks[4].side = Side::Above;
  chunks[4].designatedBy = {layout4.secondStartupCodeAddress, layout4.halEntryOffset};
  chunks[5].dataSize = 18;
  chunks[5].side = Side::Above;
  chunks[5].designatedBy = {layout4.splashScreenAddress, layout4.hardResetScreenAddress};
  chunks[5].within = 2;
  if (headerVersion == 5) {
    // The reset code's jmp lies at the start of these 256 bytes, the entry at 244, and the four
    // bytes before the entry hold their own offset.
    chunks[1].dataSize = 256;
    chunks[1].designatedAt = {{layout4.bootEntryOffset, version5EntryDistance}};
    // This replaces the boot entry field set above. Chunk 3 is designated after chunk 1, so
    // keeping that field here would overwrite the entry that chunk 1 gives.
    chunks[3].designatedBy = {layout4.thirdStartupCodeAddress};
    chunks[5].designatedAt = {{layout4.secondHalEntryOffset, 10}};
  }
  return chunks;
}

// The heap order is: chunks below, a filler if needed, the free chunk, then chunks above. Each
// refusal goes through Fail and yields no partial image.
BuiltRom BuildRom(const RomPlan& plan) {
  const std::vector<SystemChunkPlan> system =
      plan.systemChunks ? *plan.systemChunks : DefaultSystemChunks(plan.headerVersion);
  // The fill stays visible wherever nothing is written: in the data of filler, free and chain
  // chunks and in the extra bytes behind the ROM.
  const std::uint8_t fill = plan.trg ? 0xFF : 0x00;
  // Bytes between a database's entry list and the end of its header chunk. They count as data of
  // that chunk, so its size includes them.
  const std::uint32_t gap = plan.trg ? 0 : 2;
  const bool directoryAbove = plan.trg || plan.directoryAbove;

  // Plan the chunks of each region.
  std::vector<PlannedChunk> below;
  // Each inner list is one unit that stays together: a system chunk, a whole database or a lone
  // block. Chain chunks go between units, so they cannot split a database.
  std::vector<std::vector<PlannedChunk>> aboveItems;
  // The size is rounded up and the data length is not, which is how the writing loop later sees
  // that a pad byte is needed: 19 data bytes give a chunk of 8 + 20 = 28 with length 19.
  auto systemChunk = [&](std::uint32_t i) {
    return PlannedChunk{ChunkKind::System,
                        i,
                        0,
                        layout4.chunkHeaderSize + Even(system[i].dataSize),
                        system[i].dataSize,
                        system[i].owner};
  };
  // Blocks that lie apart from their database, at the end of their side.
  std::vector<PlannedChunk> belowBlocks;
  std::vector<PlannedChunk> aboveBlocks;
  // Lists a database's chunks in heap order: header, AppInfo, SortInfo, then records. A block
  // asked for on the other side goes to belowBlocks or aboveBlocks instead and is missing from the
  // returned list.
  auto database = [&](std::uint32_t i) {
    const DatabasePlan& db = plan.databases[i];
    std::vector<PlannedChunk> chunks;
    const auto count = static_cast<std::uint32_t>(db.records.size());
    chunks.push_back({ChunkKind::Header, i, 0,
                      layout4.chunkHeaderSize + layout4.recordList + EntrySize(db) * count + gap,
                      layout4.recordList + EntrySize(db) * count + gap, db.headerOwner});
    const auto block = [&](ChunkKind kind, const std::optional<Bytes>& data,
                           const std::optional<Side>& blockSide) {
      if (!data) return;
      const auto length = static_cast<std::uint32_t>(data->size());
      const PlannedChunk chunk{kind,          i, 0, layout4.chunkHeaderSize + Even(length), length,
                               db.recordOwner};
      // A block without a side of its own stays with its database, as does one whose side is the
      // same.
      if (!blockSide || *blockSide == db.side)
        chunks.push_back(chunk);
      else
        (*blockSide == Side::Below ? belowBlocks : aboveBlocks).push_back(chunk);
    };
    block(ChunkKind::AppInfo, db.appInfo, db.appInfoSide);
    block(ChunkKind::SortInfo, db.sortInfo, db.sortInfoSide);
    for (std::uint32_t r = 0; r < count; ++r) {
      if (!db.records[r].hasChunk) continue;
      const auto length = static_cast<std::uint32_t>(db.records[r].data.size());
      chunks.push_back({ChunkKind::Record, i, r, layout4.chunkHeaderSize + Even(length), length,
                        db.recordOwner});
    }
    return chunks;
  };
  // The directory's count and each database's record count are 16-bit fields, so a larger number
  // could not be written.
  if (plan.databases.size() > 0xFFFF) return Fail("more than 65535 databases");
  for (std::uint32_t i = 0; i < system.size(); ++i) {
    if (system[i].side == Side::Below)
      below.push_back(systemChunk(i));
    else
      aboveItems.push_back({systemChunk(i)});
  }
  for (std::uint32_t i = 0; i < plan.databases.size(); ++i) {
    if (plan.databases[i].records.size() > 0xFFFF) return Fail("more than 65535 records");
    auto chunks = database(i);
    if (plan.databases[i].side == Side::Below)
      below.insert(below.end(), chunks.begin(), chunks.end());
    else
      aboveItems.push_back(std::move(chunks));
  }
  // Blocks that left a database above the free chunk come after all databases below it, but before
  // a directory that lies there.
  below.insert(below.end(), belowBlocks.begin(), belowBlocks.end());
  for (const PlannedChunk& chunk : aboveBlocks) aboveItems.push_back({chunk});
  const auto dbCount = static_cast<std::uint32_t>(plan.databases.size());
  const PlannedChunk directory{ChunkKind::Directory,
                               0,
                               0,
                               layout4.DirectoryChunkSize(dbCount),
                               layout4.DirectoryChunkSize(dbCount) - layout4.chunkHeaderSize,
                               0};
  if (!directoryAbove) below.push_back(directory);

  std::vector<PlannedChunk> above;
  std::vector<std::uint32_t> chainOrder(plan.chain.size());
  for (std::uint32_t k = 0; k < chainOrder.size(); ++k) chainOrder[k] = k;
  // Links are forward distances, so chain chunks must ascend in the heap. The stable sort keeps
  // the plan's order for chunks with the same `after`.
  std::stable_sort(chainOrder.begin(), chainOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
    return plan.chain[a].after < plan.chain[b].after;
  });
  std::size_t nextChain = 0;
  // `after` counts the units above the free chunk that precede a chain chunk: 0 puts it directly
  // behind the free chunk, 2 behind the second unit.
  auto emitChainUpTo = [&](std::size_t items) {
    while (nextChain < chainOrder.size() && plan.chain[chainOrder[nextChain]].after <= items) {
      const ChainChunkPlan& c = plan.chain[chainOrder[nextChain]];
      above.push_back({ChunkKind::Chain, chainOrder[nextChain], 0,
                       layout4.chunkHeaderSize + Even(c.dataSize), c.dataSize, 0});
      ++nextChain;
    }
  };
  for (std::size_t i = 0; i < aboveItems.size(); ++i) {
    emitChainUpTo(i);
    above.insert(above.end(), aboveItems[i].begin(), aboveItems[i].end());
  }
  // Takes the chain chunks whose `after` reaches or exceeds the number of units, so none is lost.
  // They still come before a directory above.
  emitChainUpTo(SIZE_MAX);
  if (directoryAbove) {
    if (plan.trg) {
      // The TRG repair takes the directory to start after four 0xFF bytes: the free or
      // a chain chunk's fill data gives them, else a small spacer chunk.
      const bool fillBefore =
          above.empty() ? true : (above.back().kind == ChunkKind::Chain && above.back().size >= 12);
      const bool freeBefore = above.empty();
      // A chain chunk gives the four bytes from a size of 12 on: 8 of header and 4 of fill. With
      // nothing above, the free chunk is the neighbour, and a requested free space below 4 bytes
      // is too small.
      if (!fillBefore || (freeBefore && plan.freeBytes && *plan.freeBytes < 4)) {
        above.push_back({ChunkKind::Spacer, 0, 0, 12, 4, 0});
      }
    }
    above.push_back(directory);
  }

  // The sums are 64 bits wide so that an oversized plan is refused by the comparisons below and
  // does not wrap to a small size.
  std::uint64_t others = 0;
  for (const auto& c : below) others += c.size;
  for (const auto& c : above) others += c.size;

  std::uint64_t size = 0;
  std::uint64_t freeSize = 0;
  std::uint64_t fillerSize = 0;
  // The requested free space counts data bytes, so the chunk is 8 larger. With 1000 bytes of other
  // chunks and 100 free, 550 + 1000 + 108 = 1658 bytes are needed. A ROM size of 1700 leaves a
  // filler of 42, while 1662 leaves 4, less than a chunk header, and is refused.
  if (plan.freeBytes) {
    freeSize = std::uint64_t{*plan.freeBytes} + layout4.chunkHeaderSize;
    const std::uint64_t needed = heapOverhead + others + freeSize;
    size = plan.romSize ? *plan.romSize : needed;
    if (size < needed)
      return Fail("the ROM size is too small for the layout and the free space asked for");
    fillerSize = size - needed;
    if (fillerSize != 0 && (fillerSize < layout4.chunkHeaderSize || fillerSize % 2 != 0)) {
      return Fail("the ROM size leaves " + std::to_string(fillerSize) +
                  " bytes, no valid filler chunk");
    }
  } else {
    // Without a requested free space, the free chunk takes all that the others leave, but at least
    // its own header must fit.
    size = plan.romSize ? *plan.romSize : 1048576;
    if (size < heapOverhead + others + layout4.chunkHeaderSize)
      return Fail("the ROM size is too small for the layout");
    freeSize = size - heapOverhead - others;
  }
  if (size > romImageCapacity) return Fail("a ROM size above 8388608");
  // LeadingBlockOf recognises just such lengths. With another one, FixChecksum would look for the
  // ROM at the start of the file.
  if (plan.leadingBlock &&
      (plan.leadingBlockLength == 0 || plan.leadingBlockLength % leadingBlockUnit != 0 ||
       plan.leadingBlockLength >= leadingBlockLimit)) {
    return Fail("a leading block that is no whole number of 32768-byte units below 1 MB");
  }
  if (freeSize > 0xFFFFFF) return Fail("a free chunk too large for its 24-bit size");
  // An odd size would put the next chunk at an odd distance, which a link in 2-byte units cannot
  // express. An odd requested free space without a ROM size ends here too.
  if (freeSize % 2 != 0) return Fail("an odd free chunk size (odd ROM size)");

  std::vector<PlannedChunk> heap = below;
  if (fillerSize != 0)
    heap.push_back({ChunkKind::Filler, 0, 0, static_cast<std::uint32_t>(fillerSize), 0, 0});
  // The free chunk follows the filler, so the chain that starts here does not include the filler.
  heap.push_back({ChunkKind::Free, 0, 0, static_cast<std::uint32_t>(freeSize), 0, 0});
  heap.insert(heap.end(), above.begin(), above.end());
  // Offsets point to data, so adding a whole chunk's size leads from one chunk's data to the next
  // one's: after 554, a chunk with 24 data bytes takes 32 and the next data starts at 586.
  std::uint32_t at = layout4.firstChunkData;
  for (auto& c : heap) {
    c.offset = at;
    at += c.size;
  }

  BuiltRom built;
  RomLayout& layout = built.layout;
  const auto rom = static_cast<std::uint32_t>(size);
  layout.leadingBlock = plan.leadingBlock ? plan.leadingBlockLength : 0;
  layout.romSize = rom;
  layout.systemChunks.resize(system.size());
  layout.databases.resize(plan.databases.size());
  for (std::uint32_t i = 0; i < plan.databases.size(); ++i) {
    // 0 marks an entry without a chunk. No placed chunk has that offset, since the first data lies
    // at 554.
    layout.databases[i].records.assign(plan.databases[i].records.size(), 0);
  }
  std::vector<std::uint32_t> chainOffsets(plan.chain.size());
  // All offsets are recorded before any chunk is written, because a database header names records
  // above it and a directory below the free chunk may name databases above it.
  for (const auto& c : heap) {
    layout.heapOrder.push_back(c.offset);
    switch (c.kind) {
      case ChunkKind::System:
        layout.systemChunks[c.index] = c.offset;
        break;
      case ChunkKind::Header:
        layout.databases[c.index].header = c.offset;
        break;
      case ChunkKind::Record:
        layout.databases[c.index].records[c.record] = c.offset;
        break;
      case ChunkKind::AppInfo:
        layout.databases[c.index].appInfo = c.offset;
        break;
      case ChunkKind::SortInfo:
        layout.databases[c.index].sortInfo = c.offset;
        break;
      case ChunkKind::Directory:
        layout.directory = c.offset;
        break;
      case ChunkKind::Filler:
        layout.filler = c.offset;
        break;
      case ChunkKind::Free:
        layout.freeChunk = c.offset;
        break;
      case ChunkKind::Chain:
        // Chunks arrive here in heap order, so the layout lists the chain ascending and not in the
        // plan's order. The links below depend on this.
        layout.chainChunks.push_back(c.offset);
        break;
      case ChunkKind::Spacer:
        layout.spacer = c.offset;
        break;
    }
  }

  Bytes& file = built.file;
  file.assign(std::size_t{layout.leadingBlock} + rom + plan.extraFileBytes, fill);
  std::fill(file.begin(), file.begin() + layout.leadingBlock, std::uint8_t{0});
  // The header area is zeroed whatever the fill, so that fields the code below leaves alone read
  // as 0 in a TRG image too.
  std::fill(file.begin() + layout.leadingBlock,
            file.begin() + layout.leadingBlock + layout4.firstChunkData, std::uint8_t{0});
  std::fill(file.begin() + layout.leadingBlock + rom - 4, file.begin() + layout.leadingBlock + rom,
            std::uint8_t{0});
  Writer w(file, layout.leadingBlock);
  const std::uint32_t base = plan.romBase;

  // Chunks.
  for (const auto& c : heap) {
    const std::uint32_t p = c.offset;
    // The pad flag is set just for chunks with real contents. A chain chunk of odd length is
    // rounded up as well but carries no flag.
    const bool pad =
        (c.dataLength & 1) != 0 && (c.kind == ChunkKind::System || c.kind == ChunkKind::Record ||
                                    c.kind == ChunkKind::Header || c.kind == ChunkKind::AppInfo ||
                                    c.kind == ChunkKind::SortInfo);
    w.Put8(ChunkFlagsField(p), pad ? layout4.padFlag : 0);
    w.Put24(ChunkSizeField(p), c.size);
    w.Put8(ChunkOwnerField(p), c.owner);
    w.Put24(ChunkLinkField(p), 0);
    // Written explicitly because the byte would otherwise keep the fill, 0xFF in a TRG image.
    if (pad) w.Put8(p + c.dataLength, 0);
    switch (c.kind) {
      case ChunkKind::System: {
        const SystemChunkPlan& s = system[c.index];
        // Without data of its own, chunk 0 starts with 18 and chunk 1 with 35, so a test can tell
        // which chunk an address leads to.
        Bytes data =
            s.data ? *s.data : Pattern(s.dataSize, static_cast<std::uint8_t>(17 * (c.index + 1)));
        // Cuts or extends given data to the planned size. Longer data would run into the next
        // chunk's header.
        data.resize(s.dataSize, 0);
        w.PutBytes(p, data);
        break;
      }
      case ChunkKind::Header: {
        const DatabasePlan& db = plan.databases[c.index];
        w.PutText(p + layout4.dbName, db.name, 32);
        // Bit 0 follows `resource`, whatever the plan's attributes say, so the flag agrees with
        // the entry size used for the list.
        w.Put16(p + layout4.dbAttributes, (db.attributes & ~1u) | (db.resource ? 1u : 0u));
        w.Put16(p + 34, db.version);
        w.Put32(p + 36, db.creationDate);
        w.Put32(p + 40, db.modificationDate);
        // Clears the fill first, as the AppInfo and SortInfo addresses lie in this range of the
        // Palm database header. A database without such a block thus keeps 0 there.
        for (std::uint32_t o = 44; o < layout4.dbType; ++o) w.Put8(p + o, 0);
        const RomLayout::Database& placed = layout.databases[c.index];
        if (placed.appInfo != 0) w.Put32(p + layout4.dbAppInfo, base + placed.appInfo);
        if (placed.sortInfo != 0) w.Put32(p + layout4.dbSortInfo, base + placed.sortInfo);
        w.PutText(p + layout4.dbType, Fixed4(db.type), 4);
        w.PutText(p + layout4.dbCreator, Fixed4(db.creator), 4);
        for (std::uint32_t o = 68; o < layout4.recordCount; ++o) w.Put8(p + o, 0);
        const auto count = static_cast<std::uint32_t>(db.records.size());
        w.Put16(p + layout4.recordCount, count);
        for (std::uint32_t r = 0; r < count; ++r) {
          // The layout's entry numbers start at 1, the records' indexes at 0.
          const std::uint32_t field = layout4.EntryChunkFieldOf(p, r + 1, EntrySize(db));
          const std::uint32_t entry = field - layout4.EntryLocationOffset(EntrySize(db));
          // The carried bytes fill the entry around its 4-byte chunk address.
          Bytes carried = db.records[r].entry;
          // A short entry is filled up with zeros and a long one cut, so it cannot reach into the
          // next entry.
          carried.resize(EntrySize(db) - 4, 0);
          const std::uint32_t chunk = layout.databases[c.index].records[r];
          // Without this test an entry without a chunk would hold the ROM's base address and seem
          // to point to the card header.
          const std::uint32_t address = chunk == 0 ? 0 : base + chunk;
          // A resource entry ends with its address, after type and ID; a record entry begins with
          // it, before attribute and unique ID.
          if (db.resource) {
            w.PutBytes(entry, carried);
          } else {
            w.PutBytes(field + 4, carried);
          }
          w.Put32(field, address);
        }
        if (gap != 0) {
          const std::uint32_t g = p + layout4.recordList + EntrySize(db) * count;
          w.Put8(g, db.gap[0]);
          w.Put8(g + 1, db.gap[1]);
        }
        break;
      }
      case ChunkKind::Record:
        w.PutBytes(p, plan.databases[c.index].records[c.record].data);
        break;
      case ChunkKind::AppInfo:
        w.PutBytes(p, *plan.databases[c.index].appInfo);
        break;
      case ChunkKind::SortInfo:
        w.PutBytes(p, *plan.databases[c.index].sortInfo);
        break;
      case ChunkKind::Directory: {
        w.Put32(p, 0);
        w.Put16(p + layout4.directoryCount, dbCount);
        // Entries follow the plan's order. `zeroEntries` counts from 1 like `k`; a zeroed entry
        // keeps its place and stays in the count.
        for (std::uint32_t k = 1; k <= dbCount; ++k) {
          const bool zero = std::find(plan.zeroEntries.begin(), plan.zeroEntries.end(), k) !=
                            plan.zeroEntries.end();
          w.Put32(layout4.DirectoryEntryField(p, k),
                  zero ? 0 : base + layout.databases[k - 1].header);
        }
        break;
      }
      case ChunkKind::Spacer:
        w.Put32(p, 0xFFFFFFFF);
        break;
      case ChunkKind::Filler:
      case ChunkKind::Free:
      case ChunkKind::Chain:
        break;
    }
  }

  // The free chain in file form: (next - this) / 2, owner byte 0.
  std::vector<std::uint32_t> chain{layout.freeChunk};
  chain.insert(chain.end(), layout.chainChunks.begin(), layout.chainChunks.end());
  for (std::size_t k = 0; k < chain.size(); ++k) {
    // A free chunk at 1000 followed by a chain chunk at 1400 gets the link 200. The last link is
    // the distance to the end marker or stays 0, and LoadOpenForm accepts both endings.
    std::uint32_t link = 0;
    if (k + 1 < chain.size())
      link = (chain[k + 1] - chain[k]) / 2;
    else if (plan.chainEndsAtEndMarker)
      link = (layout4.EndMarkerOf(rom) - chain[k]) / 2;
    w.Put32(layout4.ChainLinkField(chain[k]), link);
  }

  // Card header.
  w.Put32(cardSignatureOffset, plan.cardSignature);
  w.Put16(layout4.headerVersion, plan.headerVersion);
  w.PutText(layout4.cardName, plan.cardName, 32);
  w.PutText(layout4.manufacturer,
            plan.manufacturer ? *plan.manufacturer : (plan.trg ? "TRG Products" : "Test Maker"),
            32);
  w.Put16(80, 1);
  w.Put32(layout4.cardCreated, plan.cardCreated);
  w.Put32(layout4.blockListAddress, plan.cardValue88 ? *plan.cardValue88 : base);
  w.Put32(layout4.bigRomAddress, base);
  w.Put32(layout4.romSize, rom);
  // Store header and heap fields.
  w.PutText(layout4.storeName, plan.storeName, 32);
  w.Put32(layout4.storeCreated, plan.storeCreated);
  w.Put32(layout4.directoryAddress, base + layout.directory);
  w.Put32(layout4.heapSize, rom - layout4.heapStart);
  w.Put32(layout4.freeChunkWords, layout4.FreeChunkWordsFor(layout.freeChunk));

  if (plan.headerVersion == 5) {
    w.PutText(layout4.companyId, Fixed4(plan.companyId), 4);
    w.PutText(layout4.halId, Fixed4(plan.hardwareId), 4);
    w.PutText(layout4.buildText, plan.buildText, 32);
  }

  // Header addresses.
  const auto designate = [&](std::uint32_t field, std::uint32_t target) {
    // A TRG image gets fixed values for these two fields further down, so what the plan designates
    // for them is ignored.
    if (plan.trg && (field == layout4.resetCodeAddress || field == layout4.heapListAddress)) return;
    // These three fields hold an offset from the ROM's start, the others a card address: with base
    // 0x10C00000, offset 0x2A2 is stored as 0x10C002A2.
    const bool plainOffset = field == layout4.bootEntryOffset || field == layout4.halEntryOffset ||
                             field == layout4.secondHalEntryOffset;
    w.Put32(field, plainOffset ? target : base + target);
  };
  for (std::uint32_t i = 0; i < system.size(); ++i) {
    for (std::uint32_t field : system[i].designatedBy) {
      designate(field, layout.systemChunks[i] + system[i].within);
    }
    for (const auto& [field, within] : system[i].designatedAt) {
      designate(field, layout.systemChunks[i] + within);
    }
  }
  if (plan.trg) {
    // The TRG reset code address designates the second chunk of the heap, whatever its kind, so a
    // heap with one chunk has no target for it.
    if (layout.heapOrder.size() < 2) return Fail("a TRG ROM needs at least two chunks");
    w.Put32(layout4.resetCodeAddress, base + layout.heapOrder[1]);
    w.Put32(layout4.heapListAddress, base + trgRepairField304Target);
  }
  if (plan.headerVersion == 5 && w.Get32At(layout4.resetCodeAddress) != 0) {
    // Turns the card address back into a ROM offset, using the low 24 bits of both the address and
    // the base.
    const std::uint32_t reset =
        (w.Get32At(layout4.resetCodeAddress) & 0xFFFFFF) - (base & 0xFFFFFF);
    // A 68000 jmp relative to the program counter counts from its extension word, 2 bytes behind
    // the opcode. The displacement is a signed 16-bit word, so a more distant entry cannot be
    // encoded.
    const std::int64_t displacement =
        std::int64_t{w.Get32At(layout4.bootEntryOffset)} - (reset + 2);
    if (displacement < -32768 || displacement > 32767)
      return Fail("the reset code's jmp cannot reach the entry");
    w.Put16(reset, jmpOpcode);
    w.Put16(reset + 2, static_cast<std::uint32_t>(displacement));
  }
  // Overrides come after the jmp but before the fields below, so those are derived from the
  // overridden values while the jmp keeps the planned target. An override of the ROM size also
  // changes how many bytes the checksum covers.
  for (const auto& [offset, value] : plan.overrides) w.Put32(offset, value);
  // A reset code address of 0 means that no chunk was designated, so there is no place for the
  // field.
  if (plan.headerVersion == 4 && w.Get32At(layout4.resetCodeAddress) != 0) {
    const std::uint32_t target =
        (w.Get32At(layout4.resetCodeAddress) & 0xFFFFFF) - (base & 0xFFFFFF);
    w.Put32(target + layout4.version4FieldDistance,
            w.Get32At(layout4.bootEntryOffset) - layout4.entryFieldAdjustment);
  }
  // Stores in the four bytes before the entry their own offset: for an entry at 830, bytes 826 to
  // 829 hold 826. An entry below 4 has no room for them, and the subtraction would wrap.
  if (plan.headerVersion == 5 && w.Get32At(layout4.bootEntryOffset) >= 4) {
    w.Put32(w.Get32At(layout4.bootEntryOffset) - 4, w.Get32At(layout4.bootEntryOffset) - 4);
  }

  if (plan.leadingBlock) {
    Writer lead(file, 0);
    lead.Put16(layout4.headerVersion, plan.headerVersion);
    lead.PutText(layout4.manufacturer, plan.leadingBlockManufacturer, 32);
    lead.Put32(layout4.bigRomAddress, base);
    // Chosen so that LeadingBlockOf gets the length back: base - ((base - (length - mark)) - mark)
    // = length.
    lead.Put32(layout4.blockListAddress, base - (plan.leadingBlockLength - leadingBlockMark));
  }
  // Must stay the last change to the file, since a later write inside the ROM would make the
  // stored checksum wrong.
  FixChecksum(file);
  return built;
}

namespace {

// The CRC-16 (polynomial 0x1021, from 0) of one byte's worth of shifting, bit by bit as
// the checksum is defined, for each value of the register's high byte: the reference
// computes a byte in one look-up instead of eight steps, so that checking a 4 MB ROM under
// the sanitizers stays well inside a fuzz input's time limit.
struct CrcStepTable {
  std::uint16_t step[256] = {};
  constexpr CrcStepTable() {
    for (std::uint32_t high = 0; high < 256; ++high) {
      auto crc = static_cast<std::uint16_t>(high << 8);
      for (int bit = 0; bit < 8; ++bit) {
        // Starting from high byte 0x01, seven shifts give 0x8000 and the eighth pushes the bit out
        // and leaves 0x1021. The cast drops the bit that leaves the 16-bit register.
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      step[high] = crc;
    }
  }
};
constexpr CrcStepTable crcSteps;

}  // namespace

// The caller must make sure that this many bytes can be read, as nothing here checks the size
// against a buffer.
std::uint16_t ReferenceChecksum(const std::uint8_t* rom, std::uint32_t romSizeValue) {
  std::uint16_t crc = 0;
  for (std::uint32_t i = 0; i < romSizeValue; ++i) {
    // The two checksum bytes are passed over and not counted as zeros, so the result is the same
    // before and after the checksum is stored.
    if (i == layout4.checksumField || i == layout4.checksumField + 1) continue;
    // One table step replaces eight shifts: the register's high byte, combined with the data byte,
    // picks the entry, and the low byte moves up. The index cannot exceed 255.
    crc = static_cast<std::uint16_t>((crc << 8) ^ crcSteps.step[(crc >> 8) ^ rom[i]]);
  }
  return crc;
}

// Gives the length of the block before the ROM, or 0 when the file starts with the ROM or is too
// short to tell. The subtraction is unsigned, so a negative difference becomes a huge length and
// fails the limit.
std::uint32_t LeadingBlockOf(const Bytes& file) {
  if (file.size() < layout4.romSize + 4) return 0;
  const std::uint32_t length = Get32(file, layout4.bigRomAddress) -
                               (Get32(file, layout4.blockListAddress) - leadingBlockMark);
  const bool leading = length != 0 && length % leadingBlockUnit == 0 &&
                       length < leadingBlockLimit && length < file.size();
  return leading ? length : 0;
}

// Also takes files that a test has cut or changed: the sum stops at the end of the file if the
// size field claims more, and a file without room for the checksum stays as it is.
void FixChecksum(Bytes& file) {
  const std::size_t start = LeadingBlockOf(file);
  if (file.size() < start + layout4.checksumField + 2) return;
  const std::uint64_t available = file.size() - start;
  const auto n = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(FieldOrZero(file, start + layout4.romSize), available));
  const std::uint16_t crc = ReferenceChecksum(file.data() + start, n);
  Put16(file, start + layout4.checksumField, crc);
}

// Leaves out a leading block and the bytes behind the ROM. A size field of 0 gives an empty
// result.
Bytes RomBytesOfFile(const Bytes& file) {
  const std::size_t start = LeadingBlockOf(file);
  if (file.size() <= start) return {};
  const std::size_t n =
      std::min<std::size_t>(FieldOrZero(file, start + layout4.romSize), file.size() - start);
  return {file.begin() + static_cast<std::ptrdiff_t>(start),
          file.begin() + static_cast<std::ptrdiff_t>(start + n)};
}

std::span<std::uint8_t, romImageCapacity> WholeImage(RomImage& image) {
  return std::span<std::uint8_t, romImageCapacity>(image.Writable(romImageCapacity).data(),
                                                   romImageCapacity);
}

// Loads a file and rewrites its free chain to card addresses. False means that the chain left the
// ROM or met a chunk with an owner; links converted before that point stay converted.
bool LoadOpenForm(RomImage& image, const Bytes& file) {
  // Without this, a shorter file would leave bytes of the previous contents behind its end.
  image.Clear();
  const std::size_t start = LeadingBlockOf(file);
  const std::size_t n =
      std::min<std::size_t>(file.size() - std::min(start, file.size()), romImageCapacity);
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(std::min(start, file.size())), n,
              WholeImage(image).begin());
  // File form (next - this) / 2 to open form (card address of the next chain chunk).
  std::uint32_t p = layout4.FreeChunkAt(image.Read32(layout4.freeChunkWords));
  for (std::uint32_t steps = 0; steps < romImageCapacity; ++steps) {
    const std::uint32_t size = image.Read32(layout4.romSize);
    // Tested before the range and owner checks, because the end marker is the terminator and not a
    // chunk of the chain.
    if (p == layout4.EndMarkerOf(size)) return true;
    if (layout4.ChainLinkField(p) > size || image.Read8(ChunkOwnerField(p)) != 0) return false;
    const std::uint32_t n2 = image.Read24(ChunkLinkField(p));
    if (n2 == 0) return true;
    // The old link is read first because this write replaces it. With p = 1000 and a link of 200,
    // the field becomes the ROM's address + 1400, and the walk goes on at 1400.
    image.Write32(layout4.ChainLinkField(p), image.Read32(layout4.bigRomAddress) + p + 2 * n2);
    p += 2 * n2;
  }
  return false;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state as well, so this one test covers both
  // opening and writing.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened gives empty bytes, just like an empty file, and does not fail the
// test.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The stream was opened at its end, so the position is the file's size. It must go back to 0
  // before reading.
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvale-test-XXXXXX").string();
  // mkdtemp replaces the six X's in the string itself, so the folder's real name is in `pattern`
  // only after the call.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Removing the contents needs the owner's rights on the folder, which a test may have taken
  // away. The overloads with an error code keep a failed clean-up from throwing out of the
  // destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvale::testing
