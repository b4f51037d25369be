// A strict little JSON reader for the tests: objects, arrays, strings, whole numbers,
// true, false and null. Anything else, or trailing text, makes the parse fail, so a
// malformed document cannot pass. A \uXXXX escape above 00FF fails too: the command line
// writes every name byte as one code point.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::testing {

// One parsed value. Which of the other fields means something depends on kind, and the rest keep
// their defaults, so a fresh Json is null.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::int64_t number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;
  // Member names in the order the document gives them, which members loses because a map sorts its
  // keys.
  std::vector<std::string> memberOrder;

  // A key that is absent yields a shared null value instead of throwing, so lookups can be chained
  // as in doc["a"]["b"]. An absent key and an explicit null therefore look alike here; members
  // tells them apart.
  const Json& operator[](const std::string& key) const {
    static const Json missing;
    const auto found = members.find(key);
    return found == members.end() ? missing : found->second;
  }
};

class JsonReader {
 public:
  // Succeeds when one value and the whitespace round it use up the whole text: "1 2" reads the 1,
  // stops at the 2 and fails.
  static std::optional<Json> Parse(std::string_view text) {
    JsonReader reader(text);
    Json value;
    if (!reader.Value(value)) return std::nullopt;
    reader.Space();
    if (reader.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Skips whitespace first, and that stays skipped even when the character does not match.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Looks at the current position without skipping whitespace; Value has done that already.
  // Letters run on behind the word, as in "truex", fail later, where a comma, a bracket or the end
  // is due.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Appends the decoded text to out. Take skips whitespace before the opening quote, while the
  // loop reads the characters directly and so keeps the spaces within the string.
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          int code = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(text_[at_++]);
            if (digit < 0) return false;
            // Four digits give at most 65535, so code cannot overflow. For 00e9 it ends as 14 * 16
            // + 9 = 233, stored as the single byte 0xE9.
            code = code * 16 + digit;
          }
          if (code > 0xFF) return false;
          out += static_cast<char>(code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // A value holds values: the reader descends as deep as the command line's output nests.
  // NOLINTNEXTLINE(misc-no-recursion)
  bool Value(Json& value) {
    Space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::Object;
      // The empty object is settled before the loop, so a comma must be followed by another key
      // and {"a":1,} fails.
      if (Take('}')) return true;
      do {
        std::string key;
        Json member;
        if (!String(key) || !Take(':') || !Value(member)) return false;
        // Without this check emplace would keep the first value while memberOrder listed the key
        // twice.
        if (value.members.contains(key)) return false;
        value.memberOrder.push_back(key);
        value.members.emplace(key, std::move(member));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      value.kind = Json::Kind::Array;
      if (Take(']')) return true;
      do {
        Json item;
        if (!Value(item)) return false;
        value.items.push_back(std::move(item));
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      value.kind = Json::Kind::String;
      return String(value.text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind = Json::Kind::Number;
      const bool negative = c == '-';
      if (negative) ++at_;
      const std::size_t first = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        value.number = value.number * 10 + (text_[at_++] - '0');
      }
      // Refuses a lone minus sign and a leading zero: "07" has two digits and begins with 0, while
      // "0" has one and passes. In "1.5" the reading stops at the point, which the caller then
      // refuses.
      if (at_ == first || (text_[first] == '0' && at_ - first > 1)) return false;
      if (negative) value.number = -value.number;
      return true;
    }
    if (Word("true")) {
      value.kind = Json::Kind::Bool;
      value.boolean = true;
      return true;
    }
    if (Word("false")) {
      value.kind = Json::Kind::Bool;
      return true;
    }
    // kind needs no setting, as the callers pass in a fresh Json.
    return Word("null");
  }

  // A view of the caller's text, needed just while Parse runs; the Json returned holds its own
  // copies.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace corvale::testing
