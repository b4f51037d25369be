#include "rom/relocation.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"
#include "rom/stored_addresses.h"

namespace corvale {

bool InRelocationRange(std::uint32_t t, std::uint32_t boundary, std::uint32_t free) {
  if (free < boundary) return free < t && t <= boundary;
  if (free > boundary) return boundary < t && t <= free;
  return false;
}

void RelocateField(RomImage& image, std::uint32_t offset, std::uint32_t boundary,
                   std::uint32_t free, std::int32_t delta) {
  if (image.Read32(offset) == 0) return;
  if (InRelocationRange(image.AddressToOffset(offset), boundary, free)) image.Add32(offset, delta);
}

void CorrectStoredAddresses(RomImage& image, const AddressCorrection& correct) {
  CorrectStoredAddressesWith(image, correct);
}

void CorrectChainLinks(RomImage& image, const AddressCorrection& correct) {
  const RomFormat& f = image.Format();
  // Each link is corrected before the walk follows it, so it leads to where the next
  // chain chunk now lies.
  WalkOpenChain(image, [&](std::uint32_t chunk) {
    stored_addresses::CorrectField(image, f.ChainLinkField(chunk), correct);
  });
}

void RelocateAddresses(RomImage& image, std::uint32_t boundary, std::int32_t change) {
  const RomFormat& f = image.Format();
  const std::uint32_t free = FreeChunkOffset(image);
  // The distance the caller moved the stretch, positive toward higher offsets.
  const std::int32_t delta = free >= boundary ? change : -change;
  const std::uint32_t base = image.RomBaseAddress();
  const auto relocated = [&](std::uint32_t rangeFree) {
    return [=](std::uint32_t stored) {
      return InRelocationRange(CardAddressOffset(stored, base), boundary, rangeFree)
                 ? stored + static_cast<std::uint32_t>(delta)
                 : stored;
    };
  };

  CorrectStoredAddressesWith(image, relocated(free));

  if (free < boundary) {
    // The free chunk keeps its place and grows or shrinks at its end.
    ChangeChunkSize(image, free, delta);
  } else {
    // The caller has already moved the free chunk's header to its new place.
    image.Add32(f.freeChunkWords, delta / 2);
    ChangeChunkSize(image, FreeChunkOffset(image), -delta);
  }

  // The free chain's links, tested against the free chunk's new place.
  CorrectChainLinks(image, relocated(FreeChunkOffset(image)));
}

}  // namespace corvale
