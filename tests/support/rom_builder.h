// Builds real Palm OS ROM images for tests, in file form, from a short description.
//
// The heap is laid out end to end from its first chunk (header at 546, data at 554) up to
// the end marker (data offset romSize + 4), in this order:
//
//   [system chunks Below] [databases Below] [directory, if below] [filler, if any]
//   [free chunk] [chain chunks and Above items, see ChainChunkPlan::after]
//   [system chunks Above] [databases Above] [spacer, TRG only] [directory, if above]
//   [4 zero bytes: the start of the heap's terminating header, up to romSize]
//
// A database is its header chunk followed by its record chunks. Every chunk has an even
// size; odd data gets the pad flag and a zero pad byte. Free and unused bytes hold the
// fill byte (0xFF in a TRG ROM, else 0x00). The checksum at 112 is correct.
//
// Header addresses (resetCodeAddress, heapListAddress/308/312/342/346, in version 5 also
// thirdStartupCodeAddress, and the plain image offsets bootEntryOffset/halEntryOffset, in version 5
// also secondHalEntryOffset) designate the system chunks that name them in `designatedBy` or
// `designatedAt`, so that an edit on either side of the free chunk moves some of them.
// In header version 4 the 32-bit field 62 bytes past the target of resetCodeAddress holds
// bootEntryOffset - 4, as saving writes it. In version 5 the reset code (resetCodeAddress's
// target) begins with a jmp (0x4EFA and a 16-bit displacement) to the entry at
// bootEntryOffset, the longword just before the entry holds bootEntryOffset - 4, and the card
// header holds the company and hardware IDs and the build text.
//
// A TRG ROM is laid out so that the TRG repair at opening finds the real values again:
// resetCodeAddress designates the heap's second chunk, heapListAddress holds bigRomAddress + 520,
// and the directory is the last chunk, preceded by four 0xFF bytes (the free chunk's
// data or a 12-byte spacer chunk) with nothing but 0x00 after its last entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rom/image.h"
#include "rom/layout.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {

using Bytes = std::vector<std::uint8_t>;

// Which side of the free chunk a chunk lies on.
enum class Side { Below, Above };

// One record entry of a database with, unless `hasChunk` is false, its record chunk.
struct RecordPlan {
  Bytes data;
  // The carried bytes of the entry: for a record database its attribute byte and 3-byte
  // unique ID (4 bytes), for a resource database its 4-byte type and 2-byte ID (6 bytes).
  // Padded with zeros or cut to that length.
  Bytes entry;
  // False: the entry's chunk address is 0 and no chunk is laid out (`data` is ignored).
  bool hasChunk = true;
};

// A record of a record database: attribute byte, 24-bit unique ID, data.
RecordPlan Record(Bytes data, std::uint8_t attribute = 0, std::uint32_t uniqueId = 0);
// A resource of a resource database: 4-character type, 16-bit ID, data.
RecordPlan Resource(std::string_view type, std::uint16_t id, Bytes data);
// An entry without a chunk (chunk address 0).
RecordPlan ChunklessEntry(Bytes entry = {});
// Bytes of a text, no terminator.
Bytes TextBytes(std::string_view text);
// `length` bytes of a repeating pattern that starts at `seed`, so a shifted byte shows.
Bytes Pattern(std::uint32_t length, std::uint8_t seed = 1);

struct DatabasePlan {
  std::string name;              // up to 32 bytes; exactly 32 leaves no terminator
  bool resource = false;         // sets bit 0 of the attributes (the byte at header + 33)
  std::string type = "DATA";     // 4 bytes, zero bytes allowed; shorter is zero-padded
  std::string creator = "test";  // 4 bytes, likewise
  std::uint16_t attributes = 0;  // bit 0 is taken from `resource`
  std::uint16_t version = 1;
  std::uint32_t creationDate = 0xB5C0'0000;
  std::uint32_t modificationDate = 0xB5C0'0000;
  std::vector<RecordPlan> records;
  // The AppInfo and SortInfo blocks, each a chunk of its own (owner `recordOwner`) whose
  // card address the header's field at 52 or 56 holds; none (field 0) when unset. By
  // default they lie right after the header chunk, before the records; a side of their
  // own puts them at the end of that side instead (below: before the directory, if it is
  // below; above: after the Above items), so that header and blocks straddle the free
  // chunk.
  std::optional<Bytes> appInfo = {};
  std::optional<Bytes> sortInfo = {};
  std::optional<Side> appInfoSide = {};
  std::optional<Side> sortInfoSide = {};
  // The 2 bytes after the record list; not laid out in a TRG ROM.
  std::uint8_t gap[2] = {0, 0};
  Side side = Side::Below;
  std::uint8_t headerOwner = 0xF1;  // owner byte of the header chunk
  std::uint8_t recordOwner = 0xF2;  // owner byte of the record chunks
};

