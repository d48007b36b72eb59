/*
 * Throws the exit code as a ProgramExit for main to catch.
 */
#include "platform/exit.h"

void EndProgram(int code) {
  throw ProgramExit{code};
}
