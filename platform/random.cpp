// The random source: std::mt19937, whose algorithm the C++ standard fixes, so a seed gives
// the same pictures with every compiler. Random(n) scales one 32-bit step by n instead of
// using std::uniform_int_distribution, whose steps per draw are not fixed.
#include "platform/random.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/quoting.h"
#include "platform/trace.h"

namespace {

std::mt19937 engine;
bool scripted = false;
std::vector<int> script;
std::size_t script_position = 0;
uint64_t draw_count = 0;
bool seed_fixed = false;
uint32_t fixed_seed = 0;
uint32_t last_seed = 0;

int NextScriptedValue(int n) {
  int value = script_position < script.size() ? script[script_position] : 0;
  ++script_position;
  if (value < 0 || value >= n) {
    throw std::logic_error("scripted draw " + std::to_string(value) + " for Random(" +
                           std::to_string(n) + ")");
  }
  return value;
}

}  // namespace

int Random(int n) {
  int value = scripted ? NextScriptedValue(n)
                       : static_cast<int>((uint64_t{engine()} * static_cast<uint64_t>(n)) >> 32);
  ++draw_count;
  TraceCall("Random", {n, value});
  return value;
}

void SeedRandom(uint32_t seed) {
  engine.seed(seed);
  last_seed = seed;
  scripted = false;
  draw_count = 0;
}

uint32_t SeedFromTimeOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds_since_epoch = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds_since_epoch, &local);
  auto since_second = now - std::chrono::system_clock::from_time_t(seconds_since_epoch);
  auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10;
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               hundredths);
}

void SeedRandomFromClock() {
  if (scripted) return;
  SeedRandom(seed_fixed ? fixed_seed : SeedFromTimeOfDay());
}

void ResetRandom() {
  SeedRandom(0);
  script.clear();
  script_position = 0;
  seed_fixed = false;
  fixed_seed = 0;
}

void UseFixedSeed(uint32_t seed) {
  seed_fixed = true;
  fixed_seed = seed;
}

std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t seed = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, seed);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return seed;
}

bool UseSeedFromEnvironment() {
  const char* text = std::getenv("LANDSCAPE_SEED");
  if (text == nullptr || *text == '\0') return true;
  std::optional<uint32_t> seed = ParseSeed(text);
  if (!seed) {
    std::fprintf(stderr, "landscape: LANDSCAPE_SEED must be a number from 0 to %u, not %s\n",
                 UINT32_MAX, QuotedForMessage(text).c_str());
    return false;
  }
  UseFixedSeed(*seed);
  return true;
}

uint32_t LastSeed() {
  return last_seed;
}

void ScriptRandom(std::vector<int> values) {
  script = std::move(values);
  script_position = 0;
  scripted = true;
  draw_count = 0;
}

uint64_t RandomDrawCount() {
  return draw_count;
}