// A chunk that no directory lists: stands for the system's own chunks and carries the
// targets of the header addresses.
struct SystemChunkPlan {
  std::uint32_t dataSize = 16;  // odd sizes get the pad flag
  Side side = Side::Below;
  // Header fields (resetCodeAddress, heapListAddress, ..., bootEntryOffset, halEntryOffset) that
  // designate this chunk's data offset + `within`. A field no chunk names holds 0.
  std::vector<std::uint32_t> designatedBy;
  std::uint32_t within = 0;
  // Header fields that designate this chunk's data offset + their own distance.
  std::map<std::uint32_t, std::uint32_t> designatedAt;
  std::optional<Bytes> data;  // default: Pattern(dataSize, seed derived from its index)
  std::uint8_t owner = 0x80;
};

SystemChunkPlan SystemChunk(std::uint32_t dataSize, Side side,
                            std::vector<std::uint32_t> designatedBy = {}, std::uint32_t within = 0);

// A further chunk of the free chain after the free chunk (owner 0, fill byte data).
struct ChainChunkPlan {
  std::uint32_t dataSize = 24;
  // How many Above items (system chunks Above, then databases Above, in that order) lie
  // between the free chunk and this chain chunk. The chain runs in address order, so
  // chunks with equal `after` keep their given order.
  std::uint32_t after = 0;
};

struct RomPlan {
  std::uint16_t headerVersion = 3;
  bool trg = false;  // manufacturer "TRG Products", fill byte 0xFF, no record-list gap
  std::uint32_t romBase = 0x10C0'0000;
  // The ROM size. Unset: 1048576, or, with `freeBytes` set, exactly what the layout
  // needs. Both set: the difference becomes an unowned filler chunk below the free chunk.
  std::optional<std::uint32_t> romSize;
  std::optional<std::uint32_t> freeBytes;  // exact free space; else whatever is left
  std::uint32_t extraFileBytes = 0;        // fill bytes written after the ROM

  // A leading block (a small ROM) of `leadingBlockLength` bytes in front of the ROM,
  // whose bytes 104 and 88 hold bigRomAddress and bigRomAddress - (leadingBlockLength - 512) so
  // that opening drops it, whose 12 holds the header version and whose 48 holds
  // `leadingBlockManufacturer`.
  bool leadingBlock = false;
  std::uint32_t leadingBlockLength = leadingBlockUnit;
  std::string leadingBlockManufacturer = "Boot Loader";

  // The card header's signature at image offset 8, which every Palm OS card carries.
  std::uint32_t cardSignature = 0xFEED'BEEF;
  std::string cardName = "Test Card";
  std::optional<std::string> manufacturer;  // default "TRG Products" or "Test Maker"
  std::uint32_t cardCreated = 0xB000'0000;
  std::optional<std::uint32_t> cardValue88;  // default: bigRomAddress (no leading-block match)
  // Version 5 only: the card header's company and hardware IDs and build text.
  std::string companyId = "palm";
  std::string hardwareId = "test";
  std::string buildText = "2001-02-23 19:13:30 58630";
  std::string storeName = "Test Store";
  std::uint32_t storeCreated = 0xB600'0000;

  // Default: DefaultSystemChunks(headerVersion). The TRG layout needs at least two Below chunks,
  // the second of at least 66 bytes (resetCodeAddress's target).
  std::optional<std::vector<SystemChunkPlan>> systemChunks;
  std::vector<DatabasePlan> databases;  // in directory order
  bool directoryAbove = false;          // forced in a TRG ROM
  // Directory entries that hold 0 (positions from 1); their database is still laid out.
  std::vector<std::uint32_t> zeroEntries;

