#include "rom/relocation.h"

#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/free_chain.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

void CorrectField(RomImage& image, std::uint32_t offset, const AddressCorrection& correct) {
  const std::uint32_t stored = image.Read32(offset);
  if (stored == 0) return;
  // Most addresses of a store stay as they are: only those that change are written.
  const std::uint32_t corrected = correct(stored);
  if (corrected != stored) image.Write32(offset, corrected);
}

}  // namespace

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
  const RomFormat& f = image.Format();
  for (const std::uint32_t field : HeaderAddressFields(image)) CorrectField(image, field, correct);

  // Turned into card addresses for the correction and back again; 0 designates nothing.
  const std::uint32_t base = image.Read32(f.bigRomAddress);
  for (const std::uint32_t field : HeaderOffsetFields(image)) {
    const std::uint32_t stored = image.Read32(field);
    if (stored == 0) continue;
    const std::uint32_t address = stored + base;
    if (address != 0) image.Write32(field, correct(address) - base);
  }

  // directoryAddress is already right, so the entries are read where they now lie.
  // An entry of 0 (a database being removed) is passed over with all its records.
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t entry = DirectoryEntryOffset(image, position);
    if (image.Read32(entry) == 0) continue;
    CorrectField(image, entry, correct);
    const std::uint32_t header = DatabaseHeaderOffset(image, position);
    for (const std::uint32_t field : BlockFields(image, header)) {
      CorrectField(image, field, correct);
    }
    const std::uint32_t records = RecordCount(image, header);
    const std::uint32_t entrySize = EntrySize(image, header);
    for (std::uint32_t index = 1; index <= records; ++index) {
      CorrectField(image, f.EntryChunkFieldOf(header, index, entrySize), correct);
    }
  }
}

void CorrectChainLinks(RomImage& image, const AddressCorrection& correct) {
  const RomFormat& f = image.Format();
  // Each link is corrected before the walk follows it, so it leads to where the next
  // chain chunk now lies.
  WalkOpenChain(
      image, [&](std::uint32_t chunk) { CorrectField(image, f.ChainLinkField(chunk), correct); });
}

void RelocateAddresses(RomImage& image, std::uint32_t boundary, std::int32_t change) {
  const RomFormat& f = image.Format();
  const std::uint32_t free = FreeChunkOffset(image);
  // The distance the caller moved the stretch, positive toward higher offsets.
  const std::int32_t delta = free >= boundary ? change : -change;
  const std::uint32_t base = image.Read32(f.bigRomAddress);
  const auto relocated = [&](std::uint32_t rangeFree) {
    return [=](std::uint32_t stored) {
      return InRelocationRange(CardAddressOffset(stored, base), boundary, rangeFree)
                 ? stored + static_cast<std::uint32_t>(delta)
                 : stored;
    };
  };

  CorrectStoredAddresses(image, relocated(free));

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
