// Any bytes as a driver file: the parser must answer without reading past the text, and
// what it accepts must be a usable description.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/driver_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto description = ParseDriverFile(text);
  if (description) {
    if (description->name.empty() || description->modes.empty()) std::abort();
    for (const DriverMode& mode : description->modes) {
      if (mode.number < 0 || mode.width <= 0 || mode.height <= 0 || mode.colours <= 0) {
        std::abort();
      }
    }
  }
  return 0;
}