  std::vector<ChainChunkPlan> chain;  // further chain chunks
  bool chainEndsAtEndMarker = true;   // else the last link is 0

  // Raw 32-bit values written at image offsets after the layout and the version-5 jmp,
  // before the longword before the entry (versions 4 and 5, which follows them) and the
  // checksum.
  std::map<std::uint32_t, std::uint32_t> overrides;
};

// A one-line summary, so that a parameterised test names its ROM readably.
void PrintTo(const RomPlan& plan, std::ostream* out);

// Six system chunks: at 554 (designated by nothing), the second chunk of 80 bytes for
// resetCodeAddress, Below chunks for heapListAddress (non-TRG), 308 and bootEntryOffset, and
// Above chunks for 312 with halEntryOffset and for 342 and 346. In version 5 the second
// chunk is the boot code, 256 bytes with resetCodeAddress at its start and bootEntryOffset 244
// bytes in (as on the Palm IIIc); thirdStartupCodeAddress takes bootEntryOffset's Below chunk, and
// secondHalEntryOffset designates 10 bytes into the chunk of 342 and 346.
std::vector<SystemChunkPlan> DefaultSystemChunks(std::uint16_t headerVersion = 3);

// Where the builder put things, as image offsets (after a leading block is dropped).
struct RomLayout {
  std::uint32_t leadingBlock = 0;  // the leading block's length, 0 when the file has none
  std::uint32_t romSize = 0;
  std::uint32_t freeChunk = 0;
  std::vector<std::uint32_t> chainChunks;  // further chain chunks, in chain order
  std::uint32_t directory = 0;
  std::vector<std::uint32_t> systemChunks;  // in the plan's order
  struct Database {
    std::uint32_t header = 0;
    std::vector<std::uint32_t> records;  // 0 for an entry without a chunk
    std::uint32_t appInfo = 0;           // 0 when the database has no such block
    std::uint32_t sortInfo = 0;
  };
  std::vector<Database> databases;       // in directory order
  std::vector<std::uint32_t> heapOrder;  // every chunk's data offset, ascending
  std::uint32_t filler = 0;              // filler chunk, 0 when none
  std::uint32_t spacer = 0;              // TRG spacer chunk, 0 when none
};

struct BuiltRom {
  Bytes file;  // empty when the description does not fit; `error` says why
  RomLayout layout;
  std::string error;
};

// Lays out the ROM. A description that cannot fit (free chunk below 8 bytes, ROM over
// 8388608 bytes...) fails the running test with a message and gives an empty file.
BuiltRom BuildRom(const RomPlan& plan);
inline Bytes BuildRomFile(const RomPlan& plan) { return BuildRom(plan).file; }

// The length of the leading block a file begins with, by the rule of opening (a card
// header whose bigRomAddress - (blockListAddress - 512) is a whole number of 32768-byte units below
// 1 MB, shorter than the file); 0 when it has none.
std::uint32_t LeadingBlockOf(const Bytes& file);

// Recomputes and stores the checksum of a file image (after its leading block, if the
// file has one).
void FixChecksum(Bytes& file);
// The byte-wise CRC-16 (polynomial 0x1021, initial 0) of the first `romSizeValue` bytes
// of `rom`, with bytes 112 and 113 left out. Independent of the shipped checksum.
std::uint16_t ReferenceChecksum(const std::uint8_t* rom, std::uint32_t romSizeValue);

// The whole of `image`, romImageCapacity bytes, for writing: for tests that build or damage
// bytes anywhere in it. The whole image counts as used from then on.
std::span<std::uint8_t, romImageCapacity> WholeImage(RomImage& image);

// Copies a built file into `image` (cleared first; a leading block dropped)
// and turns its free chain into open form, without growing it: for core tests that
// must not depend on the opening code. Returns false when the chain is malformed.
bool LoadOpenForm(RomImage& image, const Bytes& file);

// The ROM bytes of a file (after a leading block, the first romSize bytes).
Bytes RomBytesOfFile(const Bytes& file);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// A unique folder under the system's temporary folder, removed with all its contents
// when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path File(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvale::testing
