#include "tools/landscape_render/seed_range.h"

#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "files/output_file.h"
#include "platform/signals.h"
#include "tools/landscape_render/progress_line.h"

namespace {

// The signals that end the program by default and are not a fault of its own.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                              SIGUSR2, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) signals.push_back(number);
  return signals;
}

// The ending signals, unless ignored at start, and SIGCHLD, taken through a descriptor
// while the range runs; everything as it was afterwards.
class RangeSignals {
 public:
  RangeSignals() {
    sigemptyset(&taken_);
    for (int number : EndingSignals()) {
      if (!SignalIgnored(number)) sigaddset(&taken_, number);
    }
    // An ignored SIGCHLD would reap the workers before their status is seen.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &default_action, &child_action_);
    sigaddset(&taken_, SIGCHLD);
    // The listing over the file-size limit is a write error, as in a single run.
    signal(SIGXFSZ, SIG_IGN);
    sigprocmask(SIG_BLOCK, &taken_, &previous_);
    descriptor_ = signalfd(-1, &taken_, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  ~RangeSignals() {
    if (descriptor_ >= 0) close(descriptor_);
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
    sigaction(SIGCHLD, &child_action_, nullptr);
  }
  RangeSignals(const RangeSignals&) = delete;
  RangeSignals& operator=(const RangeSignals&) = delete;

  bool Ready() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  const sigset_t& PreviousMask() const { return previous_; }
  bool Taken(int number) const { return sigismember(&taken_, number) == 1; }

  // The next signal that came, 0 when none is waiting.
  int Next() {
    signalfd_siginfo info{};
    if (read(descriptor_, &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
  }
  // Whether an ending signal is waiting, without taking it.
  bool EndingPending() const {
    sigset_t pending;
    sigpending(&pending);
    for (int number : EndingSignals()) {
      if (Taken(number) && sigismember(&pending, number) == 1) return true;
    }
    return false;
  }

 private:
  sigset_t taken_;
  sigset_t previous_;
  struct sigaction child_action_ {};
  int descriptor_ = -1;
};

// Ends this process by `signal_number`, as its default action does.
void EndBySignal(int signal_number) {
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// In a worker: renders each seed this process sends until it sends no more, then finishes
// the files. A seed's file is reported when it is complete, which may be while the next seed
// is drawn.
[[noreturn]] void RunWorker(int connection, const SeedRangeRun& run) {
  // Once this process no longer listens (a range that ends), the word is lost: the worker
  // ends when it sees the connection end, or by the signal passed on.
  const std::function<void()> file_written = [connection] {
    const char done = 1;
    static_cast<void>(send(connection, &done, 1, MSG_NOSIGNAL));
  };
  uint32_t seed = 0;
  while (true) {
    ssize_t received = recv(connection, &seed, sizeof seed, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received != sizeof seed) break;
    int code = run.render_seed(seed, file_written);
    std::fflush(nullptr);
    if (code != 0) _exit(code);
  }
  int code = run.finish_worker();
  std::fflush(nullptr);
  _exit(code);
}

enum class SeedState : uint8_t { Waiting, Written, Failed };

// Seeds handed to a worker at a time: the one whose file it may still be writing, the one it
// draws and the next, so that it never waits for this process between seeds.
constexpr std::size_t SeedsPerWorker = 3;

struct Worker {
  pid_t pid = -1;
  int connection = -1;        // -1 once closed
  bool sending = true;        // false once it was sent its last seed
  std::deque<uint64_t> held;  // the seeds handed to it and not yet written, from the first
  std::optional<int> status;  // once reaped
};

class RangeRunner {
 public:
  explicit RangeRunner(const SeedRangeRun& run)
      : run_(run),
        total_(uint64_t{run.last_seed} - run.first_seed + 1),
        states_(total_, SeedState::Waiting),
        jobs_(run.jobs),
        progress_(total_) {}

  int Run() {
    if (!signals_.Ready()) {
      std::perror("landscape-render: cannot take signals");
      return 1;
    }
    while (true) {
      StartWorkers();
      HandOutSeeds();
      if (workers_.empty()) break;
      WaitForEvents();
      TakeSignals();
      TakeResults();
      ReapWorkers();
      if (stop_signal_ == 0) PrintReadyLines();
    }
    progress_.Erase();
    if (stop_signal_ != 0) {
      EndBySignal(stop_signal_);
      return SignalExitCode(stop_signal_);
    }
    return exit_code_;
  }

 private:
  uint32_t SeedAt(uint64_t index) const { return static_cast<uint32_t>(run_.first_seed + index); }
  bool Starting() const { return stop_signal_ == 0 && exit_code_ == 0 && next_ < total_; }

  void StartWorkers() {
    while (Starting() && workers_.size() < static_cast<std::size_t>(jobs_)) {
      if (!StartWorker()) {
        if (workers_.empty()) {
          std::fprintf(stderr, "landscape-render: cannot start a process: %s\n",
                       std::strerror(errno));
          exit_code_ = 1;
        }
        // Fewer workers, as many as the system allows now.
        jobs_ = static_cast<int>(workers_.size());
        return;
      }
      // An interrupt stops the starting at once.
      if (signals_.EndingPending()) return;
    }
  }

  bool StartWorker() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // Only its own end of the connection: a worker holding another's would keep that one
      // from seeing its end.
      close(ends[0]);
      int keep = ends[1];
      if (keep > 3) close_range(3, static_cast<unsigned>(keep - 1), 0);
      close_range(static_cast<unsigned>(keep + 1), ~0U, 0);
      sigprocmask(SIG_SETMASK, &signals_.PreviousMask(), nullptr);
      RunWorker(keep, run_);
    }
    int error_number = errno;
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      errno = error_number;
      return false;
    }
    workers_.push_back(Worker{pid, ends[0], true, {}, std::nullopt});
    return true;
  }

  void HandOutSeeds() {
    for (Worker& worker : workers_) {
      if (worker.connection < 0 || worker.status) continue;
      while (worker.held.size() < SeedsPerWorker && Starting()) {
        uint32_t seed = SeedAt(next_);
        worker.held.push_back(next_++);
        // A worker that is gone is found when it is reaped, holding the seed.
        static_cast<void>(send(worker.connection, &seed, sizeof seed, MSG_NOSIGNAL));
      }
      // No more seeds: the worker sees the end of what it is sent, finishes the files of the
      // seeds it holds (telling each, or its error) and exits.
      if (!Starting()) EndSending(worker);
      if (worker.held.empty()) CloseConnection(worker);
    }
  }

  static void EndSending(Worker& worker) {
    if (!worker.sending) return;
    shutdown(worker.connection, SHUT_WR);
    worker.sending = false;
  }

  static void CloseConnection(Worker& worker) {
    if (worker.connection < 0) return;
    close(worker.connection);
    worker.connection = -1;
  }

  // Waits for a signal or a worker's word; `polled_` then names the workers that have one.
  void WaitForEvents() {
    waited_.clear();
    polled_.clear();
    waited_.push_back({signals_.Descriptor(), POLLIN, 0});
    for (std::size_t index = 0; index < workers_.size(); ++index) {
      const Worker& worker = workers_[index];
      if (worker.connection < 0 || worker.held.empty()) continue;
      waited_.push_back({worker.connection, POLLIN, 0});
      polled_.push_back(index);
    }
    int ready = poll(waited_.data(), waited_.size(), ProgressLine::RedrawIntervalMs);
    std::size_t kept = 0;
    for (std::size_t slot = 0; ready > 0 && slot < polled_.size(); ++slot) {
      if (waited_[slot + 1].revents != 0) polled_[kept++] = polled_[slot];
    }
    polled_.resize(kept);
  }

  void TakeSignals() {
    while (int number = signals_.Next()) {
      if (number == SIGCHLD) continue;
      if (stop_signal_ != 0) EndAtOnce();
      stop_signal_ = number;
      for (Worker& worker : workers_) {
        CloseConnection(worker);
        if (worker.status) continue;
        kill(worker.pid, number);
        kill(worker.pid, SIGCONT);
      }
    }
  }

  // A second signal: the workers are killed where they are, and this process ends by the
  // first one.
  [[noreturn]] void EndAtOnce() {
    for (Worker& worker : workers_) {
      if (!worker.status) kill(worker.pid, SIGKILL);
    }
    for (const Worker& worker : workers_) {
      RemoveTemporariesOfHeldSeeds(worker);
    }
    progress_.Erase();
    EndBySignal(stop_signal_);
    _exit(SignalExitCode(stop_signal_));
  }

  // The seed a worker renders is one it holds: once its word is no longer read (after a
  // signal), the first may be done already and the next under way.
  void RemoveTemporariesOfHeldSeeds(const Worker& worker) const {
    for (uint64_t index : worker.held) RemoveTemporariesOf(run_.file_for_seed(SeedAt(index)));
  }

  // The seeds finished by each worker that said so; a worker's end leaves the connection.
  void TakeResults() {
    for (std::size_t index : polled_) TakeResult(workers_[index]);
  }

  void TakeResult(Worker& worker) {
    while (worker.connection >= 0 && !worker.held.empty()) {
      char done = 0;
      ssize_t received = recv(worker.connection, &done, 1, MSG_DONTWAIT);
      if (received == 0) CloseConnection(worker);
      if (received != 1) return;
      states_[worker.held.front()] = SeedState::Written;
      ++written_;
      worker.held.pop_front();
    }
  }

  void ReapWorkers() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto found = std::find_if(workers_.begin(), workers_.end(),
                                [pid](const Worker& worker) { return worker.pid == pid; });
      if (found == workers_.end()) continue;
      // Its last result was sent before it ended.
      TakeResult(*found);
      CloseConnection(*found);
      found->status = status;
      OnWorkerEnd(*found);
    }
    std::erase_if(workers_, [](const Worker& worker) { return worker.status.has_value(); });
  }

