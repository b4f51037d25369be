#include "rom/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rom/crc16.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/palm_os4_layout.h"
#include "support/rom_builder.h"

namespace corvale {
namespace {

using testing::WholeImage;

class RecordingProgress final : public ChecksumProgress {
 public:
  void SetMaximum(std::uint32_t value) override {
    maxima.push_back(value);
    maximumBeforePositions = maximumBeforePositions || positions.empty();
  }
  void SetPosition(std::uint32_t value) override { positions.push_back(value); }

  std::vector<std::uint32_t> maxima;
  std::vector<std::uint32_t> positions;
  bool maximumBeforePositions = false;
};

class RomChecksumTest : public ::testing::Test {
 protected:
  // Random bytes in the whole image, then the ROM size field.
  void FillImage(std::uint32_t size, unsigned seed) {
    std::mt19937 random(seed);
    for (auto& byte : WholeImage(image)) byte = static_cast<std::uint8_t>(random());
    image.Write32(layout4.romSize, size);
  }

  // The checksum as defined: byte by byte over the first n bytes, 112 and 113 left out.
  std::uint16_t ReferenceChecksum(std::uint32_t n) const {
    std::uint16_t crc = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i != layout4.checksumField && i != layout4.checksumField + 1)
        crc = Crc16Bytewise(crc, &image.Bytes()[i], 1);
    }
    return crc;
  }

  std::uint16_t Checksum() const {
    NoChecksumProgress none;
    return RomChecksum(image, none);
  }

  RomImage image;
};

TEST(ChecksumProgressStep, RoundsHalvesToEven) {
  struct Case {
    std::uint32_t romSize;
    std::uint32_t step;
  };
  // (n - 1) / 128: 0.5 -> 0, 0.5078 -> 1, 1 -> 1, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4, 16127.99 -> 16128.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{65, 0}, Case{66, 1}, Case{129, 1}, Case{193, 2},
                       Case{194, 2}, Case{321, 2}, Case{449, 4}, Case{2064384, 16128},
                       Case{2097152, 16384}, Case{romImageCapacity, 65536}}) {
    EXPECT_EQ(ChecksumProgressStep(c.romSize), c.step) << "ROM size " << c.romSize;
  }
}

// Progress goes to every multiple of the step up to n - 1 and nowhere else, after the
// maximum; the checksum is the defined one, whatever the step cut the bytes into.
TEST_F(RomChecksumTest, ReportsEveryMultipleOfTheStepAndComputesTheDefinedChecksum) {
  struct Case {
    std::uint32_t romSize;
    std::uint32_t step;
    std::size_t calls;
    std::uint32_t lastPosition;
  };
  for (const Case c :
       {Case{66, 1, 66, 65}, Case{193, 2, 97, 192}, Case{194, 2, 97, 192}, Case{1000, 8, 125, 992},
        Case{33281, 260, 129, 33280}, Case{2064384, 16128, 128, 2048256},
        Case{2097152, 16384, 128, 2080768}, Case{romImageCapacity, 65536, 128, 8323072}}) {
    SCOPED_TRACE(c.romSize);
    FillImage(c.romSize, c.romSize);
    RecordingProgress progress;
    EXPECT_EQ(RomChecksum(image, progress), ReferenceChecksum(c.romSize));
    EXPECT_EQ(progress.maxima, std::vector<std::uint32_t>{c.romSize - 1});
    EXPECT_TRUE(progress.maximumBeforePositions);
    ASSERT_EQ(progress.positions.size(), c.calls);
    for (std::size_t k = 0; k < progress.positions.size(); ++k) {
      ASSERT_EQ(progress.positions[k], k * c.step) << "call " << k;
    }
    EXPECT_EQ(progress.positions.back(), c.lastPosition);
  }
}

// Below 66 bytes the step is 0: the checksum still covers the whole ROM, and the only
// position reported is the first byte's.
TEST_F(RomChecksumTest, SmallRomReportsOnlyTheFirstPosition) {
  for (const std::uint32_t n : {1u, 2u, 65u}) {
    SCOPED_TRACE(n);
    FillImage(n, n);
    RecordingProgress progress;
    EXPECT_EQ(RomChecksum(image, progress), ReferenceChecksum(n));
    EXPECT_EQ(progress.maxima, std::vector<std::uint32_t>{n - 1});
    EXPECT_EQ(progress.positions, std::vector<std::uint32_t>{0});
  }
}

TEST_F(RomChecksumTest, EmptyRomGivesZeroAndNoPositions) {
  FillImage(0, 7);
  RecordingProgress progress;
  EXPECT_EQ(RomChecksum(image, progress), 0);
  EXPECT_EQ(progress.maxima, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(progress.positions.empty());
}

// A corrupt ROM size beyond the image must neither read outside it nor change the rule:
// the run is that of a ROM filling the whole image.
TEST_F(RomChecksumTest, RomSizeAboveTheCapacityCountsAsTheCapacity) {
  FillImage(romImageCapacity, 3);
  RecordingProgress whole;
  const std::uint16_t expected = RomChecksum(image, whole);
  for (const std::uint32_t size : {romImageCapacity + 1, 0x80000000u, 0xFFFFFFFFu}) {
    image.Write32(layout4.romSize, size);
    RecordingProgress progress;
    // The size field itself is a checksummed byte, so compare against the definition.
    EXPECT_EQ(RomChecksum(image, progress), ReferenceChecksum(romImageCapacity)) << size;
    EXPECT_EQ(progress.maxima, whole.maxima);
    EXPECT_EQ(progress.positions, whole.positions);
  }
  image.Write32(layout4.romSize, romImageCapacity);
  EXPECT_EQ(Checksum(), expected);
}

TEST_F(RomChecksumTest, CoversExactlyTheRomBytesBut112And113) {
  const std::uint32_t n = 2064384;
  FillImage(n, 11);
  const std::uint16_t original = Checksum();
  const auto flipped = [&](std::uint32_t offset) {
    WholeImage(image)[offset] ^= 0x5A;
    const std::uint16_t crc = Checksum();
    WholeImage(image)[offset] ^= 0x5A;
    return crc;
  };
  for (const std::uint32_t offset :
       {layout4.checksumField, layout4.checksumField + 1, n, n + 1, romImageCapacity - 1}) {
    EXPECT_EQ(flipped(offset), original) << "offset " << offset;
  }
  for (const std::uint32_t offset :
       {0u, 107u, layout4.checksumField - 1, layout4.checksumField + 2, 16128u, 16129u, n - 1}) {
    EXPECT_NE(flipped(offset), original) << "offset " << offset;
  }
}

}  // namespace
}  // namespace corvale
