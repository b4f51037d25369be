#include "rom/step_by_step.h"

#include <algorithm>
#include <cstddef>

#include "rom/image.h"
#include "rom/relocation.h"

namespace corvale {
namespace {

// A Fenwick tree of step sizes, indexed by place, for where each boundary lies when its
// own step comes.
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

}  // namespace

StepByStep::StepByStep(const std::vector<Step>& steps, std::uint32_t free, std::uint32_t base)
    : base_(base) {
  // Each step's place among the steps; those below the free chunk come first.
  std::vector<std::uint32_t> byPlace(steps.size());
  for (std::uint32_t i = 0; i < byPlace.size(); ++i) byPlace[i] = i;
  std::sort(byPlace.begin(), byPlace.end(),
            [&steps](std::uint32_t a, std::uint32_t b) { return steps[a].begin < steps[b].begin; });
  std::vector<std::uint32_t> placeOf(steps.size());
  for (std::uint32_t place = 0; place < byPlace.size(); ++place) placeOf[byPlace[place]] = place;
  std::size_t belowCount = 0;
  for (const Step& step : steps) belowCount += step.begin < free ? 1 : 0;

  // Where each step's boundary and the free chunk lie when that step comes.
  SizeTree done(steps.size());
  std::uint64_t freeMoved = 0;
  relocations_.reserve(steps.size());
  for (const Step& step : steps) {
    const std::size_t place = placeOf[static_cast<std::size_t>(&step - steps.data())];
    const bool below = place < belowCount;
    const auto freeThen = static_cast<std::uint32_t>(free - freeMoved);
    std::uint32_t boundary = 0;
    if (below) {
      boundary = static_cast<std::uint32_t>(step.boundary - done.Prefix(place));
      freeMoved += step.Size();
    } else {
      const std::uint64_t atOrPast = done.Prefix(steps.size()) - done.Prefix(place);
      boundary = static_cast<std::uint32_t>(step.boundary + atOrPast);
    }
    relocations_.push_back({step.Size(), boundary, freeThen, below});
    done.Add(place, step.Size());
  }
}

std::uint32_t StepByStep::Corrected(std::uint32_t address, bool chain) const {
  for (const Relocation& step : relocations_) {
    if (address == 0) break;
    const std::uint32_t free = chain && step.below ? step.free - step.size : step.free;
    if (InRelocationRange(CardAddressOffset(address, base_), step.boundary, free)) {
      address += step.below ? 0 - step.size : step.size;
    }
  }
  return address;
}

}  // namespace corvale
