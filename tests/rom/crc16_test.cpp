#include "rom/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rom/crc16_variants.h"
#include "rom/layout.h"

namespace corvale {
namespace {

using Crc16Function = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::size_t);

struct Variant {
  const char* name;
  Crc16Function function;
  bool needsCarrylessMultiply;
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class Crc16VariantTest : public testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (GetParam().needsCarrylessMultiply && !CarrylessMultiplyAvailable()) {
      GTEST_SKIP() << "this processor has no carry-less multiply";
    }
  }
  std::uint16_t Crc(std::uint16_t crc, const std::uint8_t* data, std::size_t length) const {
    return GetParam().function(crc, data, length);
  }
};

// Every length class of the bulk paths (below one 16-byte group, whole groups, below
// and across one 128-byte stride, a progress step's worth) from every alignment, with a
// register value that is not 0, and then random lengths.
TEST_P(Crc16VariantTest, MatchesTheBytewiseDefinition) {
  std::mt19937 random(20240611);
  std::vector<std::uint8_t> data(40000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());

  std::vector<std::size_t> lengths = {
      0,   1,   2,   15,  16,  17,   31,   32,   127,  128,   129,   143,   144,   145,
      255, 256, 257, 383, 384, 1000, 4095, 4096, 4097, 16128, 16383, 16384, 16385, 32768 + 77};
  std::uniform_int_distribution<std::size_t> anyLength(0, 36000);
  for (int i = 0; i < 60; ++i) lengths.push_back(anyLength(random));

  for (const std::size_t length : lengths) {
    for (std::size_t start = 0; start < 16; ++start) {
      const auto crc = static_cast<std::uint16_t>(random());
      ASSERT_EQ(Crc(crc, data.data() + start, length),
                Crc16Bytewise(crc, data.data() + start, length))
          << "length " << length << ", start " << start << ", crc " << crc;
    }
  }
}

// All-zero and all-one data keep the multipliers' work visible: with zeros only the
// register value travels, with 0xFF every product term is present.
TEST_P(Crc16VariantTest, MatchesOnUniformData) {
  for (const std::uint8_t value : {0x00, 0xFF}) {
    const std::vector<std::uint8_t> data(5000, value);
    for (const std::uint16_t crc : {0x0000, 0x0001, 0x8000, 0xFFFF}) {
      EXPECT_EQ(Crc(crc, data.data(), data.size()), Crc16Bytewise(crc, data.data(), data.size()))
          << "byte " << int{value} << ", crc " << crc;
    }
  }
}

TEST(Crc16Bytewise, GivesTheXmodemCheckValue) {
  const std::string digits = "123456789";
  EXPECT_EQ(Crc16Bytewise(0, reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()),
            0x31C3);
  const std::uint8_t one = 1;
  EXPECT_EQ(Crc16Bytewise(0, &one, 1), 0x1021);
}

INSTANTIATE_TEST_SUITE_P(Crc16, Crc16VariantTest,
                         testing::Values(Variant{"Slicing16", Crc16Slicing16, false},
                                         Variant{"Folding", Crc16Folding, true},
                                         Variant{"Update", Crc16Update, false}),
                         [](const testing::TestParamInfo<Variant>& variant) {
                           return variant.param.name;
                         });

// The residue path begins at two periods; a group takes six at once and leaves the
// residue's index where it was, so lengths around both, and pieces cut at random
// sizes below, around and above a group, must all give the definition's result.
TEST(Crc16Accumulator, MatchesTheBytewiseDefinitionHoweverTheMessageIsCut) {
  std::mt19937 random(7);
  const std::size_t whole = romImageCapacity;
  std::vector<std::uint8_t> data(whole + 3);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
  const std::uint8_t* message = data.data() + 3;  // unaligned

  const std::size_t period = crc16Period;
  const std::size_t group = Crc16Accumulator::fastPiece;
  struct Cut {
    const char* name;
    std::size_t smallest;
    std::size_t largest;
  };
  const Cut cuts[] = {{"whole", SIZE_MAX, SIZE_MAX},
                      {"small pieces", 1, 20000},
                      {"around a group", group - 5, group + 40000},
                      {"many groups", 3 * group, 4 * group}};
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, std::size_t{1000}, 2 * period - 1, 2 * period,
        2 * period + 1, group, group + 12345, whole - 2, whole}) {
    const std::uint16_t expected = Crc16Bytewise(0, message, length);
    for (const Cut& cut : cuts) {
      Crc16Accumulator crc(length);
      std::uniform_int_distribution<std::size_t> pieceLength(cut.smallest, cut.largest);
      for (std::size_t at = 0; at < length;) {
        const std::size_t piece = std::min(length - at, pieceLength(random));
        crc.Add(message + at, piece);
        at += piece;
      }
      EXPECT_EQ(crc.Result(), expected) << "length " << length << ", " << cut.name;
    }
  }
}

}  // namespace
}  // namespace corvale
