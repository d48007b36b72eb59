/*
 * Checks the driver's name against three that reach no device, and accepts one of those only when
 * the environment variable holds exactly that name.
 */
#include "hosts/window/detail/window_drivers.h"

#include <cstdlib>
#include <string_view>

bool DriverIsInvisible(const char* driver, const char* variable) {
  if (driver == nullptr) return true;
  std::string_view name = driver;
  if (name != "offscreen" && name != "dummy" && name != "disk") return false;
  const char* requested = std::getenv(variable);
  return requested == nullptr || name != requested;
}
