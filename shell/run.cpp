// One run of the program and its one way out.
#include "platform/exit.h"
#include "shell/shell.h"

int RunProgram() {
  try {
    StartUp();
    RunMainCycle();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}
