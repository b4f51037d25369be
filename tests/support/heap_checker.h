// Reads a ROM image into a logical model and checks its heap, for tests.
//
// The checker has its own reading of the format and uses none of the ROM core's code,
// so a fault in the core cannot hide itself. The model leaves out everything that a
// correct move changes (stored address values, chunk positions) and keeps what it must
// not change: texts, header bytes, record bytes, and for every header address the chunk
// and the bytes it designates. Compare the models before and after an operation; only
// the intended change may appear.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale::testing {

// How the free chain's links are stored: file form, (next - this) / 2 with owner byte
// 0; open form, the card address of the next chain chunk's data.
enum class LinkForm { File, Open };

// What a stored header address designates.
struct AddressModel {
  std::uint32_t field = 0;   // image offset of the header field
  bool zero = false;         // the stored value is 0 (nothing designated)
  std::uint8_t topByte = 0;  // top byte of the stored card address (0 for bootEntryOffset/122)
  // The chunk the designated position lies in, by its size and the distance of the
  // position from its data offset; inChunk false when it lies in no chunk (the heap
  // header, beyond the ROM).
  bool inChunk = false;
  std::uint32_t chunkSize = 0;
  std::int32_t within = 0;   // negative: inside the chunk's header
  std::uint32_t offset = 0;  // the designated image offset, only when not in a chunk
  Bytes first16;             // up to 16 bytes from the designated position, within its chunk
  friend bool operator==(const AddressModel&, const AddressModel&) = default;
};

struct RecordModel {
  Bytes entry;            // the entry's bytes other than its chunk address (4 or 6)
  bool hasChunk = false;  // chunk address not 0
  Bytes data;             // the chunk's data: size - 8, less the pad byte when flagged
  friend bool operator==(const RecordModel&, const RecordModel&) = default;
};

// An AppInfo or SortInfo block: whether the header designates one, and its chunk's data.
struct BlockModel {
  bool present = false;
  Bytes data;  // size - 8, less the pad byte when flagged
  friend bool operator==(const BlockModel&, const BlockModel&) = default;
};

struct DatabaseModel {
  bool present = false;  // false for a directory entry of 0 (nothing else is read)
  // Header bytes 0 to 75: name, attributes, ..., type, creator, ...; the AppInfo and
  // SortInfo fields (52 to 59), card addresses that an edit moves, read as zeros: the
  // blocks below stand for them.
  Bytes header;
  std::string name;  // for reading; derived from `header`
  std::string typeCreator;
  bool resource = false;
  BlockModel appInfo;
  BlockModel sortInfo;
  std::vector<RecordModel> records;
  Bytes gap;  // the record-list gap bytes (none in a TRG ROM)
  friend bool operator==(const DatabaseModel&, const DatabaseModel&) = default;
};

struct HeapModel {
  std::uint16_t headerVersion = 0;
  std::string cardName;
  std::string manufacturer;
  std::uint32_t cardCreated = 0;
  std::uint32_t romBase = 0;
  std::uint32_t romSize = 0;
  std::uint32_t heapSize = 0;
  // Version 5 only: the company and hardware IDs and the build text.
  Bytes companyId;
  Bytes hardwareId;
  std::string buildText;
  std::string storeName;
  std::uint32_t storeCreated = 0;
  // resetCodeAddress, heapListAddress, 308, 312, 342, 346, in version 5 thirdStartupCodeAddress,
  // then in header versions 4 and 5 bootEntryOffset and halEntryOffset, in version 5
  // secondHalEntryOffset (their image offsets taken as positions). In version 3 the fields at 0
  // and 122 are kept as raw values below.
  std::vector<AddressModel> headerAddresses;
  std::uint32_t rawOffset0 = 0;    // version 3 only, else 0
  std::uint32_t rawOffset122 = 0;  // version 3 only, else 0
  std::uint32_t directoryChunkSize = 0;
  std::vector<DatabaseModel> databases;        // in directory order
  std::uint32_t freeBytes = 0;                 // the free chunk's size less 8
  std::vector<std::uint32_t> chainChunkSizes;  // further chain chunks, in chain order
  bool chainEndsAtEndMarker = false;           // else with a link of 0
  friend bool operator==(const HeapModel&, const HeapModel&) = default;
};

