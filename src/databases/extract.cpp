#include "databases/extract.h"

#include <array>
#include <cctype>
#include <optional>

#include "lifecycle/file_layer.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/rom_kind.h"

namespace corvale {
namespace {

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The data of the chunk a card address field designates; none for a field of 0.
std::vector<std::uint8_t> ChunkData(std::uint32_t field) {
  if (Read32(field) == 0) return {};
  const std::uint32_t chunk = AddressToOffset(field);
  const std::uint32_t size = ChunkSize(chunk);
  const std::uint32_t pad = ChunkFlags(chunk) & padFlag;
  const std::uint32_t length = size >= chunkHeaderSize + pad ? size - chunkHeaderSize - pad : 0;
  std::vector<std::uint8_t> data(length);
  for (std::uint32_t i = 0; i < length; ++i) data[i] = Read8(chunk + i);
  return data;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Windows-1252 from 0x80 to 0x9F; 0 where the code page defines nothing. The bytes from
// 0xA0 on are the Unicode characters of the same number.
constexpr std::array<std::uint16_t, 32> cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsReservedDeviceName(const std::string& name) {
  // The part before the first dot, compared without regard to case.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::vector<std::uint8_t> DatabaseFileBytes(std::uint32_t position) {
  if (position < 1 || position > DatabaseCount()) return {};
  const std::uint32_t header = DatabaseHeaderOffset(position);
  const std::uint32_t count = RecordCount(header);
  const std::uint32_t entrySize = EntrySize(header);
  const std::uint32_t location = EntryLocationOffset(entrySize);
  const std::vector<std::uint8_t> appInfo = ChunkData(header + dbAppInfo);
  const std::vector<std::uint8_t> sortInfo = ChunkData(header + dbSortInfo);
  std::vector<std::vector<std::uint8_t>> records(count);
  for (std::uint32_t i = 0; i < count; ++i) records[i] = ChunkData(EntryChunkField(header, i + 1));

  const std::size_t listEnd = recordList + std::size_t{entrySize} * count;
  std::vector<std::uint8_t> file(listEnd + 2);
  for (std::uint32_t i = 0; i < listEnd; ++i) file[i] = Read8(header + i);
  // The gap: the header's own bytes where the ROM keeps them, else zeros.
  if (RecordListGap() == 2) {
    file[listEnd] = Read8(header + static_cast<std::uint32_t>(listEnd));
    file[listEnd + 1] = Read8(header + static_cast<std::uint32_t>(listEnd) + 1);
  }
  const auto append = [&file](const std::vector<std::uint8_t>& bytes) {
    const auto offset = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), bytes.begin(), bytes.end());
    return offset;
  };
  Put32(file, dbAppInfo, appInfo.empty() ? 0 : append(appInfo));
  Put32(file, dbSortInfo, sortInfo.empty() ? 0 : append(sortInfo));
  for (std::uint32_t i = 0; i < count; ++i) {
    Put32(file, recordList + std::size_t{entrySize} * i + location, append(records[i]));
  }
  return file;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    std::uint32_t code = byte;
    if (byte >= 0x80 && byte < 0xA0) code = cp1252High[byte - 0x80];
    // The five bytes the code page leaves undefined stay the C1 control characters of
    // the same number, as the command line shows them.
    if (code == 0) code = byte;
    AppendUtf8(out, code);
  }
  return out;
}

std::string SafeFileName(std::string_view name, bool resource) {
  std::string safe;
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool undefined = byte >= 0x80 && byte < 0xA0 && cp1252High[byte - 0x80] == 0;
    const bool reserved = byte < 0x20 || byte == 0x7F || undefined ||
                          std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
    if (reserved) {
      safe.push_back('_');
    } else {
      safe += Cp1252ToUtf8(std::string_view(&c, 1));
    }
  }
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  if (safe.empty()) safe = "Unnamed";
  if (IsReservedDeviceName(safe)) safe.insert(0, "_");
  return safe + (resource ? ".prc" : ".pdb");
}

std::string DatabaseFileName(std::uint32_t position) {
  if (position < 1 || position > DatabaseCount()) return {};
  const std::uint32_t header = DatabaseHeaderOffset(position);
  return SafeFileName(ReadName(header), IsResourceDatabase(header));
}

ExtractOutcome ExtractDatabase(std::uint32_t position, const std::string& path, bool replace) {
  if (position < 1 || position > DatabaseCount()) return ExtractOutcome::NotListed;
  if (!replace && IsExistingFile(path)) return ExtractOutcome::Exists;
  const std::vector<std::uint8_t> bytes = DatabaseFileBytes(position);
  std::optional<ReplacementFile> file = ReplacementFile::Create(path);
  if (!file || !file->Commit(bytes.data(), bytes.size())) return ExtractOutcome::WriteError;
  return ExtractOutcome::Written;
}

}  // namespace corvale
