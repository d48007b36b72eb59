/*
 * Returns a reference into the current machine, so writes persist there.
 */
#include "picture/shared.h"

#include "platform/machine.h"

int16_t& Progress() {
  return CurrentMachine().progress;
}
