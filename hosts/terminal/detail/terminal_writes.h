// Writing to the terminal: all of it, waiting for room and waking for a signal; or bounded,
// giving up on a terminal that stopped reading, with only async-signal-safe calls.
#pragma once

#include <string_view>

// Writes all of `bytes` to standard output, waiting for room when the terminal is
// non-blocking (another program may have left it so) and falls behind; stops only when a
// signal ends the program or the terminal is gone. Returns whether everything was written.
bool WriteAll(std::string_view bytes);

// Writes to `fd` what the terminal takes, giving up when it takes no byte for `stall_ms`.
// Safe in a signal handler.
void WriteBounded(int fd, std::string_view bytes, int stall_ms);
