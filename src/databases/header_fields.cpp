#include "databases/header_fields.h"

#include "databases/database_file_layout.h"
#include "rom/big_endian.h"
#include "rom/rom_format.h"

namespace corvale {
namespace {

// One header field: its offset in the file, the format's member that holds its offset in
// ROM, and its width (0: a 32-byte text, copied as it stands).
struct HeaderField {
  std::uint32_t file;
  std::uint32_t RomFormat::*rom;
  std::uint32_t width;
};

constexpr HeaderField headerFields[] = {
    {dbfile::name, &RomFormat::dbName, 0},
    {dbfile::attributes, &RomFormat::dbAttributes, 2},
    {dbfile::version, &RomFormat::dbVersion, 2},
    {dbfile::created, &RomFormat::dbCreated, 4},
    {dbfile::modified, &RomFormat::dbModified, 4},
    {dbfile::backedUp, &RomFormat::dbBackedUp, 4},
    {dbfile::modificationNumber, &RomFormat::dbModificationNumber, 4},
    {dbfile::appInfo, &RomFormat::dbAppInfo, 4},
    {dbfile::sortInfo, &RomFormat::dbSortInfo, 4},
    {dbfile::type, &RomFormat::dbType, 4},
    {dbfile::creator, &RomFormat::dbCreator, 4},
    {dbfile::uniqueIdSeed, &RomFormat::dbUniqueIdSeed, 4},
    {dbfile::nextRecordList, &RomFormat::dbNextRecordList, 4},
};
constexpr std::uint32_t textLength = 32;

// A number of `width` bytes of a file's header or entry, high byte first.
std::uint32_t GetBig(const std::uint8_t* bytes, std::uint32_t width) {
  return GetBigEndian(std::span<const std::uint8_t>(bytes, width), 0, width);
}

void PutBig(std::uint8_t* bytes, std::uint32_t width, std::uint32_t value) {
  PutBigEndian(std::span<std::uint8_t>(bytes, width), 0, width, value);
}

void WriteNumber(RomImage& image, std::uint32_t at, std::uint32_t width, std::uint32_t value) {
  if (width == 2) {
    image.Write16(at, value);
  } else {
    image.Write32(at, value);
  }
}

std::uint32_t ReadNumber(const RomImage& image, std::uint32_t at, std::uint32_t width) {
  return width == 2 ? image.Read16(at) : image.Read32(at);
}

}  // namespace

void WriteHeaderFields(RomImage& image, std::uint32_t header, const std::uint8_t* fields) {
  const RomFormat& f = image.Format();
  for (const HeaderField& field : headerFields) {
    const std::uint32_t at = header + f.*field.rom;
    if (field.width == 0) {
      for (std::uint32_t i = 0; i < textLength; ++i) image.Write8(at + i, fields[field.file + i]);
    } else {
      WriteNumber(image, at, field.width, GetBig(fields + field.file, field.width));
    }
  }
}

void ReadHeaderFields(const RomImage& image, std::uint32_t header, std::uint8_t* fields) {
  const RomFormat& f = image.Format();
  for (const HeaderField& field : headerFields) {
    const std::uint32_t at = header + f.*field.rom;
    if (field.width == 0) {
      for (std::uint32_t i = 0; i < textLength; ++i) fields[field.file + i] = image.Read8(at + i);
    } else {
      PutBig(fields + field.file, field.width, ReadNumber(image, at, field.width));
    }
  }
}

void WriteEntryCarried(RomImage& image, std::uint32_t entry, const std::uint8_t* fileEntry,
                       bool resource) {
  const RomFormat& f = image.Format();
  if (resource) {
    image.Write32(entry + f.resourceEntryType, GetBig(fileEntry, 4));
    image.Write16(entry + f.resourceEntryId, GetBig(fileEntry + 4, 2));
  } else {
    image.Write8(entry + f.recordEntryAttributes, fileEntry[4]);
    image.Write24(entry + f.recordEntryUniqueId, GetBig(fileEntry + 5, 3));
  }
}

void ReadEntryCarried(const RomImage& image, std::uint32_t entry, std::uint8_t* fileEntry,
                      bool resource) {
  const RomFormat& f = image.Format();
  if (resource) {
    PutBig(fileEntry, 4, image.Read32(entry + f.resourceEntryType));
    PutBig(fileEntry + 4, 2, image.Read16(entry + f.resourceEntryId));
  } else {
    fileEntry[4] = image.Read8(entry + f.recordEntryAttributes);
    PutBig(fileEntry + 5, 3, image.Read24(entry + f.recordEntryUniqueId));
  }
}

}  // namespace corvale
