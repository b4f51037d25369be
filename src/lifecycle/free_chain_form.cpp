#include "lifecycle/free_chain_form.h"

#include "lifecycle/refusal.h"
#include "rom/chunks.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"

namespace corvale {

bool FreeChainToOpenForm(RomImage& image, OpenReport& report) {
  const RomFormat& f = image.Format();
  std::uint32_t chunk = FreeChunkOffset(image);
  // Where the link that led to `chunk` lies and what it held in file form, for the report.
  std::uint32_t linkFrom = 0;
  std::uint32_t linkHeld = 0;
  for (;;) {
    const std::uint32_t size = image.RomSize();
    const std::uint32_t link = f.ChainLinkField(chunk);
    if (chunk == f.EndMarkerOf(size)) return true;
    if (link > size) {
      // Unsigned, so a chunk below offset 4 lands here too.
      return Refuse(report, OpenCheck::FreeChain,
                    "free chain: the link at offset {} held {}, which leads to offset {}, beyond "
                    "the ROM size {}",
                    linkFrom, Hex32{linkHeld}, chunk, size);
    }
    const std::uint32_t held = image.Read32(link);
    if (ChunkOwner(image, chunk) != 0) {
      return Refuse(report, OpenCheck::FreeChain,
                    "free chain: the link at offset {} held {}, whose owner byte is not 0", link,
                    Hex32{held});
    }
    const std::uint32_t units = ChunkLink(image, chunk);
    if (units == 0) return true;
    image.Write32(link, image.RomBaseAddress() + chunk + 2 * units);
    const std::uint32_t next = image.AddressToOffset(link);
    if (next <= chunk) {
      return Refuse(report, OpenCheck::FreeChainBackward,
                    "free chain: the link at offset {} held {}, whose card address wraps at 16 MB "
                    "to offset {}, not forward",
                    link, Hex32{held}, next);
    }
    // The next chain chunk lies after this one. A link into the chunk's own extent
    // would make the chunks overlap: the saved file's chain would then run through the
    // free space that saving reshapes, and the file would not open again.
    const std::uint64_t end = std::uint64_t{chunk} + ChunkSize(image, chunk);
    if (next < end) {
      return Refuse(report, OpenCheck::FreeChainBackward,
                    "free chain: the link at offset {} held {}, which leads to offset {}, inside "
                    "its own chunk (which ends before offset {}), not forward",
                    link, Hex32{held}, next, end);
    }
    linkFrom = link;
    linkHeld = held;
    chunk = next;
  }
}

// An import takes the first free chunk of the list that holds it and a removal links its
// chunks in where they lie: a list that skipped a free chunk, led to an allocated one or
// ran past the terminator would have them carve chunks out of a database's bytes.
bool FreeListHolds(const RomImage& image, OpenReport& report,
                   std::span<const std::uint32_t> chunks) {
  const RomFormat& f = image.Format();
  const std::uint64_t end = EndMarker(image);
  const std::uint32_t first = image.Read32(f.freeChunkWords);
  std::uint64_t at = first == 0 ? end : f.FreeChunkAt(std::uint64_t{first});
  for (const std::uint32_t chunk : chunks) {
    if (!ChunkIsFree(image, chunk)) continue;
    if (at != chunk) {
      return Refuse(report, OpenCheck::StoreShape,
                    "the free list leads to {:#x}, not to the free chunk at {:#x}",
                    at - f.chunkHeaderSize, f.ChunkHeaderStart(chunk));
    }
    at += 2 * std::uint64_t{ChunkLink(image, chunk)};
  }
  if (at != end) {
    return Refuse(report, OpenCheck::StoreShape,
                  "the free list's last link leads to {:#x}, not to the terminator at {:#x}",
                  at - f.chunkHeaderSize, end - f.chunkHeaderSize);
  }
  return true;
}

void FreeChainToFileForm(RomImage& image) {
  const RomFormat& f = image.Format();
  // Each link is rewritten once the walk has followed it, from the chunk it led to: the
  // distance in 2-byte units, whose top byte, the owner byte, is 0 for every distance
  // inside a ROM. A chain that ends at the end marker gets the link to it as well.
  std::uint32_t previous = 0;
  const auto toFileForm = [&image, &f, &previous](std::uint32_t next) {
    image.Write32(f.ChainLinkField(previous), (next - previous) >> 1);
  };
  const std::uint32_t end = WalkOpenChain(image, [&](std::uint32_t chunk) {
    if (previous != 0) toFileForm(chunk);
    previous = chunk;
  });
  if (end != 0 && previous != 0) toFileForm(end);
}

}  // namespace corvale
