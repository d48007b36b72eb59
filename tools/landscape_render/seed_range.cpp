#include "tools/landscape_render/seed_range.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr auto ProgressDelay = std::chrono::seconds(1);
constexpr auto ProgressInterval = std::chrono::milliseconds(200);
constexpr long WaitSliceNs = 200'000'000;

sigset_t WaitedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGCHLD);
  for (int signal_number : ForwardedSignals) sigaddset(&signals, signal_number);
  return signals;
}

// The progress line on standard error, when it is a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(uint64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  void Update(uint64_t done) {
    if (!shown_) return;
    Clock::time_point now = Clock::now();
    if (now - start_ < ProgressDelay || now - last_ < ProgressInterval) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = static_cast<double>(done) / seconds;
    long left = rate > 0 ? static_cast<long>(static_cast<double>(total_ - done) / rate) : 0;
    std::fprintf(stderr, "\r%llu/%llu pictures, %.1f per second, %ld:%02ld left\033[K",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 rate, left / 60, left % 60);
    std::fflush(stderr);
    visible_ = true;
  }
  void Erase() {
    if (!visible_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    visible_ = false;
  }

 private:
  uint64_t total_;
  bool shown_;
  bool visible_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace

int AvailableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

int RenderSeedRange(const SeedRangeRun& run) {
  const uint64_t total = uint64_t{run.last_seed} - run.first_seed + 1;
  sigset_t waited = WaitedSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &waited, &previous);

  std::map<pid_t, uint32_t> running;
  std::vector<bool> finished(total, false);
  uint64_t next = 0;     // the next seed to start, from the first
  uint64_t printed = 0;  // lines printed so far, in seed order
  uint64_t done = 0;
  int exit_code = 0;
  int stop_signal = 0;
  ProgressLine progress(total);

  auto print_ready_lines = [&] {
    if (printed < total && finished[printed]) progress.Erase();
    while (printed < total && finished[printed]) {
      std::string line = run.line_for_seed(static_cast<uint32_t>(run.first_seed + printed));
      std::fprintf(stdout, "%s\n", line.c_str());
      ++printed;
    }
    if (std::fflush(stdout) != 0 && exit_code == 0) {
      std::perror("landscape-render: cannot write the standard output");
      exit_code = 1;
    }
  };

  while (true) {
    while (exit_code == 0 && stop_signal == 0 && next < total &&
           running.size() < static_cast<std::size_t>(run.jobs)) {
      auto seed = static_cast<uint32_t>(run.first_seed + next);
      std::fflush(nullptr);
      pid_t child = fork();
      if (child == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        int code = run.render_seed(seed);
        std::fflush(nullptr);
        _exit(code);
      }
      if (child < 0) {
        std::perror("landscape-render: cannot start a process");
        exit_code = 1;
        break;
      }
      running[child] = seed;
      ++next;
    }
    if (running.empty()) break;

    timespec slice{0, WaitSliceNs};
    int signal_number = sigtimedwait(&waited, nullptr, &slice);
    if (signal_number > 0 && signal_number != SIGCHLD && stop_signal == 0) {
      stop_signal = signal_number;
      for (const auto& [child, seed] : running) kill(child, stop_signal);
    }
    int status = 0;
    pid_t child;
    while ((child = waitpid(-1, &status, WNOHANG)) > 0) {
      auto found = running.find(child);
      if (found == running.end()) continue;
      uint64_t index = found->second - run.first_seed;
      running.erase(found);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        finished[index] = true;
        ++done;
      } else if (exit_code == 0) {
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
      }
    }
    if (stop_signal == 0) print_ready_lines();
    progress.Update(done);
  }
  progress.Erase();
  if (stop_signal != 0) {
    signal(stop_signal, SIG_DFL);
    raise(stop_signal);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return exit_code;
}
