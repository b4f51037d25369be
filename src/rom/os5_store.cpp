/*
 * Tells a NOR image from raw bytes and reads the header references, the boot branch and the
 * descriptive fields of an opened one. Both probes rest on VersionSixHeaderAt, which needs nothing
 * but a span of bytes; the other functions read through a RomImage. BootReferences and
 * BootBranchTarget share the list that HeaderReferences gives: the second takes the ARM branch,
 * the first the rest.
 */
#include "rom/os5_store.h"

#include "rom/directory.h"
#include "rom/header_references.h"
#include "rom/os5_layout.h"

namespace corvale::os5 {
namespace {

// Taking the number's high byte first gives reading order in either byte order: 0x50616C6D becomes
// "Palm".
std::string CodeText(const RomImage& image, std::uint32_t at) {
  const std::uint32_t v = image.Read32(at);
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A little-endian number of a file's bytes, as a NOR image holds its fields.
std::uint32_t ProbeNumber(std::span<const std::uint8_t> b, std::uint64_t at, int width) {
  std::uint32_t v = 0;
  // Runs from the most significant byte down, so EF BE ED FE gives 0xFEEDBEEF. A byte past the end
  // counts as 0, which makes a file too short for the signature fail the comparison.
  for (int i = width; i-- > 0;) {
    const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
    v = v << 8 | (byte < b.size() ? b[static_cast<std::size_t>(byte)] : 0u);
  }
  return v;
}
bool VersionSixHeaderAt(std::span<const std::uint8_t> file, std::uint64_t at) {
  const RomFormat& f = palmOs5Format;
  // The format's offsets count from the image's start; less cardHeaderOffset they count from the
  // header, which puts the signature at `at` + 8.
  return ProbeNumber(file, at + f.cardSignature - f.cardHeaderOffset, 4) == cardSignatureValue &&
         ProbeNumber(file, at + f.headerVersion - f.cardHeaderOffset, 2) == headerVersion6;
}

}  // namespace

bool IsNorImage(std::span<const std::uint8_t> file) {
  return VersionSixHeaderAt(file, palmOs5Format.cardHeaderOffset);
}

std::optional<std::uint32_t> CardHeaderElsewhere(std::span<const std::uint8_t> file) {
  // The ROM's cards begin on 64 KiB boundaries of the flash; the small ROM's card header,
  // behind the boot stub, is no such place and is not taken for the big ROM's.
  constexpr std::uint32_t step = 0x1'0000;
  const RomFormat& f = palmOs5Format;
  const std::uint32_t cardHeaderSize = f.cardUnusedEnd - f.cardHeaderOffset;
  for (std::uint64_t at = 0; at + cardHeaderSize <= file.size(); at += step) {
    // 0x20000 is itself a multiple of the step, so it has to be left out by name.
    if (at != f.cardHeaderOffset && VersionSixHeaderAt(file, at))
      return static_cast<std::uint32_t>(at);
  }
  return std::nullopt;
}

std::vector<BootReference> BootReferences(const RomImage& image) {
  std::vector<BootReference> references;
  for (const HeaderReference& r : HeaderReferences(image)) {
    if (r.kind == ReferenceKind::ArmBranch) continue;  // BootBranchTarget's
    const std::uint32_t field = ReferenceField(image, r);
    const std::int64_t target = ReferenceTarget(image, r);
    // A negative target becomes a huge unsigned number and so lies past the image, as the field's
    // contract wants for a target outside it.
    references.push_back(
        {field, static_cast<std::uint64_t>(target), !ReferenceHeld(image, r), r.required, r.what});
  }
  return references;
}

std::optional<std::int64_t> BootBranchTarget(const RomImage& image) {
  for (const HeaderReference& r : HeaderReferences(image)) {
    if (r.kind != ReferenceKind::ArmBranch) continue;
    // The low 24 bits are the branch distance and are masked out. Any other top byte ends the
    // search with no target.
    if ((image.Read32(ReferenceField(image, r)) & 0xFF00'0000) != armBranchAlways) break;
    return ReferenceTarget(image, r);
  }
  return std::nullopt;
}

CardInfo CardInfoOf(const RomImage& image) {
  const RomFormat& f = image.Format();
  CardInfo info;
  info.cardName = ReadName(image, f.cardName);
  info.manufacturer = ReadName(image, f.manufacturer);
  info.cardCreated = image.Read32(f.cardCreated);
  info.companyId = CodeText(image, f.companyId);
  info.halId = CodeText(image, f.halId);
  info.romVersion = image.Read32(f.cardRomVersion);
  info.romVersionText = ReadName(image, f.buildText);
  info.storeName = ReadName(image, f.storeName);
  info.storeCreated = image.Read32(f.storeCreated);
  return info;
}

}  // namespace corvale::os5
