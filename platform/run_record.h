// What makes the picture on the screen again: the run's seed, how many values the title
// drew before its key came, and every key code read since, the title's key first.
// landscape-render given these makes the same pictures, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunRecord {
  uint32_t seed = 0;
  uint64_t title_draws = 0;
  std::vector<uint8_t> codes;  // every code read, the title's key first
};

// Called by ReadKey with each code it returns. A code read on the text screen is the
// title's key and starts the record afresh.
void RecordKeyRead(uint8_t code);
const RunRecord& CurrentRunRecord();

// How many pictures the run has shown, the one on the screen last: what a key read saw,
// and the picture being drawn when graphics run past the last key read.
int RecordedPictures(const RunRecord& record);

// The landscape-render command line that makes the record's pictures again, its keys
// quoted for a POSIX shell; empty when the title's key was never read.
std::string RenderCommand(const RunRecord& record);
// The picture on the screen in a few words, "seed 1234, title draws 41, picture 4"; empty
// when the title's key was never read.
std::string PictureName(const RunRecord& record);
// Once graphics have started, the line that tells how to make the last picture again
// ("landscape: picture 4 is made again by: landscape-render ..."), on standard error: what
// a display host prints when the program ends.
void PrintEndLine();
