// A ROM image written out byte by byte, every offset a number worked out by hand from the
// format: the card header, the store header, the heap fields, the chunk headers, the
// directory entries and the record and resource entries. The code's readers and writers,
// the heap checker and the ROM builder must all agree with these numbers. Each of them
// takes its offsets from the named fields in rom/layout.h, so a wrong field there would
// agree with itself everywhere else; here it meets a number that did not come from it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/heap_edits.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_time.h"
#include "support/big_endian.h"
#include "support/chunk_by_chunk.h"
#include "support/heap_checker.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale {
namespace {

using testing::DeleteChunk;

using testing::Bytes;
using testing::Get16;
using testing::Get32;
using testing::Put16;
using testing::Put24;
using testing::Put32;
using testing::WholeImage;

constexpr std::uint32_t base = 0x10C0'0000;
constexpr std::uint32_t size = 0x9000;  // 36864 bytes
// 2003-07-15 12:00:00: 36355 days after 1904-01-01, and half a day.
constexpr std::uint32_t created = 0xBB39'9D40;

void PutText(Bytes& rom, std::uint32_t at, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) rom.at(at + i) = static_cast<std::uint8_t>(text[i]);
}

// A chunk header in front of data offset p: flags at p - 8, 24-bit size at p - 7, owner
// at p - 4, 24-bit link at p - 3.
void PutChunkHeader(Bytes& rom, std::uint32_t p, std::uint8_t flags, std::uint32_t chunkSize,
                    std::uint8_t owner, std::uint32_t link) {
  rom.at(p - 8) = flags;
  Put24(rom, p - 7, chunkSize);
  rom.at(p - 4) = owner;
  Put24(rom, p - 3, link);
}

