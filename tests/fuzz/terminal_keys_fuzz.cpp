// Any bytes from a terminal, with the timeout falling anywhere: the parser must never give
// a scan key of code 0, never hold more than it was fed, and be at rest after Expire.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/hosts/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  KeySequenceParser parser;
  std::vector<KeyStroke> keys;
  // Byte 0xFF of the input marks the moments at which the timeout expires.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      parser.Expire(keys);
      if (parser.Pending()) std::abort();
    } else {
      parser.Feed(data[i], keys);
    }
  }
  parser.Expire(keys);
  if (parser.Pending() || keys.size() > size + 1) std::abort();
  for (const KeyStroke& key : keys) {
    if (key.has_scan_code && key.code == 0) std::abort();
  }
  return 0;
}
