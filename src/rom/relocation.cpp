#include "rom/relocation.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

void CorrectField(std::uint32_t offset, const AddressCorrection& correct) {
  const std::uint32_t stored = Read32(offset);
  if (stored != 0) Write32(offset, correct(stored));
}

}  // namespace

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

void CorrectStoredAddresses(const AddressCorrection& correct) {
  for (const std::uint32_t field : HeaderAddressFields()) CorrectField(field, correct);

  // Turned into card addresses for the correction and back again; 0 designates nothing.
  const std::uint32_t base = Read32(romBase);
  for (const std::uint32_t field : HeaderOffsetFields()) {
    const std::uint32_t stored = Read32(field);
    if (stored == 0) continue;
    const std::uint32_t address = stored + base;
    if (address != 0) Write32(field, correct(address) - base);
  }

  // directoryAddress is already right, so the entries are read where they now lie.
  // An entry of 0 (a database being removed) is passed over with all its records.
  const std::uint32_t count = DatabaseCount();
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t entry = DirectoryEntryOffset(position);
    if (Read32(entry) == 0) continue;
    CorrectField(entry, correct);
    const std::uint32_t header = DatabaseHeaderOffset(position);
    for (const std::uint32_t field : BlockFields(header)) {
      CorrectField(field, correct);
    }
    const std::uint32_t records = RecordCount(header);
    for (std::uint32_t index = 1; index <= records; ++index) {
      CorrectField(EntryChunkField(header, index), correct);
    }
  }
}

void CorrectChainLinks(const AddressCorrection& correct) {
  // Each link is corrected before the walk follows it, so it leads to where the next
  // chain chunk now lies.
  WalkOpenChain([&](std::uint32_t chunk) { CorrectField(ChainLinkField(chunk), correct); });
}

void RelocateAddresses(std::uint32_t boundary, std::int32_t change) {
  const std::uint32_t free = FreeChunkOffset();
  // The distance the caller moved the stretch, positive toward higher offsets.
  const std::int32_t delta = free >= boundary ? change : -change;
  const auto relocated = [&](std::uint32_t rangeFree) {
    return [=](std::uint32_t address) {
      return InRelocationRange(CardAddressOffset(address), boundary, rangeFree)
                 ? address + static_cast<std::uint32_t>(delta)
                 : address;
    };
  };

  CorrectStoredAddresses(relocated(free));

  if (free < boundary) {
    // The free chunk keeps its place and grows or shrinks at its end.
    ChangeChunkSize(free, delta);
  } else {
    // The caller has already moved the free chunk's header to its new place.
    Add32(freeChunkWords, delta / 2);
    ChangeChunkSize(FreeChunkOffset(), -delta);
  }

  // The free chain's links, tested against the free chunk's new place.
  CorrectChainLinks(relocated(FreeChunkOffset()));
}

}  // namespace corvale
