// landscape: random landscape pictures, one per key press.
#include "platform/hosts/select.h"
#include "shell/shell.h"

int main() {
  auto host = ChooseHost();
  if (!host) return 1;
  SetHost(host.get());
  ResetRun();
  int exit_code = RunProgram();
  SetHost(nullptr);
  return exit_code;
}
