// One run of the program: the state it starts from, and its one way out.
#include "picture/shared.h"
#include "platform/console_internal.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "shell/shell.h"

void ResetRun() {
  ResetGraphics();
  console_detail::ClearTextQuietly();
  ClearKeyQueue();
  ResetRandom();
  ResetPictureState();
}

int RunProgram(const RunSettings& settings) {
  try {
    StartUp(settings);
    RunMainCycle(settings);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}