  void OnWorkerEnd(const Worker& worker) {
    int status = *worker.status;
    bool signalled = WIFSIGNALED(status);
    if (!worker.held.empty()) {
      uint32_t seed = SeedAt(worker.held.front());
      for (uint64_t index : worker.held) states_[index] = SeedState::Failed;
      if (signalled) RemoveTemporariesOfHeldSeeds(worker);
      // Workers that end by the signal passed on are no failure of their own.
      if (stop_signal_ != 0) return;
      if (signalled) {
        progress_.Erase();
        std::fprintf(stderr, "landscape-render: seed %u: killed by signal %d\n", seed,
                     WTERMSIG(status));
      }
      if (exit_code_ == 0) exit_code_ = signalled ? 1 : WEXITSTATUS(status);
      if (exit_code_ == 0) exit_code_ = 1;
      return;
    }
    if (signalled && stop_signal_ == 0) {
      progress_.Erase();
      std::fprintf(stderr, "landscape-render: a worker process was killed by signal %d\n",
                   WTERMSIG(status));
      if (exit_code_ == 0) exit_code_ = 1;
    }
  }

  void PrintReadyLines() {
    uint64_t ready = printed_;
    while (ready < total_ && states_[ready] != SeedState::Waiting) ++ready;
    if (ready == printed_) {
      progress_.Update(written_);
      return;
    }
    // On a shared terminal the lines wait for the line's next redraw, so that it stays.
    if (progress_.SharesTerminalWithListing() && progress_.Visible() && !progress_.Due()) return;
    progress_.EraseForListing();
    for (; printed_ < ready; ++printed_) {
      if (states_[printed_] != SeedState::Written) continue;
      std::string line = run_.line_for_seed(SeedAt(printed_));
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0) OnListingError();
    progress_.Update(written_);
  }

