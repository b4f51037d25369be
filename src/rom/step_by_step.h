// Where a stored address goes when a removal's steps are taken one at a time: the
// definition that the one-pass removal (heap_cuts.h) must meet, for the few addresses
// where the order of the steps decides.
//
// Taken one at a time, each step deletes its bytes and relocates every stored address
// past its boundary up to the free chunk (RelocateAddresses). For an address outside
// every cut's zone the steps add up to one shift, which the one pass computes from its
// sorted cuts; inside a zone, each step's boundary has itself moved by the steps before
// it, and whether the address lies past it depends on their order. Once the removal rule
// has kept every database that a header field designates, only a header field that
// designates the directory's count or its entries up to the one that goes lies in a zone,
// that of the entry's step (tests/databases/removal_test.cpp); a removal that bypasses
// the rule meets it for any address inside what goes (tests/rom/heap_cuts_test.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace corvale {

// One step of the removal taken one at a time: the bytes [begin, end) go, and the stored
// addresses are relocated at `boundary`, all in the coordinates from before the removal.
// Below the free chunk, the addresses past the boundary up to the free chunk move down by
// the step's size; above it, those past the free chunk up to the boundary move up by it.
struct Step {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t boundary;
  std::uint32_t Size() const { return end - begin; }
};

// The relocation of every step in turn.
class StepByStep {
 public:
  // `steps` in the order they are taken; `free`: the free chunk's data offset before the
  // first; `base`: the ROM base address, which no removal changes. The steps lie apart
  // from one another and from the free chunk.
  StepByStep(const std::vector<Step>& steps, std::uint32_t free, std::uint32_t base);

  // The stored address `address` once every step is taken. `chain`: a free-chain link,
  // which each step tests against the free chunk's new place.
  std::uint32_t Corrected(std::uint32_t address, bool chain) const;

 private:
  // What a step's relocation is when the step comes: its size, where its boundary and the
  // free chunk lie then, and on which side of the free chunk it is.
  struct Relocation {
    std::uint32_t size;
    std::uint32_t boundary;
    std::uint32_t free;
    bool below;
  };
  std::uint32_t base_;
  std::vector<Relocation> relocations_;
};

}  // namespace corvale
