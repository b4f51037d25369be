#include "databases/selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "rom/directory.h"
#include "rom/palm_text.h"

namespace corvale {
namespace {

// Case folded for comparison: ASCII and Latin-1 letters (what code page 1252 names hold)
// to lower case.
std::u32string Folded(std::u32string text) {
  for (char32_t& c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  }
  return text;
}

std::u32string ArgumentText(std::string_view argument) { return DisplayCodePoints(argument); }

std::string NameAt(const RomImage& image, std::uint32_t position) {
  return ReadName(image, DatabaseHeaderOffset(image, position));
}

bool IsExactly(const std::string& name, std::string_view argument) {
  return name == argument || Utf8Text(DisplayCodePoints(name)) == argument ||
         EscapedText(name) == argument;
}

std::string PositionList(const std::vector<std::uint32_t>& positions) {
  std::string text;
  for (const std::uint32_t p : positions) text += (text.empty() ? "#" : ", #") + std::to_string(p);
  return text;
}

// Shell pattern matching over code points: * any run, ? one character, [abc], [a-z],
// [!a] or [^a] a set; a backslash takes the next character as it is.
bool Matches(std::u32string_view pattern, std::u32string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = std::u32string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    bool advance = false;
    if (p < pattern.size()) {
      const char32_t c = pattern[p];
      if (c == '*') {
        starP = p++;
        starT = t;
        continue;
      }
      if (c == '?') {
        advance = true;
        ++p;
      } else if (c == '[') {
        std::size_t q = p + 1;
        const bool negate = q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^');
        if (negate) ++q;
        bool found = false;
        bool first = true;
        while (q < pattern.size() && (first || pattern[q] != ']')) {
          first = false;
          char32_t low = pattern[q];
          char32_t high = low;
          if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
            high = pattern[q + 2];
            q += 2;
          }
          if (text[t] >= low && text[t] <= high) found = true;
          ++q;
        }
        if (q >= pattern.size()) {
          // No closing bracket: the '[' stands for itself.
          advance = text[t] == '[';
          ++p;
        } else {
          advance = found != negate;
          p = q + 1;
        }
      } else {
        if (c == '\\' && p + 1 < pattern.size()) ++p;
        advance = pattern[p] == text[t];
        ++p;
      }
    }
    if (advance) {
      ++t;
      continue;
    }
    if (starP == std::u32string_view::npos) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsPattern(std::string_view argument) {
  return argument.find_first_of("*?[") != std::string_view::npos;
}

std::size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool ParseNumber(std::string_view digits, std::uint64_t& value) {
  if (digits.empty() || digits.size() > 10) return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "#N" or "#N-M"; nullopt when the argument is no position (a name).
std::optional<DatabaseSelection> SelectPositions(const RomImage& image, std::string_view argument) {
  if (!argument.starts_with('#')) return std::nullopt;
  const std::string_view rest = argument.substr(1);
  const std::size_t dash = rest.find('-');
  const std::string_view first = rest.substr(0, dash);
  const std::string_view last = dash == std::string_view::npos ? first : rest.substr(dash + 1);
  if (!AllDigits(first) || !AllDigits(last)) return std::nullopt;
  const std::uint32_t count = DatabaseCount(image);
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  DatabaseSelection selection;
  const bool parsed = ParseNumber(first, from) && ParseNumber(last, to);
  if (!parsed || from < 1 || to > count || from > to) {
    if (dash != std::string_view::npos && parsed && from > to) {
      selection.problem =
          fmt::format("the range {} runs backwards; write the lower position first", argument);
    } else {
      selection.problem = fmt::format("no database at position {} (the store holds {})",
                                      EscapedText(argument), count);
    }
    return selection;
  }
  for (std::uint64_t p = from; p <= to; ++p) {
    selection.positions.push_back(static_cast<std::uint32_t>(p));
  }
  return selection;
}

}  // namespace

bool IsMalformedPosition(std::string_view argument) {
  if (argument == "#") return true;
  if (argument.size() < 2 || argument[0] != '#' || argument[1] < '0' || argument[1] > '9') {
    return false;
  }
  const std::string_view rest = argument.substr(1);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return !AllDigits(rest);
  return !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1));
}

