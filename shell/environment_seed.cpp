// The seed that the environment names for a run that is to be made again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/quoting.h"
#include "platform/random.h"
#include "shell/shell.h"

bool ReadSeedFromEnvironment(std::optional<uint32_t>& seed) {
  const char* text = std::getenv("LANDSCAPE_SEED");
  if (text == nullptr || *text == '\0') return true;
  std::optional<uint32_t> named = ParseSeed(text);
  if (!named) {
    std::fprintf(stderr, "landscape: LANDSCAPE_SEED must be a number from 0 to %u, not %s\n",
                 UINT32_MAX, QuotedForMessage(text).c_str());
    return false;
  }
  seed = named;
  return true;
}
