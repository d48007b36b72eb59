// How the program ends: by an exception that unwinds to main, so that every host can
// restore its display on the way out.
#pragma once

struct ProgramExit {
  int code;
};

// Ends the program with an exit code.
[[noreturn]] void EndProgram(int code);
