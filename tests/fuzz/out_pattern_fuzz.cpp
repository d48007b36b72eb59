// Any text as landscape-render's --out pattern: a pattern it accepts names, for any picture
// number, exactly the file that snprintf makes of it; one it refuses says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/landscape_render/out_pattern.h"

namespace {

// snprintf's name for an accepted pattern: the text itself is the format.
std::string Printed(std::string_view text, int number) {
  std::string format(text);
  int size = std::snprintf(nullptr, 0, format.c_str(), number);
  if (size < 0) std::abort();
  std::string name(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(name.data(), name.size(), format.c_str(), number);
  name.resize(static_cast<std::size_t>(size));
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first four bytes are the picture number (1 or more), the rest is the pattern.
  uint32_t raw;
  std::memcpy(&raw, data, sizeof raw);
  int number = static_cast<int>(raw % 2147483647u) + 1;
  std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  ParsedOutPattern parsed = ParseOutPattern(text);
  if (!parsed.pattern) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  if (!parsed.error.empty()) std::abort();
  // A 0 byte would end snprintf's format; the comparison takes the text up to it, which the
  // parser must accept too.
  if (text.find('\0') != std::string_view::npos) return 0;
  std::string made = OutFileName(*parsed.pattern, number);
  if (made != Printed(text, number)) {
    std::fprintf(stderr, "'%.*s' with %d gives '%s', snprintf '%s'\n",
                 static_cast<int>(text.size()), text.data(), number, made.c_str(),
                 Printed(text, number).c_str());
    std::abort();
  }
  // Without a conversion every picture gets the one name.
  if (!parsed.pattern->has_number && made != OutFileName(*parsed.pattern, 1)) std::abort();
  return 0;
}
