// The random source: std::mt19937, whose algorithm the C++ standard fixes, so a seed gives
// the same pictures with every compiler. Random(n) scales one 32-bit step by n instead of
// using std::uniform_int_distribution, whose steps per draw are not fixed.
#include "platform/random.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/machine.h"
#include "platform/trace.h"

namespace {

// The state belongs to the current machine, so it is looked up on each call and not kept between
// calls.
RandomState& Source() {
  return CurrentMachine().random;
}

int NextScriptedValue(RandomState& source, int n) {
  int value =
      source.script_position < source.script.size() ? source.script[source.script_position] : 0;
  // The position moves on before the range check, so a rejected value is used up, though Random,
  // left by the exception, does not count it.
  ++source.script_position;
  if (value < 0 || value >= n) {
    throw std::logic_error("scripted draw " + std::to_string(value) + " for Random(" +
                           std::to_string(n) + ")");
  }
  return value;
}

}  // namespace

int Random(int n) {
  RandomState& source = Source();
  // The 64-bit product's upper half is the result: for n = 6 an engine value of 2^31 gives 3, and
  // the largest, 2^32 - 1, gives 5, so n itself is not reached.
  int value = source.scripted
                  ? NextScriptedValue(source, n)
                  : static_cast<int>((uint64_t{source.engine()} * static_cast<uint64_t>(n)) >> 32);
  ++source.draw_count;
  TraceCall("Random", n, value);
  return value;
}

void SeedRandom(uint32_t seed) {
  RandomState& source = Source();
  source.engine.seed(seed);
  source.last_seed = seed;
  source.scripted = false;
  source.draw_count = 0;
}

uint32_t SeedFromTimeOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds_since_epoch = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds_since_epoch, &local);
  auto since_second = now - std::chrono::system_clock::from_time_t(seconds_since_epoch);
  auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10;
  // 01:02:03.45 gives 3723 * 100 + 45 = 372345.
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               hundredths);
}

void SeedRandomFromSeedOrClock(std::optional<uint32_t> seed) {
  // This test must come first, because SeedRandom clears `scripted` and would end the script.
  if (Source().scripted) return;
  SeedRandom(seed ? *seed : SeedFromTimeOfDay());
}

std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t seed = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, seed);
  // "12x" stops before the end, and 4294967296 is reported as out of range; both yield no seed.
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return seed;
}

uint32_t LastSeed() {
  return Source().last_seed;
}

// The engine and `last_seed` stay untouched, so LastSeed still reports the seeding before the
// script.
void ScriptRandom(std::vector<int> values) {
  RandomState& source = Source();
  source.script = std::move(values);
  source.script_position = 0;
  source.scripted = true;
  source.draw_count = 0;
}

uint64_t RandomDrawCount() {
  return Source().draw_count;
}