DatabaseSelection SelectDatabases(const RomImage& image, std::string_view argument) {
  if (auto positions = SelectPositions(image, argument)) return *positions;
  const std::uint32_t count = DatabaseCount(image);
  DatabaseSelection selection;
  const auto refuseSeveral = [&](const std::vector<std::uint32_t>& several) {
    selection.problem = fmt::format(
        "the name \"{}\" is ambiguous (positions {}); name the database by its position",
        EscapedText(argument), PositionList(several));
    selection.positions.clear();
    return selection;
  };

  for (std::uint32_t p = 1; p <= count; ++p) {
    if (IsExactly(NameAt(image, p), argument)) selection.positions.push_back(p);
  }
  if (selection.positions.size() > 1) return refuseSeveral(selection.positions);
  if (selection.positions.size() == 1) return selection;

  const std::u32string folded = Folded(ArgumentText(argument));
  for (std::uint32_t p = 1; p <= count; ++p) {
    if (Folded(DisplayCodePoints(NameAt(image, p))) == folded) selection.positions.push_back(p);
  }
  if (selection.positions.size() > 1) return refuseSeveral(selection.positions);
  if (selection.positions.size() == 1) return selection;

  if (IsPattern(argument)) {
    const std::u32string pattern = ArgumentText(argument);
    for (std::uint32_t p = 1; p <= count; ++p) {
      if (Matches(pattern, DisplayCodePoints(NameAt(image, p)))) selection.positions.push_back(p);
    }
    if (selection.positions.empty()) {
      for (std::uint32_t p = 1; p <= count; ++p) {
        if (Matches(Folded(pattern), Folded(DisplayCodePoints(NameAt(image, p))))) {
          selection.positions.push_back(p);
        }
      }
    }
    if (selection.positions.empty()) {
      selection.problem = fmt::format("no database name matches \"{}\"", EscapedText(argument));
    }
    return selection;
  }

  selection.problem = fmt::format("no database named \"{}\"", EscapedText(argument));
  const std::vector<std::uint32_t> nearest = NearestNames(image, argument);
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    selection.problem += fmt::format("{}\"{}\" (#{})", i == 0 ? "; the nearest: " : ", ",
                                     EscapedText(NameAt(image, nearest[i])), nearest[i]);
  }
  return selection;
}

std::vector<std::uint32_t> DatabasesOfTypeAndCreator(const RomImage& image,
                                                     const std::optional<std::string>& type,
                                                     const std::optional<std::string>& creator) {
  const auto stored = [](std::string text) {
    text.resize(4, '\0');
    return text;
  };
  std::vector<std::uint32_t> positions;
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t p = 1; p <= count; ++p) {
    const std::string typeCreator = TypeCreator(image, DatabaseHeaderOffset(image, p));
    if (type && typeCreator.substr(0, 4) != stored(*type)) continue;
    if (creator && typeCreator.substr(4, 4) != stored(*creator)) continue;
    positions.push_back(p);
  }
  return positions;
}

std::vector<std::uint32_t> NearestNames(const RomImage& image, std::string_view name,
                                        std::size_t limit) {
  const std::u32string wanted = Folded(ArgumentText(name));
  if (wanted.empty()) return {};
  // Near: a few edits apart for its length (1 up to 4 characters, then one more every 4),
  // or holding what was typed.
  const std::size_t allowed = 1 + wanted.size() / 4;
  struct Candidate {
    std::size_t distance;
    std::uint32_t position;
  };
  std::vector<Candidate> candidates;
  const std::uint32_t count = DatabaseCount(image);
  for (std::uint32_t p = 1; p <= count; ++p) {
    const std::u32string folded = Folded(DisplayCodePoints(NameAt(image, p)));
    const std::size_t distance = EditDistance(wanted, folded);
    const bool holds = wanted.size() >= 3 && folded.find(wanted) != std::u32string::npos;
    if (distance <= allowed || holds) candidates.push_back({holds ? 0 : distance, p});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<std::uint32_t> positions;
  for (std::size_t i = 0; i < candidates.size() && i < limit; ++i) {
    positions.push_back(candidates[i].position);
  }
  return positions;
}

}  // namespace corvale
