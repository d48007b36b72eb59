// A small reader of JSON text, for the replies of sway's IPC: objects, arrays, strings,
// numbers, true, false and null, into one value type.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;  // a repeated member's last value counts

  // The member `name` of an object; nullptr when this is no object or has no such member.
  const JsonValue* Member(const std::string& name) const;
};

// The value of the whole text (white space around it allowed); nullopt when it is not valid
// JSON or nests deeper than 64 levels.
std::optional<JsonValue> ParseJson(std::string_view text);