  void OnListingError() {
    // A closed pipe comes as SIGPIPE, which ends the range quietly once it is taken.
    if (errno == EPIPE && signals_.Taken(SIGPIPE)) return;
    if (exit_code_ == 0) {
      std::perror("landscape-render: cannot write the standard output");
      exit_code_ = 1;
    }
  }

  const SeedRangeRun& run_;
  const uint64_t total_;
  std::vector<SeedState> states_;
  int jobs_;
  RangeSignals signals_;
  ProgressLine progress_;
  std::vector<Worker> workers_;
  std::vector<pollfd> waited_;       // the signals' descriptor, then the workers' connections
  std::vector<std::size_t> polled_;  // the workers of those connections
  uint64_t next_ = 0;                // the next seed to hand out, from the first
  uint64_t printed_ = 0;             // seeds listed or passed over so far, in seed order
  uint64_t written_ = 0;
  int exit_code_ = 0;
  int stop_signal_ = 0;
};

std::size_t NameMax(const std::string& folder) {
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  return name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
}

// Removes the entries beside `target` named as its temporaries are: its temporary name with
// any six characters in place of "XXXXXX".
void RemoveTemporariesBeside(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temporary = TemporaryName(target, NameMax(folder));
  if (temporary.empty()) return;
  std::string prefix = temporary.substr(slash == std::string::npos ? 0 : slash + 1);
  prefix.resize(prefix.size() - 6);
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  while (dirent* entry = readdir(entries)) {
    std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
      unlinkat(dirfd(entries), entry->d_name, 0);
    }
  }
  closedir(entries);
}

}  // namespace

int AvailableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void RemoveTemporariesOf(const std::string& name) {
  RemoveTemporariesBeside(name);
  // A link's file is written beside the file it leads to.
  if (char* resolved = realpath(name.c_str(), nullptr)) {
    if (name != resolved) RemoveTemporariesBeside(resolved);
    std::free(resolved);
  }
}

int RenderSeedRange(const SeedRangeRun& run) {
  RangeRunner runner(run);
  return runner.Run();
}
