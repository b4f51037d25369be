#include "databases/attributes.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace corvale {
namespace {

// The Palm OS Data Manager's header attribute bits. 0x1000 to 0x4000 have no name on the
// handhelds this edits, and show as numbers.
constexpr std::array<DatabaseAttribute, 13> namedAttributes = {{
    {0x0001, "resource", "resource", false},
    {0x0002, "read-only", "read-only", true},
    {0x0004, "appinfo-dirty", "AppInfo dirty", true},
    {0x0008, "backup", "backup", true},
    {0x0010, "install-newer", "install newer", true},
    {0x0020, "reset-after-install", "reset after install", true},
    {0x0040, "copy-protected", "copy-protected", true},
    {0x0080, "stream", "stream", true},
    {0x0100, "hidden", "hidden", true},
    {0x0200, "launchable-data", "launchable data", true},
    {0x0400, "recyclable", "recyclable", true},
    {0x0800, "bundle", "bundle", true},
    {0x8000, "open", "open", false},
}};

const DatabaseAttribute* Named(std::uint16_t bit) {
  for (const DatabaseAttribute& attribute : namedAttributes) {
    if (attribute.bit == bit) return &attribute;
  }
  return nullptr;
}

std::string Folded(std::string_view text) {
  std::string folded;
  for (const char c : text) {
    folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return folded;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

template <typename Name>
std::vector<std::string> Names(std::uint16_t value, Name name) {
  std::vector<std::string> names;
  for (std::uint32_t bit = 2; bit <= 0x8000; bit <<= 1) {
    if ((value & bit) == 0) continue;
    const DatabaseAttribute* attribute = Named(static_cast<std::uint16_t>(bit));
    names.push_back(attribute != nullptr ? std::string(name(*attribute))
                                         : fmt::format("0x{:04X}", bit));
  }
  return names;
}

}  // namespace

std::span<const DatabaseAttribute> DatabaseAttributes() { return namedAttributes; }

std::string AttributeText(std::uint16_t attributes) {
  std::string text;
  for (const std::string& label :
       Names(attributes, [](const DatabaseAttribute& attribute) { return attribute.label; })) {
    text += (text.empty() ? "" : ", ") + label;
  }
  return text;
}

std::vector<std::string> AttributeWords(std::uint16_t attributes) {
  return Names(attributes, [](const DatabaseAttribute& attribute) { return attribute.word; });
}

AttributeChanges ParseAttributeChanges(std::string_view text) {
  AttributeChanges changes;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string_view item = Trimmed(text.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) {
      changes.problem = "an empty attribute in \"" + std::string(text) + "\"";
      return changes;
    }
    bool set = true;
    if (item.front() == '+' || item.front() == '-') {
      set = item.front() == '+';
      item.remove_prefix(1);
    }
    const std::string folded = Folded(item);
    const DatabaseAttribute* found = nullptr;
    for (const DatabaseAttribute& attribute : namedAttributes) {
      if (folded == attribute.word || folded == Folded(attribute.label)) found = &attribute;
    }
    if (found == nullptr) {
      std::string known;
      for (const DatabaseAttribute& attribute : namedAttributes) {
        if (attribute.settable) known += (known.empty() ? "" : ", ") + std::string(attribute.word);
      }
      changes.problem = fmt::format("no attribute \"{}\" (attributes: {})", item, known);
      return changes;
    }
    if (!found->settable) {
      changes.problem =
          found->bit == resourceAttribute
              ? "the resource attribute stays: it says how the record list is laid out"
              : "the open attribute stays: it is the handheld's own mark of a database in use";
      return changes;
    }
    if (((set ? changes.clear : changes.set) & found->bit) != 0) {
      changes.problem = fmt::format("{} is both set and cleared", found->word);
      return changes;
    }
    (set ? changes.set : changes.clear) |= found->bit;
  }
  return changes;
}

}  // namespace corvale
