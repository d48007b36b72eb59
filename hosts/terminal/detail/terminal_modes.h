// The terminal's line modes: kept as the shell had them, raw while the program runs, and put
// back on every way out. The kept modes are global, since a signal handler puts them back.
#pragma once

// Keeps the terminal's modes of standard input as they are; false when it cannot.
bool KeepModes();

// Characters arrive one by one, unechoed, with no line editing; Ctrl+C, Ctrl+Z and Ctrl+S
// are plain bytes. Output processing stays, so a line end written to standard error still
// starts a new line. False when the terminal refuses.
bool EnterRawMode();

// The kept modes again, when they were changed. Safe in a signal handler.
void RestoreModes();
