// Any text as landscape-render's keys: the parser either names an error or gives keys
// whose spelling parses back to the same keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedKeys parsed = ParseKeys(text);
  if (!parsed.error.empty()) return 0;
  std::string spelling;
  for (const KeyStroke& key : parsed.keys) spelling += SpellKey(key);
  ParsedKeys again = ParseKeys(spelling);
  if (!again.error.empty() || !(again.keys == parsed.keys)) std::abort();
  CountShownPictures(KeyCodes(parsed.keys));
  return 0;
}