// The heap, from the first chunk's data at 554:
//   554  the directory, 22 bytes: 8 header, 4 unused, count 2 at 558, entries at 560, 564
//   576  "MemoDB", a record database, 104 bytes: 8 header, 78 header fields with the count
//        at 652, entries of 8 bytes at 654 and 662, the 2-byte gap at 670
//   680  its record 1, "hello": 5 bytes and a pad byte, 14 bytes, pad flag set
//   694  its record 2, "abcd", 12 bytes
//   706  "Golden", a resource database, 98 bytes: one entry of 10 bytes at 784, whose
//        chunk address lies 6 bytes in, at 790; the gap at 794
//   804  its resource, 6 bytes, 14 bytes
//   818  the free chunk, up to the end marker at 36868: 36050 bytes, its link 18025
//        words leading to the end marker
Bytes GoldenRom() {
  Bytes rom(size, 0);
  // Card header.
  Put32(rom, 4, base + 576);  // resetCodeAddress
  Put32(rom, 8, 0xFEED'BEEF);
  Put16(rom, 12, 3);  // header version
  PutText(rom, 16, "Golden Card");
  PutText(rom, 48, "Test Maker");
  Put32(rom, 82, created);
  Put32(rom, 88, base);
  Put32(rom, 104, base);  // bigRomAddress
  Put32(rom, 108, size);  // romSize
  // Store header.
  PutText(rom, 264, "Golden Store");
  Put32(rom, 296, created + 86400);
  Put32(rom, 316, base + 554);  // the directory
  // Heap fields.
  Put32(rom, 532, size - 512);       // heap size
  Put32(rom, 536, (818 - 538) / 2);  // the free chunk, in words from 538

  PutChunkHeader(rom, 554, 0, 22, 0, 0);
  Put16(rom, 558, 2);
  Put32(rom, 560, base + 576);
  Put32(rom, 564, base + 706);

  PutChunkHeader(rom, 576, 0, 104, 0xF1, 0);
  PutText(rom, 576, "MemoDB");
  Put16(rom, 576 + 32, 0x0008);  // attributes: backup, no resource bit
  PutText(rom, 576 + 60, "DATAmemo");
  Put16(rom, 576 + 76, 2);
  Put32(rom, 654, base + 680);
  rom.at(658) = 0x40;  // attributes, then the unique ID 0x000101
  Put24(rom, 659, 0x000101);
  Put32(rom, 662, base + 694);
  Put24(rom, 667, 0x000102);

  PutChunkHeader(rom, 680, 1, 14, 0xF2, 0);
  PutText(rom, 680, "hello");
  PutChunkHeader(rom, 694, 0, 12, 0xF2, 0);
  PutText(rom, 694, "abcd");

  PutChunkHeader(rom, 706, 0, 98, 0xF1, 0);
  PutText(rom, 706, "Golden");
  Put16(rom, 706 + 32, 0x0001);  // the resource bit
  PutText(rom, 706 + 60, "applgold");
  Put16(rom, 706 + 76, 1);
  PutText(rom, 784, "code");
  Put16(rom, 788, 1);
  Put32(rom, 790, base + 804);

  PutChunkHeader(rom, 804, 0, 14, 0xF2, 0);
  PutText(rom, 804, "resour");

  PutChunkHeader(rom, 818, 0, 36050, 0, 18025);
  return rom;
}

void LoadImage(RomImage& image, const Bytes& rom) {
  image.Clear();
  std::copy(rom.begin(), rom.end(), WholeImage(image).begin());
}

TEST(GoldenLayout, TheFixedSizesAreTheFormats) {
  EXPECT_EQ(shortestRomFile, 33281u);
  EXPECT_EQ(compactionStep, 32768u);
  EXPECT_EQ(openRomSize, 2064384u);
  EXPECT_EQ(leadingBlockUnit, 32768u);
  EXPECT_EQ(leadingBlockMark, 512u);
  EXPECT_EQ(layout4.heapStart, 512u);
  EXPECT_EQ(smallRomChip, 2097152u);
  EXPECT_EQ(romImageCapacity, 8388608u);
}

TEST(GoldenLayout, TheCodeReadsTheStoreWhereItLies) {
  RomImage image;
  LoadImage(image, GoldenRom());
  EXPECT_EQ(image.RomSize(), size);
  EXPECT_EQ(ReadName(image, layout4.cardName), "Golden Card");
  EXPECT_EQ(ReadName(image, layout4.manufacturer), "Test Maker");
  EXPECT_EQ(ReadName(image, layout4.storeName), "Golden Store");
  EXPECT_EQ(image.Read32(layout4.cardCreated), created);
  EXPECT_EQ(image.AddressToOffset(layout4.resetCodeAddress), 576u);

  EXPECT_EQ(DirectoryOffset(image), 554u);
  EXPECT_EQ(ChunkSize(image, 554), 22u);
  EXPECT_EQ(NextChunk(image, 554), 576u);
  EXPECT_EQ(DatabaseCount(image), 2u);
  EXPECT_EQ(DirectoryEntryOffset(image, 1), 560u);
  EXPECT_EQ(DirectoryEntryOffset(image, 2), 564u);
  EXPECT_EQ(DatabaseHeaderOffset(image, 1), 576u);
  EXPECT_EQ(DatabaseHeaderOffset(image, 2), 706u);

  EXPECT_EQ(ReadName(image, 576), "MemoDB");
  EXPECT_EQ(TypeCreator(image, 576), "DATAmemo");
  EXPECT_FALSE(IsResourceDatabase(image, 576));
  EXPECT_EQ(RecordCount(image, 576), 2u);
  EXPECT_EQ(EntrySize(image, 576), 8u);
  EXPECT_EQ(EntryChunkField(image, 576, 1), 654u);
  EXPECT_EQ(EntryChunkField(image, 576, 2), 662u);
  EXPECT_EQ(ChunkOwner(image, 576), 0xF1);

  EXPECT_EQ(ChunkSize(image, 680), 14u);
  EXPECT_EQ(ChunkFlags(image, 680), 1);
  EXPECT_EQ(ChunkOwner(image, 680), 0xF2);
  EXPECT_EQ(ChunkSize(image, 694), 12u);

  EXPECT_EQ(ReadName(image, 706), "Golden");
  EXPECT_EQ(TypeCreator(image, 706), "applgold");
  EXPECT_TRUE(IsResourceDatabase(image, 706));
  EXPECT_EQ(EntrySize(image, 706), 10u);
  EXPECT_EQ(EntryChunkField(image, 706, 1), 790u);

  EXPECT_EQ(FreeChunkOffset(image), 818u);
  EXPECT_EQ(FreeBytes(image), 36042u);
  EXPECT_EQ(ChunkLink(image, 818), 18025u);
  EXPECT_EQ(EndMarker(image), 36868u);
  EXPECT_EQ(NextChunk(image, 818), 36868u);
  // Header chunk, record chunks and the 4-byte directory entry.
  EXPECT_EQ(DatabaseSize(image, 1), 104u + 14 + 12 + 4);
  EXPECT_EQ(DatabaseSize(image, 2), 98u + 14 + 4);
}

TEST(GoldenLayout, TheCodeWritesChunkHeadersAndWalksTheChainWhereTheyLie) {
  RomImage image;
  LoadImage(image, GoldenRom());
  WriteChunkHeader(image, 694, 0x01, 0x01'0203, 0xF2, 0x04'0506);
  const auto bytes = image.Bytes();
  EXPECT_EQ(Bytes(bytes.begin() + 686, bytes.begin() + 694),
            (Bytes{0x01, 0x01, 0x02, 0x03, 0xF2, 0x04, 0x05, 0x06}));
  ChangeChunkSize(image, 694, 2);
  EXPECT_EQ(Bytes(bytes.begin() + 687, bytes.begin() + 690), (Bytes{0x01, 0x02, 0x05}));

  // In open form the free chunk's link, the 4 bytes at 814, holds the end marker's card
  // address.
  LoadImage(image, GoldenRom());
  image.Write32(814, base + 36868);
  EXPECT_EQ(NextInOpenChain(image, 818), 36868u);
  std::vector<std::uint32_t> visited;
  EXPECT_EQ(WalkOpenChain(image, [&](std::uint32_t chunk) { visited.push_back(chunk); }), 36868u);
  EXPECT_EQ(visited, std::vector<std::uint32_t>{818});
}

// Deleting "abcd" (12 bytes at 694, below the free chunk) moves the resource database
// and its resource 12 bytes down and gives the free chunk the room: every stored address
// that designated them, directory entry and resource entry alike, follows.
TEST(GoldenLayout, DeletingAChunkCorrectsTheAddressesWhereTheyLie) {
  RomImage image;
  LoadImage(image, GoldenRom());
  image.Write32(814, base + 36868);  // open form
  DeleteChunk(image, 694);
  EXPECT_EQ(image.Read32(536), (806u - 538) / 2);  // the free chunk now at 806
  EXPECT_EQ(image.Read24(806 - 7), 36050u + 12);
  EXPECT_EQ(image.Read32(806 - 4), base + 36868);
  EXPECT_EQ(image.Read32(560), base + 576);
  EXPECT_EQ(image.Read32(564), base + 694);       // the resource database
  EXPECT_EQ(image.Read32(654), base + 680);       // "hello" stayed
  EXPECT_EQ(image.Read32(694 + 84), base + 792);  // the resource
  EXPECT_EQ(ReadName(image, 694), "Golden");
  EXPECT_EQ(image.Read24(792 - 7), 14u);
  EXPECT_EQ(ReadName(image, 792), "resour");
}

TEST(GoldenLayout, TheCheckerReadsTheStoreWhereItLies) {
  const Bytes rom = GoldenRom();
  EXPECT_TRUE(testing::HeapIsSound(testing::VerifyHeap(rom, testing::LinkForm::File)));
  const testing::HeapModel model = testing::DecodeHeap(rom, testing::LinkForm::File);
  EXPECT_EQ(model.headerVersion, 3);
  EXPECT_EQ(model.cardName, "Golden Card");
  EXPECT_EQ(model.storeName, "Golden Store");
  EXPECT_EQ(model.cardCreated, created);
  EXPECT_EQ(model.romSize, size);
  EXPECT_EQ(model.heapSize, size - 512);
  EXPECT_EQ(model.directoryChunkSize, 22u);
  ASSERT_EQ(model.databases.size(), 2u);
  const testing::DatabaseModel& memo = model.databases[0];
  EXPECT_EQ(memo.name, "MemoDB");
  EXPECT_EQ(memo.typeCreator, "DATAmemo");
  EXPECT_FALSE(memo.resource);
  ASSERT_EQ(memo.records.size(), 2u);
  EXPECT_EQ(memo.records[0].data, testing::TextBytes("hello"));
  EXPECT_EQ(memo.records[0].entry, (Bytes{0x40, 0x00, 0x01, 0x01}));
  EXPECT_EQ(memo.records[1].data, testing::TextBytes("abcd"));
  EXPECT_EQ(memo.records[1].entry, (Bytes{0x00, 0x00, 0x01, 0x02}));
  const testing::DatabaseModel& golden = model.databases[1];
  EXPECT_EQ(golden.name, "Golden");
  EXPECT_TRUE(golden.resource);
  ASSERT_EQ(golden.records.size(), 1u);
  EXPECT_EQ(golden.records[0].entry, (Bytes{'c', 'o', 'd', 'e', 0x00, 0x01}));
  EXPECT_EQ(golden.records[0].data, testing::TextBytes("resour"));
  EXPECT_EQ(model.freeBytes, 36042u);
  EXPECT_TRUE(model.chainChunkSizes.empty());
  EXPECT_TRUE(model.chainEndsAtEndMarker);
}

// The builder lays the chunks out where it likes; where each field lies relative to the
// chunks it reports is the format's.
TEST(GoldenLayout, TheBuilderWritesTheFieldsWhereTheyLie) {
  testing::RomPlan plan;
  plan.romSize = size;
  testing::DatabasePlan memo;
  memo.name = "MemoDB";
  memo.type = "DATA";
  memo.creator = "memo";
  memo.records = {testing::Record(testing::TextBytes("hello"), 0x40, 0x000101),
                  testing::Record(testing::TextBytes("abcd"), 0x00, 0x000102)};
  testing::DatabasePlan golden;
  golden.name = "Golden";
  golden.resource = true;
  golden.type = "appl";
  golden.creator = "gold";
  golden.records = {testing::Resource("code", 1, testing::TextBytes("resour"))};
  plan.databases = {memo, golden};
  const testing::BuiltRom built = testing::BuildRom(plan);
  ASSERT_FALSE(built.file.empty()) << built.error;
  const Bytes& f = built.file;
  const testing::RomLayout& l = built.layout;

  EXPECT_EQ(Get16(f, 12), 3u);
  EXPECT_EQ(Get32(f, 104), base);
  EXPECT_EQ(Get32(f, 108), size);
  EXPECT_EQ(Get32(f, 532), size - 512);
  EXPECT_EQ(538 + 2 * Get32(f, 536), l.freeChunk);
  EXPECT_EQ(Get32(f, 316), base + l.directory);

  const auto chunkSize = [&](std::uint32_t p) { return Get32(f, p - 8) & 0xFF'FFFF; };
  EXPECT_EQ(chunkSize(l.directory), 22u);
  EXPECT_EQ(Get16(f, l.directory + 4), 2u);
  EXPECT_EQ(Get32(f, l.directory + 6), base + l.databases[0].header);
  EXPECT_EQ(Get32(f, l.directory + 10), base + l.databases[1].header);

  const std::uint32_t h1 = l.databases[0].header;
  EXPECT_EQ(chunkSize(h1), 104u);
  EXPECT_EQ(f.at(h1 - 4), 0xF1);
  EXPECT_EQ(Get16(f, h1 + 76), 2u);
  EXPECT_EQ(Get32(f, h1 + 78), base + l.databases[0].records[0]);
  EXPECT_EQ(Get32(f, h1 + 82), 0x4000'0101u);
  EXPECT_EQ(Get32(f, h1 + 86), base + l.databases[0].records[1]);
  EXPECT_EQ(Get32(f, h1 + 90), 0x0000'0102u);
  const std::uint32_t r1 = l.databases[0].records[0];
  EXPECT_EQ(f.at(r1 - 8), 1);  // the pad flag of the 5 bytes of "hello"
  EXPECT_EQ(chunkSize(r1), 14u);
  EXPECT_EQ(f.at(r1 - 4), 0xF2);

  const std::uint32_t h2 = l.databases[1].header;
  EXPECT_EQ(chunkSize(h2), 98u);
  EXPECT_EQ(f.at(h2 + 33) & 1, 1);
  EXPECT_EQ(Get32(f, h2 + 78), 0x636F'6465u);  // "code"
  EXPECT_EQ(Get16(f, h2 + 82), 1u);
  EXPECT_EQ(Get32(f, h2 + 84), base + l.databases[1].records[0]);

  // The free chain in file form: the free chunk's link, owner byte 0, leads to the end
  // marker in 2-byte words.
  EXPECT_EQ(Get32(f, l.freeChunk - 4), (size + 4 - l.freeChunk) / 2);
}

TEST(GoldenLayout, PalmTimeCountsSecondsFrom1904) {
  using namespace std::chrono;
  EXPECT_EQ(ToPalmTime(local_days{2003y / July / 15} + hours{12}), created);
  EXPECT_EQ(FromPalmTime(created), local_days{2003y / July / 15} + hours{12});
  EXPECT_EQ(PalmDateText(created), "07/15/2003");
  EXPECT_EQ(PalmDateIso(created), "2003-07-15");
  EXPECT_EQ(PalmDateText(0), "01/01/1904");
  EXPECT_EQ(PalmDateText(59 * 86400), "02/29/1904");
  EXPECT_EQ(PalmDateText(0xFFFF'FFFF), "02/06/2040");
  // Before the epoch and past 2^32 seconds it wraps, as the 32-bit field does.
  EXPECT_EQ(ToPalmTime(local_days{1903y / December / 31} + hours{23} + minutes{59} + seconds{59}),
            0xFFFF'FFFFu);
  EXPECT_EQ(ToPalmTime(FromPalmTime(0xFFFF'FFFF) + seconds{1}), 0u);
}

}  // namespace
}  // namespace corvale
