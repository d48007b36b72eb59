// landscape: random landscape pictures, one per key press.
#include "platform/exit.h"
#include "platform/hosts/select.h"
#include "platform/random.h"
#include "shell/shell.h"

int main() {
  if (!UseSeedFromEnvironment()) return 1;
  auto host = ChooseHost();
  if (!host) return 1;
  SetHost(host.get());
  try {
    StartUp();
    RunMainCycle();
  } catch (const ProgramExit& exit) {
    SetHost(nullptr);
    return exit.code;
  }
}
