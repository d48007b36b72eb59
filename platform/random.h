// The program's one random source: std::mt19937, seeded once per run, one engine step
// per draw. Tests may replace it with a scripted sequence of values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// An integer 0 ... n - 1 for n >= 1; advances the source exactly once, also for n = 1.
int Random(int n);

// Restarts the generator from a seed.
void SeedRandom(uint32_t seed);

// The seed made from the local time of day: hours, minutes, seconds and hundredths.
uint32_t SeedFromTimeOfDay();

// Seeds the source from a run's `seed`, so that the run can be made again, or without one
// from the time of day. A scripted source is left as it is.
void SeedRandomFromSeedOrClock(std::optional<uint32_t> seed);
// The seed a text names: a decimal number 0 ... 4294967295, without sign or spaces.
std::optional<uint32_t> ParseSeed(std::string_view text);
// The seed of the last seeding.
uint32_t LastSeed();

// Replaces the generator: the draws yield `values` in turn, then 0 for ever. An empty list
// makes every draw yield 0. A value that is not below the n of its draw is a test error
// and throws std::logic_error. SeedRandom returns to the real generator.
void ScriptRandom(std::vector<int> values);

// How many draws have been made since the last seeding or scripting.
uint64_t RandomDrawCount();
