#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/shell.h"
#include "tests/support.h"

namespace {

using EnvironmentSeedTest = PlatformTest;

// LANDSCAPE_SEED names the seed; unset or empty it leaves the seed as it was; a bad value is
// one line on standard error and changes nothing.
TEST_F(EnvironmentSeedTest, EnvironmentSeedNamesTheSeedOrIsOneLineOfError) {
  struct Case {
    const char* value;  // nullptr: unset
    bool accepted;
    uint32_t seed;  // after the environment was read
    const char* error;
  } cases[] = {
      {"31", true, 31, ""},
      {"4294967295", true, 4294967295u, ""},
      {nullptr, true, 777, ""},
      {"", true, 777, ""},
      {"abc", false, 777,
       "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not 'abc'\n"},
      {"-3", false, 777,
       "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not '-3'\n"},
      {"4294967296", false, 777,
       "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not '4294967296'\n"},
      {"\x1B[31m1", false, 777,
       "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not $'\\033[31m1'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    std::optional<uint32_t> seed = 777;
    if (c.value == nullptr) {
      unsetenv("LANDSCAPE_SEED");
    } else {
      setenv("LANDSCAPE_SEED", c.value, 1);
    }
    testing::internal::CaptureStderr();
    bool accepted = ReadSeedFromEnvironment(seed);
    std::string error = testing::internal::GetCapturedStderr();
    unsetenv("LANDSCAPE_SEED");
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(seed, c.seed);
  }
}

}  // namespace
