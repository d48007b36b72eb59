// Rendering a range of seeds on several cores. The seeds are rendered in worker processes,
// forked from this one before anything is drawn, so that a failing seed and its signals stay
// apart from the others; each
// worker takes one seed at a time from this process and renders it afresh, as a process of
// its own would, until the seeds run out. At most `jobs` workers run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct SeedRangeRun {
  uint32_t first_seed = 0;
  uint32_t last_seed = 0;
  int jobs = 1;
  // Renders one seed in a worker and returns its exit code once the picture is drawn;
  // prints nothing on success. Its file may be written after that, while the next seed is
  // drawn: `file_written` is to be called, on any thread, once it is complete.
  std::function<int(uint32_t seed, const std::function<void()>& file_written)> render_seed;
  // In a worker after its last seed: waits for the files still being written and returns
  // the exit code.
  std::function<int()> finish_worker;
  // The file a seed's picture is written to.
  std::function<std::string(uint32_t seed)> file_for_seed;
  // The line printed on standard output for a seed whose file is written.
  std::function<std::string(uint32_t seed)> line_for_seed;
};

// Runs the range; the lines come in seed order, each once every seed before it is done.
// When a seed fails, no new ones start, the running ones finish and are listed, and the
// exit code is that seed's (1 for a worker ended by a signal, which is reported with the
// seed and its temporary removed). When the system refuses another worker, the range goes
// on with those it has; with none, that is a one-line error.
//
// Signals: every signal that ends the program by default, but those of a fault of its own
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS) and SIGKILL, is passed to the
// workers, with SIGCONT so that a stopped one takes it, and once they have ended (removing
// their temporaries) this process ends by it. A second such signal ends it at once, the
// workers killed and their temporaries removed. A signal ignored at start stays ignored. A
// closed pipe on standard output is SIGPIPE and ends the range so, quietly.
//
// With standard error on a terminal, a run longer than a second shows a progress line there.
int RenderSeedRange(const SeedRangeRun& run);

// The cores this process may run on.
int AvailableCores();

// Removes the temporaries that writing `name` leaves when its writer is killed.
void RemoveTemporariesOf(const std::string& name);
