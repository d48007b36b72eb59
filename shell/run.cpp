// One run of the program and its one way out.
#include "platform/exit.h"
#include "shell/shell.h"

int RunProgram(const RunSettings& settings) {
  try {
    StartUp(settings);
    RunMainCycle(settings);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}
