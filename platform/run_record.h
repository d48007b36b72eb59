// What makes the picture on the screen again: the run's seed, how many values the title
// drew before its key came, and every key code read since, the title's key first.
// landscape-render given these makes the same pictures, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

// The title's key, read on the text screen: starts the record afresh with the run's seed
// and the values drawn so far.
void RecordTitleKey(uint8_t code);
// Each code read after the title's key.
void RecordKeyRead(uint8_t code);
const RunRecord& CurrentRunRecord();
// The record of the picture on the screen: the run's own once graphics have started (none,
// no codes, on the title screen); while the run is made again up to the picture that a step
// through the session's pictures went to, that picture's.
RunRecord RecordOnScreen();

// How many pictures the run has shown, the one on the screen last: what a key read saw,
// and the picture being drawn when graphics run past the last key read.
int RecordedPictures(const RunRecord& record);

// The landscape-render command line that makes the record's pictures again, its keys
// quoted for a POSIX shell; empty when the title's key was never read.
std::string RenderCommand(const RunRecord& record);
// The picture on the screen in a few words, "seed 1234, title draws 41, picture 4"; empty
// when the title's key was never read.
std::string PictureName(const RunRecord& record);
// Once graphics have started, the line that tells how to make the picture on the screen again
// ("landscape: picture 4 is made again by: landscape-render ..."), on standard error: what
// a display host prints when the program ends. Where that is longer than `room` characters
// (0: any length), the picture's number and the command alone ("picture 4: landscape-render
// ...").
void PrintEndLine(std::size_t room = 0);