// The model of the first romSize bytes of `rom` (a plain image, no leading block).
// Decoding never reads outside `rom`; for a damaged heap it gives what it can.
HeapModel DecodeHeap(std::span<const std::uint8_t> rom, LinkForm form);
// An open image, in either layout: one of the byte-swapped test layout is read with its
// byte order turned back.
HeapModel DecodeOpenImage(const RomImage& image);
// A file's bytes in file form (a leading block dropped).
HeapModel DecodeFile(const Bytes& file);

// Every problem found in the physical heap, as readable lines; empty when sound:
// chunks end to end from 546 to the end marker; the free chunk of freeChunkWords is
// one of them; directoryAddress, every non-zero directory entry, AppInfo, SortInfo and
// record chunk address designate the data offset of a chunk, no chunk twice; the directory chunk
// is 8 + 6 + 4 * count bytes, a header chunk 8 + 78 + entry size * records + gap, a
// record chunk 8 + data + pad; owner bytes 0xF1/0xF2 on header/record chunks (AppInfo and
// SortInfo chunks as record chunks; unless
// `ownerBytes` is false); the free chain in its form, forward, to the end marker or a
// link of 0, through chunks no database uses; every non-zero header address inside
// the ROM; in version 5 the reset code's jmp leads to bootEntryOffset's entry.
struct CheckOptions {
  bool ownerBytes = true;
  // VerifyFile: the boot code's entry field of a version-4 or 5 header holds what saving
  // writes there. Saving writes it only clear of the store's structure, so a damaged
  // header whose field lies on the store leaves it as it was.
  bool entryField = true;
};
std::vector<std::string> VerifyHeap(std::span<const std::uint8_t> rom, LinkForm form,
                                    CheckOptions options = {});
// An open image, in either layout, as DecodeOpenImage reads it.
std::vector<std::string> VerifyOpenImage(const RomImage& image, CheckOptions options = {});
// A Palm OS 5 NOR image (a version-6 card header at 0x20000 in a file, an image that
// opening marked as one) is checked, and decoded, by the rules of os5_heap_checker.h
// instead; `options` do not apply to it.
// A file in file form, plus: the stored checksum matches, the ROM fits in the file,
// in header version 4 the field 62 bytes past resetCodeAddress's target holds
// bootEntryOffset - 4, and in version 5 the longword at bootEntryOffset - 4 holds that value.
std::vector<std::string> VerifyFile(const Bytes& file, CheckOptions options = {});

// A readable dump, one line per item; EXPECT_EQ on models prints it.
std::string Describe(const HeapModel& model);
void PrintTo(const HeapModel& model, std::ostream* out);
// The lines in which two dumps differ, for a short failure message.
std::string DescribeDifference(const HeapModel& expected, const HeapModel& actual);

// Assertion helpers that print only the problems or the differing lines.
::testing::AssertionResult HeapIsSound(const std::vector<std::string>& problems);
::testing::AssertionResult SameHeapFormat(const char* expectedText, const char* actualText,
                                          const HeapModel& expected, const HeapModel& actual);

}  // namespace corvale::testing

// The heap of an open image is sound.
#define EXPECT_OPEN_HEAP_OK(image) \
  EXPECT_TRUE(::corvale::testing::HeapIsSound(::corvale::testing::VerifyOpenImage(image)))
#define ASSERT_OPEN_HEAP_OK(image) \
  ASSERT_TRUE(::corvale::testing::HeapIsSound(::corvale::testing::VerifyOpenImage(image)))
// The heap of a file's bytes (file form) is sound and its checksum right.
#define EXPECT_FILE_HEAP_OK(file) \
  EXPECT_TRUE(::corvale::testing::HeapIsSound(::corvale::testing::VerifyFile(file)))
#define ASSERT_FILE_HEAP_OK(file) \
  ASSERT_TRUE(::corvale::testing::HeapIsSound(::corvale::testing::VerifyFile(file)))
// Two models are equal; on failure only the differing lines are shown.
#define EXPECT_SAME_HEAP(expected, actual) \
  EXPECT_PRED_FORMAT2(::corvale::testing::SameHeapFormat, expected, actual)
