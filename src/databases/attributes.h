// The attribute bits of a database header (the 16-bit field at header + 32) in words,
// as the listing, the window and the command line show them and as `corvale-cli set`
// takes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

struct DatabaseAttribute {
  std::uint16_t bit;
  // One word, as a command line takes it: "read-only", "copy-protected".
  const char* word;
  // What a reader is shown: "read-only", "copy-protected", "launchable data".
  const char* label;
  // False for the bits an edit must leave alone: the resource bit decides how the record
  // list is read (10- or 8-byte entries), so changing it would have the heap misread;
  // the open bit is the handheld's own note of a database in use, which nothing opens
  // in a ROM image.
  bool settable;
};

inline constexpr std::uint16_t resourceAttribute = 0x0001;
inline constexpr std::uint16_t readOnlyAttribute = 0x0002;
inline constexpr std::uint16_t recyclableAttribute = 0x0400;
inline constexpr std::uint16_t openAttribute = 0x8000;

// Every named bit, from the lowest.
std::span<const DatabaseAttribute> DatabaseAttributes();

// The bits set in `attributes` as labels joined by ", " ("read-only, backup,
// launchable data"), from the lowest bit; the resource bit is left out (the PRC/PDB
// kind says it); a bit with no name as 0xNNNN. Empty when no other bit is set.
std::string AttributeText(std::uint16_t attributes);
// The same as words, for a JSON reader or a script: {"read-only", "backup"}; a bit with
// no name as "0xNNNN".
std::vector<std::string> AttributeWords(std::uint16_t attributes);

// Changes asked for as "+backup,-copy-protected,hidden" (a word alone sets the bit).
struct AttributeChanges {
  std::uint16_t set = 0;
  std::uint16_t clear = 0;
  // Empty when every word was understood; else what was wrong with the first that was
  // not.
  std::string problem;

  std::uint16_t AppliedTo(std::uint16_t attributes) const {
    return static_cast<std::uint16_t>((attributes | set) & ~clear);
  }
};
// Words are matched without regard to case, and a label ("launchable data") is taken
// for its word. A word named twice with both signs, an unknown word and a bit that is
// not settable are problems.
AttributeChanges ParseAttributeChanges(std::string_view text);

}  // namespace corvale
