/*
 * Follows one link of the open free chain, leaving the image unchanged.
 */
#include "rom/free_chain.h"

#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

std::uint32_t NextInOpenChain(const RomImage& image, std::uint32_t chunk) {
  const RomFormat& f = image.Format();
  const std::uint32_t link = f.ChainLinkField(chunk);
  if (link >= image.RomSize() || image.Read32(link) == 0) return 0;
  const std::uint32_t next = image.AddressToOffset(link);
  // Strictly rising offsets keep a walk from looping.
  return next > chunk ? next : 0;
}

}  // namespace corvale
