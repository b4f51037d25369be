#include "databases/properties.h"

#include <fmt/format.h>

#include "databases/removal.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_text.h"
#include "rom/store_date.h"

namespace corvale {

PropertyResult SetDatabaseProperties(Rom& rom, std::uint32_t position,
                                     const PropertyChange& change) {
  RomImage& image = rom.image;
  const RomFormat& f = image.Format();
  PropertyResult result;
  if (position < 1 || position > DatabaseCount(image)) return result;
  const std::uint32_t header = DatabaseHeaderOffset(image, position);
  const std::string name = EscapedText(ReadName(image, header));
  // Read and written in the format's byte order (a NOR image's little-endian).
  result.attributesBefore = static_cast<std::uint16_t>(image.Read16(header + f.dbAttributes));
  result.versionBefore = static_cast<std::uint16_t>(image.Read16(header + f.dbVersion));
  result.attributesAfter = change.attributes.AppliedTo(result.attributesBefore);
  result.versionAfter = change.version.value_or(result.versionBefore);
  const auto refuse = [&](std::string problem) {
    result.outcome = PropertyOutcome::Refused;
    result.problem = std::move(problem);
    result.attributesAfter = result.attributesBefore;
    result.versionAfter = result.versionBefore;
    return result;
  };
  if (!change.attributes.problem.empty()) return refuse(change.attributes.problem);
  constexpr std::uint16_t fixed = resourceAttribute | openAttribute;
  if (((change.attributes.set | change.attributes.clear) & fixed) != 0) {
    return refuse("the resource and open attributes stay as they are");
  }
  const bool recyclableSet =
      (result.attributesAfter & ~result.attributesBefore & recyclableAttribute) != 0;
  if (recyclableSet) {
    if (const RemovalProtection protection = ProtectionOf(image, position);
        protection.Protected()) {
      return refuse(fmt::format(
          "\"{}\" cannot be made recyclable: the handheld deletes such a database once it is "
          "closed, and the removal rule keeps this one: {}",
          name, protection.Text()));
    }
  }
  if (result.attributesAfter == result.attributesBefore &&
      result.versionAfter == result.versionBefore) {
    result.outcome = PropertyOutcome::Unchanged;
    return result;
  }
  rom.modified = true;
  image.Write16(header + f.dbAttributes, result.attributesAfter);
  image.Write16(header + f.dbVersion, result.versionAfter);
  StampStoreDate(image);
  result.outcome = PropertyOutcome::Changed;
  return result;
}

}  // namespace corvale
