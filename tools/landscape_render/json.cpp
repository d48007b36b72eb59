/*
 * Parses JSON by recursive descent in one pass over the text, with `at_` as the shared read
 * position. ParseJson starts Value at depth 0; Value picks a parser by the first character, and
 * Object and Array call it again for what they hold. Each parser moves `at_` past what it accepts
 * and returns false on bad input, which ends the whole parse and discards the partly filled value.
 */
#include "tools/landscape_render/json.h"

#include <cstdlib>

namespace {

constexpr int MaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Expects a freshly made `value`: null and false leave its defaults as they are. `depth` counts
  // the enclosing arrays and objects, so a value inside 64 of them is read and one inside 65 is
  // refused, which bounds the recursion.
  bool Value(JsonValue& value, int depth) {
    if (depth > MaxDepth) return false;
    SkipSpace();
    if (at_ >= text_.size()) return false;
    char first = text_[at_];
    if (first == '{') return Object(value, depth);
    if (first == '[') return Array(value, depth);
    if (first == '"') {
      value.kind = JsonValue::Kind::String;
      return String(value.string);
    }
    if (Word("true")) {
      value.kind = JsonValue::Kind::Boolean;
      value.boolean = true;
      return true;
    }
    if (Word("false")) {
      value.kind = JsonValue::Kind::Boolean;
      return true;
    }
    if (Word("null")) return true;
    value.kind = JsonValue::Kind::Number;
    // Anything unrecognised ends up here too and fails for want of a digit.
    return Number(value.number);
  }

  bool AtEnd() {
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // White space is skipped even when the character doesn't match, so callers can try one character
  // and then another.
  bool Take(char wanted) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != wanted) return false;
    ++at_;
    return true;
  }

  // Checks no word boundary: "truex" is taken as true, and the leftover x then fails in the
  // caller. `at_` must not be past the end, or substr throws.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++at_;
    if (Take('}')) return true;
    // After a comma another member is required, so {"a":1,} fails at the closing brace.
    do {
      SkipSpace();
      std::string name;
      if (at_ >= text_.size() || text_[at_] != '"' || !String(name) || !Take(':')) return false;
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.object[name] = std::move(member);
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++at_;
    if (Take(']')) return true;
    do {
      JsonValue element;
      if (!Value(element, depth + 1)) return false;
      value.array.push_back(std::move(element));
    } while (Take(','));
    return Take(']');
  }

  // The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
  static void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Reads exactly four hex digits, the highest first: "00e9" gives 0xE9. On a bad digit `at_`
  // stays part way through.
  bool Hex4(uint32_t& code) {
    if (at_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[at_++];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return false;
      code = code << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }

  // A string from its opening quote, escapes decoded (a lone surrogate as U+FFFD).
  bool String(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes of 0x80 and up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            std::size_t back = at_;
            at_ += 2;
            uint32_t low = 0;
            if (Hex4(low) && low >= 0xDC00 && low < 0xE000) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = back;
            }
          }
          if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
          AppendUtf8(code, out);
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // Checks the grammar by hand because strtod accepts more than JSON does, such as hex, "inf" or a
  // leading plus.
  bool Number(double& number) {
    std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    // At least one digit is needed, and a zero may not lead others: "0" and "0.5" pass, "01" and
    // "-" fail.
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return false;
    if (at_ < text_.size() && text_[at_] == '.') {
      std::size_t fraction = ++at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == fraction) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      std::size_t exponent = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == exponent) return false;
    }
    // strtod needs a terminating null, which a string_view doesn't promise.
    std::string digits_text(text_.substr(start, at_ - start));
    number = std::strtod(digits_text.c_str(), nullptr);
    return true;
  }
};

}  // namespace

// The pointer refers into this value's own map, so it lasts only as long as that member does.
const JsonValue* JsonValue::Member(const std::string& name) const {
  if (kind != Kind::Object) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &found->second;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
  Reader reader(text);
  JsonValue value;
  // AtEnd refuses text left after a complete value, such as the 2 in "1 2".
  if (!reader.Value(value, 0) || !reader.AtEnd()) return std::nullopt;
  return value;
}
