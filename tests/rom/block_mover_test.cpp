// MoveBlock on a few dozen bytes of a recognisable text, so a shifted, lost or
// wrongly filled byte shows at once; and its clipping at the image's end.
#include "rom/block_mover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "support/palm_os4_layout.h"

namespace corvale {
namespace {

constexpr std::uint32_t region = 4000;
const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";

void PutText(RomImage& image, std::uint32_t offset, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    image.Write8(offset + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(s[i]));
}

// The region and a guard byte on each side, fill bytes shown as '.'.
std::string Region(const RomImage& image, std::uint8_t fill) {
  std::string s;
  for (std::uint32_t i = region - 1; i <= region + text.size(); ++i) {
    const std::uint8_t b = image.Read8(i);
    s.push_back(b == fill ? '.' : static_cast<char>(b));
  }
  return s;
}

void SetManufacturer(RomImage& image, std::string_view name) {
  for (std::uint32_t i = 0; i < 32; ++i) image.Write8(layout4.manufacturer + i, 0);
  PutText(image, layout4.manufacturer, name);
}

struct MoveCase {
  const char* name;
  std::uint32_t from, to, end;  // relative to the region
  const char* expected;         // '#' guards, '.' fill
};

TEST(MoveBlock, MovesAndFillsTheSideTheBlockLeft) {
  RomImage image;
  const MoveCase cases[] = {
      {"10 bytes 4 higher", 2, 6, 12, "#AB....CDEFGHIJKLQRSTUVWXYZabcd#"},
      {"10 bytes 4 lower", 8, 4, 18, "#ABCDIJKLMNOPQR....STUVWXYZabcd#"},
      {"10 bytes 20 lower", 20, 0, 30, "#UVWXYZabcd....................#"},
      {"10 bytes 20 higher", 0, 20, 10, "#....................ABCDEFGHIJ#"},
      {"zero bytes 6 lower", 10, 4, 10, "#ABCD......KLMNOPQRSTUVWXYZabcd#"},
      {"zero bytes 6 higher", 4, 10, 4, "#ABCD......KLMNOPQRSTUVWXYZabcd#"},
      {"in place", 3, 3, 20, "#ABCDEFGHIJKLMNOPQRSTUVWXYZabcd#"},
      {"the whole region 1 higher", 0, 1, 29, "#.ABCDEFGHIJKLMNOPQRSTUVWXYZabc#"},
  };
  for (const char* maker : {"Test Maker", "TRG Products"}) {
    for (const MoveCase& c : cases) {
      SCOPED_TRACE(std::string(maker) + ": " + c.name);
      image.Clear();
      SetManufacturer(image, maker);
      PutText(image, region - 1, "#" + text + "#");
      MoveBlock(image, region + c.from, region + c.to, region + c.end, FillByte(image));
      EXPECT_EQ(Region(image, FillByte(image)), c.expected);
    }
  }
}

// Dropping a leading block moves another card header to 48; the fill is the one given,
// which opening takes from the image before anything moves, not the moved header's.
TEST(MoveBlock, FillsWithTheByteItIsGiven) {
  RomImage image;
  struct Case {
    const char* before;
    const char* moved;
    std::uint8_t fill;
  };
  const Case cases[] = {{"Test Maker", "TRG Products", 0x00}, {"TRG Products", "Test Maker", 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    image.Clear();
    SetManufacturer(image, c.before);
    const std::uint32_t end = leadingBlockUnit + 4096;
    for (std::uint32_t i = leadingBlockUnit; i < end; ++i) image.Write8(i, 0x5A);
    for (std::uint32_t i = 0; i < 32; ++i)
      image.Write8(leadingBlockUnit + layout4.manufacturer + i, 0);
    PutText(image, leadingBlockUnit + layout4.manufacturer, c.moved);
    MoveBlock(image, leadingBlockUnit, 0, end, FillByte(image));
    EXPECT_EQ(ReadName(image, layout4.manufacturer), c.moved);
    EXPECT_EQ(image.Read8(4095), 0x5A);
    EXPECT_EQ(image.Read8(4096), c.fill);
    EXPECT_EQ(image.Read8(end - 1), c.fill);
    EXPECT_EQ(image.Read8(end), 0x00);
  }
}

// Corrupt addresses can ask for a move that reaches past the image: what lies inside is
// moved and filled, what lies beyond is neither read nor written (the sanitizer build
// would report it).
TEST(MoveBlock, IsClippedToTheImage) {
  RomImage image;
  const std::uint32_t top = romImageCapacity;
  // Every byte of the image holds a value that names its place.
  auto V = [](std::uint32_t i) { return static_cast<std::uint8_t>(0x07 + i); };
  struct Case {
    const char* name;
    std::uint32_t from, to, end;
    std::uint32_t probe;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"destination runs past the end", top - 100, top - 10, top - 50, top - 10, V(top - 100)},
      {"destination runs past the end, last byte", top - 100, top - 10, top - 50, top - 1,
       V(top - 91)},
      {"fill inside, destination beyond", top - 20, top + 100, top - 10, top - 20, 0x00},
      {"source beyond reads 0", top - 4, 100, top + 4, 103, V(top - 1)},
      {"source beyond reads 0, past the end", top - 4, 100, top + 4, 104, 0x00},
      {"everything beyond", 0xFFFFFF00u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0, V(0)},
      {"from above end does nothing", 300, 200, 100, 200, V(200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image.Clear();
    for (std::uint32_t i = 0; i < top; ++i) image.Write8(i, V(i));
    MoveBlock(image, c.from, c.to, c.end, 0x00);
    EXPECT_EQ(image.Read8(c.probe), c.expected);
  }
  // A move reaching beyond on both sides still leaves every other byte alone.
  image.Clear();
  for (std::uint32_t i = 0; i < top; ++i) image.Write8(i, 0x33);
  MoveBlock(image, top - 8, top - 4, top + 8, 0x00);
  EXPECT_EQ(image.Read8(top - 9), 0x33);
  EXPECT_EQ(image.Read8(top - 8), 0x00);  // filled
  EXPECT_EQ(image.Read8(top - 5), 0x00);
  EXPECT_EQ(image.Read8(top - 4), 0x33);  // moved
}

}  // namespace
}  // namespace corvale
