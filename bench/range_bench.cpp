// Whether a seed range is faster drawn by threads over machines in one process or by forked
// processes: the same pictures (the first picture of each seed, drawn on a new machine and
// written as a PNG file to /dev/null, as landscape-render writes it) made by T threads, by T
// forked workers that each loop over their share of the seeds, and by one forked process per
// seed. Prints the median wall time of each over a few repetitions.
//   range_bench [PICTURES] [REPETITIONS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/png_file.h"
#include "hosts/headless.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

constexpr int ThreadCounts[] = {1, 2, 4};

// The first picture of `seed` on a new machine, written as landscape-render writes it;
// false when it could not be made.
bool MakePicture(uint32_t seed, std::FILE* sink) {
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host({KeyStroke::Character('x'), KeyStroke::Character(key::Escape)});
  bool written = false;
  host.OnPresent([&] {
    if (!GraphicsStarted()) return;
    std::string error;
    written = WritePng(sink, ScreenPicture{Framebuffer(), &Dac()}, {{"Seed", std::to_string(seed)}},
                       error);
  });
  SetHost(&host);
  return RunProgram(RunSettings::Seeded(seed)) == 0 && written;
}

// Seeds first, first + step, ... below `pictures`, each into its own /dev/null.
bool MakeEvery(int first, int step, int pictures) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  if (sink == nullptr) return false;
  bool made = true;
  for (int seed = first; seed < pictures; seed += step) {
    made = MakePicture(static_cast<uint32_t>(seed), sink) && made;
  }
  return std::fclose(sink) == 0 && made;
}

bool InThreads(int pictures, int threads) {
  std::atomic<bool> made{true};
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&made, t, threads, pictures] {
      if (!MakeEvery(t, threads, pictures)) made = false;
    });
  }
  for (std::thread& worker : workers) worker.join();
  return made;
}

// Runs `work(i)` in `count` forked processes, at most `at_once` at a time; true when every
// one exits with 0.
bool InProcesses(int count, int at_once, const std::function<bool(int)>& work) {
  bool made = true;
  int running = 0;
  auto reap = [&] {
    int status = 0;
    if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) made = false;
    --running;
  };
  for (int i = 0; i < count; ++i) {
    if (running == at_once) reap();
    pid_t child = fork();
    if (child == 0) _exit(work(i) ? 0 : 1);
    if (child < 0) return false;
    ++running;
  }
  while (running > 0) reap();
  return made;
}

bool InLoopingWorkers(int pictures, int workers) {
  return InProcesses(workers, workers,
                     [=](int worker) { return MakeEvery(worker, workers, pictures); });
}

bool InProcessPerPicture(int pictures, int at_once) {
  return InProcesses(pictures, at_once, [=](int seed) { return MakeEvery(seed, 1, seed + 1); });
}

// The median wall time in milliseconds of `repetitions` runs of `make`; negative when a run
// failed.
double MedianMs(int repetitions, const std::function<bool()>& make) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(repetitions));
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!make()) return -1;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int pictures = argc > 1 ? std::atoi(argv[1]) : 48;
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  if (pictures < 1 || repetitions < 1) {
    std::fprintf(stderr, "usage: range_bench [PICTURES] [REPETITIONS]\n");
    return EXIT_FAILURE;
  }
  std::printf("%d pictures, median of %d runs, wall time in ms (ms per picture)\n", pictures,
              repetitions);
  std::printf("%-8s %22s %22s %22s\n", "jobs", "threads", "looping workers", "process per picture");
  for (int jobs : ThreadCounts) {
    double threads = MedianMs(repetitions, [&] { return InThreads(pictures, jobs); });
    double workers = MedianMs(repetitions, [&] { return InLoopingWorkers(pictures, jobs); });
    double per_picture = MedianMs(repetitions, [&] { return InProcessPerPicture(pictures, jobs); });
    if (threads < 0 || workers < 0 || per_picture < 0) {
      std::fprintf(stderr,
                   "range_bench: a picture could not be made; run it where SVGA256.BGI is\n");
      return EXIT_FAILURE;
    }
    std::printf("%-8d %12.1f (%6.2f) %12.1f (%6.2f) %12.1f (%6.2f)\n", jobs, threads,
                threads / pictures, workers, workers / pictures, per_picture,
                per_picture / pictures);
  }
  return EXIT_SUCCESS;
}
