// Naming databases of the store, as a person types them: a position, a range of
// positions, a name (exactly, or without regard to case when that names one database),
// a shell pattern, or a type and creator. The command line, the window's Find and the web
// page resolve their words here, so that the same words select the same databases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rom/image.h"

namespace corvale {

struct DatabaseSelection {
  // Directory positions, ascending within one argument (a name gives one).
  std::vector<std::uint32_t> positions;
  // Empty when the argument named something; else why it names nothing, with the nearest
  // names when it looked like a name ("no database named \"Mial\"; the nearest: \"Mail\"
  // (#12)").
  std::string problem;
};

// One argument, against the directory as it stands:
// - "#N" is position N, "#N-M" the positions N to M (both listed, N <= M);
// - a name matches byte for byte, decoded to UTF-8, or with its escapes as EscapedText
//   shows it; failing that, without regard to case, when only one database matches so;
// - failing that, an argument with *, ? or [...] is a shell pattern matched against every
//   name (case first as typed; when nothing matches, without regard to case);
// - a name that matches several databases is refused with their positions.
DatabaseSelection SelectDatabases(const RomImage& image, std::string_view argument);

// Every database of the given type, creator, or both (4 characters each; shorter ones are
// padded with zero bytes as the header stores them). Empty when none matches.
std::vector<std::uint32_t> DatabasesOfTypeAndCreator(const RomImage& image,
                                                     const std::optional<std::string>& type,
                                                     const std::optional<std::string>& creator);

// The positions of up to `limit` databases whose names lie nearest to `name` (few edits
// apart, or holding it, without regard to case), nearest first; none when nothing is near.
std::vector<std::uint32_t> NearestNames(const RomImage& image, std::string_view name,
                                        std::size_t limit = 3);

// True for "#" alone, and for "#" and a digit followed by anything but digits or one "-"
// and digits ("#2x", "#3-"): meant as a position and not one. Any other argument that
// starts with "#" is a name.
bool IsMalformedPosition(std::string_view argument);

}  // namespace corvale
