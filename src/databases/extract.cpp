#include "databases/extract.h"

#include <cctype>
#include <optional>
#include <span>

#include "databases/database_file_layout.h"
#include "databases/header_fields.h"
#include "lifecycle/file_layer.h"
#include "rom/big_endian.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_text.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

// The data length of the chunk a card address field designates; 0 for a field of 0.
std::uint32_t DataLength(const RomImage& image, std::uint32_t field) {
  if (image.Read32(field) == 0) return 0;
  return ChunkDataLength(image, image.AddressToOffset(field));
}

// Appends the data of the chunk a card address field designates (nothing for a field of
// 0) to `file`, and gives the file offset it begins at.
std::uint32_t AppendChunkData(std::vector<std::uint8_t>& file, const RomImage& image,
                              std::uint32_t field) {
  const auto offset = static_cast<std::uint32_t>(file.size());
  const std::uint32_t length = DataLength(image, field);
  if (length == 0) return offset;
  const std::uint32_t chunk = image.AddressToOffset(field);
  const std::span<const std::uint8_t> bytes = image.Bytes();
  // Copied at once where the image holds it all: a resource can be tens of kilobytes.
  if (chunk <= bytes.size() && length <= bytes.size() - chunk) {
    file.insert(file.end(), bytes.begin() + chunk, bytes.begin() + chunk + length);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) file.push_back(image.Read8(chunk + i));
  }
  return offset;
}

bool IsReservedDeviceName(const std::string& name) {
  // The part before the first dot, compared without regard to case.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The cast matters for UTF-8 bytes above 0x7F, since toupper is undefined for most negative
  // values.
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  // COM1 matches, but COM0 and COM10 do not.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::vector<std::uint8_t> DatabaseFileBytes(const RomImage& image, std::uint32_t position) {
  const RomFormat& f = image.Format();
  if (position < 1 || position > DatabaseCount(image)) return {};
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  const std::uint32_t count = RecordCount(image, header);
  const bool resource = IsResourceDatabase(image, header);
  const std::uint32_t romEntrySize = EntrySize(image, header);
  // The file's entries are of the file's sizes, whatever the ROM's are.
  const std::uint32_t entrySize = resource ? dbfile::resourceEntrySize : dbfile::recordEntrySize;
  const std::uint32_t location = dbfile::EntryLocationOffset(entrySize);
  const std::size_t listEnd = dbfile::recordList + std::size_t{entrySize} * count;
  std::vector<std::uint8_t> file(listEnd + 2);
  ReadHeaderFields(image, header, file.data());
  file[dbfile::recordCount] = static_cast<std::uint8_t>(count >> 8);
  file[dbfile::recordCount + 1] = static_cast<std::uint8_t>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ReadEntryCarried(image, header + f.recordList + romEntrySize * i,
                     file.data() + dbfile::recordList + std::size_t{entrySize} * i, resource);
  }
  // The gap: the header's own bytes where the ROM keeps them, else zeros.
  if (RecordListGap(image) != 0) {
    const std::uint32_t gap = header + f.recordList + romEntrySize * count;
    file[listEnd] = image.Read8(gap);
    file[listEnd + 1] = image.Read8(gap + 1);
  }
  // The blocks and the records' data follow in that order, each up to the next. Each is
  // appended before its offset is written: the append can move the file's bytes.
  std::size_t length = file.size();
  for (const std::uint32_t field : BlockFields(image, header)) length += DataLength(image, field);
  for (std::uint32_t i = 1; i <= count; ++i)
    length += DataLength(image, EntryChunkField(image, header, i));
  file.reserve(length);
  const std::uint32_t appInfo = header + f.dbAppInfo;
  const std::uint32_t appInfoOffset =
      DataLength(image, appInfo) == 0 ? 0 : AppendChunkData(file, image, appInfo);
  PutBigEndian(file, dbfile::appInfo, 4, appInfoOffset);
  const std::uint32_t sortInfo = header + f.dbSortInfo;
  const std::uint32_t sortInfoOffset =
      DataLength(image, sortInfo) == 0 ? 0 : AppendChunkData(file, image, sortInfo);
  PutBigEndian(file, dbfile::sortInfo, 4, sortInfoOffset);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t recordOffset =
        AppendChunkData(file, image, EntryChunkField(image, header, i + 1));
    PutBigEndian(file, dbfile::recordList + std::size_t{entrySize} * i + location, 4, recordOffset);
  }
  return file;
}

std::string SafeFileName(std::string_view name, bool resource) {
  std::u32string kept;
  for (const char32_t c : PalmCodePoints(name)) {
    // The code page's undefined bytes read as C1 control characters, so this one test
    // takes them with the other control characters.
    const bool control = IsControlCharacter(c);
    const bool reserved =
        c < 0x80 && std::u32string_view(U"/\\<>:\"|?*").find(c) != std::u32string_view::npos;
    kept.push_back(control || reserved ? U'_' : c);
  }
  std::string safe = Utf8Text(kept);
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  if (safe.empty()) safe = "Unnamed";
  if (IsReservedDeviceName(safe)) safe.insert(0, "_");
  return safe + (resource ? ".prc" : ".pdb");
}

std::string DatabaseFileName(const RomImage& image, std::uint32_t position) {
  if (position < 1 || position > DatabaseCount(image)) return {};
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  return SafeFileName(ReadName(image, header), IsResourceDatabase(image, header));
}

ExtractOutcome ExtractDatabase(const RomImage& image, std::uint32_t position,
                               const std::string& path, bool replace) {
  if (position < 1 || position > DatabaseCount(image)) return ExtractOutcome::NotListed;
  if (!replace && IsExistingFile(path)) return ExtractOutcome::Exists;
  const std::vector<std::uint8_t> bytes = DatabaseFileBytes(image, position);
  std::optional<ReplacementFile> file = ReplacementFile::Create(path);
  if (!file || !file->Commit(bytes.data(), bytes.size())) return ExtractOutcome::WriteError;
  return ExtractOutcome::Written;
}

}  // namespace corvale
