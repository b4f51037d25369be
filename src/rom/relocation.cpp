#include "rom/relocation.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {

bool InRelocationRange(std::uint32_t t, std::uint32_t boundary, std::uint32_t free) {
  if (free < boundary) return free < t && t <= boundary;
  if (free > boundary) return boundary < t && t <= free;
  return false;
}

void RelocateField(std::uint32_t offset, std::uint32_t boundary, std::uint32_t free,
                   std::int32_t delta) {
  if (Read32(offset) == 0) return;
  if (InRelocationRange(AddressToOffset(offset), boundary, free)) Add32(offset, delta);
}

void RelocateAddresses(std::uint32_t boundary, std::int32_t change) {
  const std::uint32_t free = FreeChunkOffset();
  // The distance the caller moved the stretch, positive toward higher offsets.
  const std::int32_t delta = free >= boundary ? change : -change;

  for (const std::uint32_t field : HeaderAddressFields())
    RelocateField(field, boundary, free, delta);

  // Turned into card addresses for the test and back again; 0 designates nothing.
  const auto base = static_cast<std::int32_t>(Read32(romBase));
  for (const std::uint32_t field : HeaderOffsetFields()) {
    if (Read32(field) == 0) continue;
    Add32(field, base);
    RelocateField(field, boundary, free, delta);
    Add32(field, -base);
  }

  // directoryAddress is already right, so the entries are read where they now lie.
  // An entry of 0 (a database being removed) is passed over with all its records.
  const std::uint32_t count = DatabaseCount();
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t entry = DirectoryEntryOffset(position);
    if (Read32(entry) == 0) continue;
    RelocateField(entry, boundary, free, delta);
    const std::uint32_t header = DatabaseHeaderOffset(position);
    for (const std::uint32_t field : BlockFields(header)) {
      RelocateField(field, boundary, free, delta);
    }
    const std::uint32_t records = RecordCount(header);
    for (std::uint32_t index = 1; index <= records; ++index) {
      RelocateField(EntryChunkField(header, index), boundary, free, delta);
    }
  }

  if (free < boundary) {
    // The free chunk keeps its place and grows or shrinks at its end.
    ChangeChunkSize(free, delta);
  } else {
    // The caller has already moved the free chunk's header to its new place.
    Add32(freeChunkWords, delta / 2);
    ChangeChunkSize(FreeChunkOffset(), -delta);
  }

  // The free chain's links, from the free chunk's new place. Each link is corrected
  // before the walk follows it, so it leads to where the next chain chunk now lies.
  const std::uint32_t walkFree = FreeChunkOffset();
  WalkOpenChain([&](std::uint32_t chunk) {
    RelocateField(ChainLinkField(chunk), boundary, walkFree, delta);
  });
}

}  // namespace corvale
