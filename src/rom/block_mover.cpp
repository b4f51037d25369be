#include "rom/block_mover.h"

#include <algorithm>
#include <cstring>

#include "rom/image.h"

namespace corvale {
namespace {

constexpr std::uint64_t capacity = romImageCapacity;

// Sets the image bytes [first, last) that lie inside the image to `value`.
void FillClipped(std::uint8_t* bytes, std::uint64_t first, std::uint64_t last, std::uint8_t value) {
  first = std::min(first, capacity);
  last = std::min(last, capacity);
  // Within the image's capacity, so the count fits a size_t of any width.
  if (first < last) std::memset(bytes + first, value, static_cast<std::size_t>(last - first));
}

}  // namespace

void MoveBlock(RomImage& image, std::uint32_t from, std::uint32_t to, std::uint32_t end,
               std::uint8_t fill) {
  if (from > end) return;
  const std::uint64_t n = end - from;
  const std::uint64_t source = from;
  const std::uint64_t target = to;

  // Destination bytes whose source lies inside the image: one memmove, which has the
  // semantics of a copy through a separate buffer.
  const std::uint64_t inside = source >= capacity ? 0 : std::min(n, capacity - source);
  const std::uint64_t copied = target >= capacity ? 0 : std::min(inside, capacity - target);
  // Nothing is written at or beyond the end of the block's farther place.
  std::uint8_t* bytes = image.Writable(std::max(source, target) + n).data();
  if (copied > 0) std::memmove(bytes + target, bytes + source, static_cast<std::size_t>(copied));
  // Destination bytes whose source lies beyond the image read 0.
  FillClipped(bytes, target + inside, target + n, 0);

  if (source > target) {
    FillClipped(bytes, target + n, source + n, fill);
  } else if (source < target) {
    FillClipped(bytes, source, target, fill);
  }
}

}  // namespace corvale
