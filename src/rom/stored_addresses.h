// The walk over every stored address the program knows of, with the correction inlined:
// an edit that moves a database corrects some thousand addresses of the other
// databases, and a call through a function object for each of them costs more than the
// correction itself. CorrectStoredAddresses (relocation.h) is this walk.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "rom/directory.h"
#include "rom/image.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace stored_addresses {

// The field at `offset` corrected: read, handed to `correct` unless it is 0, and written
// back only when it changes (most addresses of a store stay as they are).
template <typename Correct>
void CorrectField(RomImage& image, std::uint32_t offset, Correct& correct) {
  const std::uint32_t stored = image.Read32(offset);
  if (stored == 0) return;
  const std::uint32_t corrected = correct(stored);
  if (corrected != stored) image.Write32(offset, corrected);
}

// A 32-bit value between the machine's byte order and the format's (`little`).
template <bool little>
std::uint32_t InFormatOrder(std::uint32_t value) {
  if constexpr (little == (std::endian::native == std::endian::little)) {
    return value;
  } else {
    return __builtin_bswap32(value);
  }
}
template <bool little>
std::uint32_t Load32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return InFormatOrder<little>(value);
}

// CorrectField for the `count` fields from `field` on, `step` bytes apart, which all lie
// inside the image: each read straight from the bytes in the format's byte order (`little`).
template <bool little, typename Correct>
void CorrectFieldsInside(RomImage& image, std::uint32_t field, std::uint32_t count,
                         std::uint32_t step, Correct& correct) {
  const std::uint8_t* const bytes = image.Bytes().data();
  const std::uint64_t end = std::uint64_t{field} + std::uint64_t{count - 1} * step + 4;
  std::uint8_t* writable = nullptr;  // asked for at the first write
  for (std::uint32_t i = 0; i < count; ++i, field += step) {
    const std::uint32_t stored = Load32<little>(bytes + field);
    if (stored == 0) continue;
    const std::uint32_t corrected = correct(stored);
    if (corrected == stored) continue;
    if (writable == nullptr) writable = image.Writable(end).data();
    const std::uint32_t value = InFormatOrder<little>(corrected);
    std::memcpy(writable + field, &value, sizeof value);
  }
}

// CorrectField for the `count` fields from `field` on, `step` bytes apart.
template <typename Correct>
void CorrectFields(RomImage& image, std::uint32_t field, std::uint32_t count, std::uint32_t step,
                   Correct& correct) {
  if (count == 0) return;
  // Past the image, a field reads as 0 byte by byte and is never written: the accessors'
  // way, for a damaged store.
  if (std::uint64_t{field} + std::uint64_t{count - 1} * step + 4 > romImageCapacity) {
    for (std::uint32_t i = 0; i < count; ++i) {
      CorrectField(image, static_cast<std::uint32_t>(field + std::uint64_t{i} * step), correct);
    }
    return;
  }
  if (image.Format().byteOrder == ByteOrder::LittleEndian) {
    CorrectFieldsInside<true>(image, field, count, step, correct);
  } else {
    CorrectFieldsInside<false>(image, field, count, step, correct);
  }
}

}  // namespace stored_addresses

// CorrectStoredAddresses (relocation.h) with `correct` called directly: the same fields in
// the same order, each read where the corrections before it left the bytes.
template <typename Correct>
void CorrectStoredAddressesWith(RomImage& image, Correct&& correct) {
  using stored_addresses::CorrectField;
  const RomFormat& f = image.Format();
  for (const std::uint32_t field : HeaderAddressFields(image)) CorrectField(image, field, correct);

  // Turned into card addresses for the correction and back again; 0 designates nothing.
  const std::uint32_t base = image.RomBaseAddress();
  for (const std::uint32_t field : HeaderOffsetFields(image)) {
    const std::uint32_t stored = image.Read32(field);
    if (stored == 0) continue;
    const std::uint32_t address = stored + base;
    if (address != 0) image.Write32(field, correct(address) - base);
  }

  // directoryAddress is already right, so the entries are read where they now lie.
  // An entry of 0 (a database being removed) is passed over with all its records.
  // Each database's fields are found as directory.h's accessors find them (its entry,
  // its header, its blocks, its record count and entry size), written out here so that
  // the walk calls no function for a database.
  const std::uint32_t count = DatabaseCount(image);
  const auto entryOf = [&image, &f](std::uint32_t position) {
    return f.DirectoryEntryField(image.AddressToOffset(f.directoryAddress), position);
  };
  for (std::uint32_t position = 1; position <= count; ++position) {
    const std::uint32_t entry = entryOf(position);
    if (image.Read32(entry) == 0) continue;
    CorrectField(image, entry, correct);
    const std::uint32_t header = image.AddressToOffset(entryOf(position));
    CorrectField(image, header + f.dbAppInfo, correct);
    CorrectField(image, header + f.dbSortInfo, correct);
    const std::uint32_t records = image.Read16(header + f.recordCount);
    const std::uint32_t entrySize =
        (image.Read16(header + f.dbAttributes) & 1) != 0 ? f.resourceEntrySize : f.recordEntrySize;
    stored_addresses::CorrectFields(image, f.EntryChunkFieldOf(header, 1, entrySize), records,
                                    entrySize, correct);
  }
}

}  // namespace corvale
