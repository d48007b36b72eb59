#include "platform/signals.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// A restore that blocks after all is cut short after this long.
constexpr int RestoreDeadlineMs = 100;

enum class Role : unsigned char { None, Ending, Noted, DeadlineOnly };

// Written before the handlers are installed and after they are removed; the handlers only
// read them.
Role SignalRoles[NSIG];
bool HandlerInstalled[NSIG];
struct sigaction SavedActions[NSIG];
EmergencyRestore ActiveRestore = nullptr;
int WakePipe[2] = {-1, -1};

// Shared with the handlers, which may run on any thread.
std::atomic<int> EndingSignalNumber{0};
std::atomic<bool> EndingNow{false};
std::atomic<unsigned> ProgressCount{0};
std::atomic<unsigned> ProgressWhenArmed{0};
volatile std::sig_atomic_t NotedSignals[NSIG];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<unsigned>::is_always_lock_free,
              "the signal handlers need lock-free atomics");

bool Valid(int number) {
  return number > 0 && number < NSIG;
}

// setitimer is a plain system call here and safe in a handler.
void ArmDeadline(int deadline_ms) {
  itimerval timer{};
  timer.it_value.tv_sec = deadline_ms / 1000;
  timer.it_value.tv_usec = static_cast<suseconds_t>(deadline_ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void Wake() {
  char byte = 0;
  ssize_t ignored = write(WakePipe[1], &byte, 1);
  static_cast<void>(ignored);
}

// A signal during the restore (the deadline, or yet another signal) ends it where it is.
[[noreturn]] void EndNow(int first_signal) {
  if (!EndingNow.exchange(true)) {
    ArmDeadline(RestoreDeadlineMs);
    if (ActiveRestore != nullptr) ActiveRestore();
  }
  _exit(SignalExitCode(first_signal));
}

// The deadline's alarm while an ending signal waits: the host is stuck unless it made
// progress since the deadline was armed, in which case it gets another one.
void OnDeadline(int first_signal) {
  unsigned now = ProgressCount.load();
  if (now != ProgressWhenArmed.exchange(now)) {
    ArmDeadline(EndDeadlineMs);
    return;
  }
  EndNow(first_signal);
}

extern "C" void OnSignal(int number) {
  int saved_errno = errno;
  int first = EndingSignalNumber.load();
  if (number == SIGALRM && first != 0) {
    OnDeadline(first);
  } else if (SignalRoles[number] == Role::Ending) {
    first = 0;
    // A second ending signal: the first is stuck behind a call that does not return.
    if (!EndingSignalNumber.compare_exchange_strong(first, number)) EndNow(first);
    ProgressWhenArmed = ProgressCount.load();
    ArmDeadline(EndDeadlineMs);
  } else if (SignalRoles[number] == Role::Noted) {
    NotedSignals[number] = 1;
  }
  Wake();
  errno = saved_errno;
}

void Install(int number, Role role) {
  if (!Valid(number) || HandlerInstalled[number]) return;
  SignalRoles[number] = role;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call returns with EINTR. SA_NODEFER: a second signal of the
  // same number reaches the handler even while the first is in it.
  action.sa_flags = SA_NODEFER;
  sigaction(number, &action, &SavedActions[number]);
  HandlerInstalled[number] = true;
}

}  // namespace

bool SignalIgnored(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void HandleUnlessIgnored(std::initializer_list<int> numbers, void (*handler)(int)) {
  for (int number : numbers) {
    if (SignalIgnored(number)) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int held_back : numbers) sigaddset(&action.sa_mask, held_back);
    sigaction(number, &action, nullptr);
  }
}

void EndAsSignalDoes(int signal_number) {
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

SignalsHeldBack::SignalsHeldBack(std::initializer_list<int> numbers) {
  sigset_t held_back;
  sigemptyset(&held_back);
  for (int number : numbers) sigaddset(&held_back, number);
  pthread_sigmask(SIG_BLOCK, &held_back, &previous_);
}

SignalsHeldBack::~SignalsHeldBack() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool CatchSignals(std::initializer_list<int> ending, std::initializer_list<int> noted_signals,
                  EmergencyRestore restore) {
  if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  EndingSignalNumber = 0;
  EndingNow = false;
  for (auto& flag : NotedSignals) flag = 0;
  ActiveRestore = restore;
  for (int number : ending) {
    if (Valid(number) && !SignalIgnored(number)) Install(number, Role::Ending);
  }
  for (int number : noted_signals) {
    if (Valid(number) && !SignalIgnored(number)) Install(number, Role::Noted);
  }
  // An alarm ignored at start-up stays ignored; the handler then only serves the deadline.
  Install(SIGALRM, SignalIgnored(SIGALRM) ? Role::DeadlineOnly : Role::Ending);
  return true;
}

void ReleaseSignals() {
  ArmDeadline(0);
  for (int number = 1; number < NSIG; ++number) {
    if (!HandlerInstalled[number]) continue;
    sigaction(number, &SavedActions[number], nullptr);
    HandlerInstalled[number] = false;
    SignalRoles[number] = Role::None;
  }
  ActiveRestore = nullptr;
  for (int& fd : WakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int WakeDescriptor() {
  return WakePipe[0];
}

void DrainWakeUp() {
  char bytes[64];
  while (WakePipe[0] >= 0 && read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

int EndingSignal() {
  return EndingSignalNumber.load();
}

bool TakeNotedSignal(int signal_number) {
  if (!Valid(signal_number) || NotedSignals[signal_number] == 0) return false;
  NotedSignals[signal_number] = 0;
  return true;
}

void NoteProgress() {
  ProgressCount.fetch_add(1, std::memory_order_relaxed);
}

void StopAsTerminalStop() {
  struct sigaction current {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &current);
  sigset_t only_stop;
  sigemptyset(&only_stop);
  sigaddset(&only_stop, SIGTSTP);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &only_stop, &previous);
  // The kernel drops the stop when no shell could continue the process (an orphaned
  // process group); it then simply goes on.
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGTSTP, &current, nullptr);
}
