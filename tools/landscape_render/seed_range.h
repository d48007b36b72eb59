// Rendering a range of seeds on several cores. The program's state is global, so each seed
// is rendered in a process of its own, forked from this one before anything is drawn; at
// most `jobs` run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct SeedRangeRun {
  uint32_t first_seed = 0;
  uint32_t last_seed = 0;
  int jobs = 1;
  // Renders one seed in the child and returns its exit code; prints nothing on success.
  std::function<int(uint32_t seed)> render_seed;
  // The line printed on standard output for a seed whose file is written.
  std::function<std::string(uint32_t seed)> line_for_seed;
};

// Runs the range; the lines come in seed order, each once every seed before it is done.
// When a seed fails, no new ones start and the exit code is that seed's. SIGINT, SIGTERM
// and SIGHUP are passed to the running children, which remove their temporaries, and then
// end this process as they would have. With standard error on a terminal, a run longer
// than a second shows a progress line there.
int RenderSeedRange(const SeedRangeRun& run);

// The cores this process may run on.
int AvailableCores();
