// Signals for the hosts: handlers that note a signal and wake the host's poll through a
// pipe, leaving every signal that was ignored at start-up ignored (`nohup` keeps working);
// the exit code of a signal; and the rules that end a program whose host is stuck in a call
// that does not return (a display or terminal that stopped answering): a second ending
// signal ends it at once, and so does a deadline after the first. Either way the host's
// emergency restore runs first, from the handler. One set of handlers at a time. Also the
// plain handlers of a program without a host's loop (landscape-render).
#pragma once

#include <signal.h>

#include <initializer_list>

// The exit code of a program ended by a signal, as shells report it.
constexpr int SignalExitCode(int signal_number) {
  return 128 + signal_number;
}

// How long after the first ending signal the handler ends the program itself when the host
// has neither ended it nor made progress (NoteProgress) meanwhile.
constexpr int EndDeadlineMs = 500;

// Restores what the host can without blocking; runs in a signal handler, so it may use only
// async-signal-safe calls, and must be bounded in time.
using EmergencyRestore = void (*)();

// Catches `ending` (signals that end the program) and `noted` (signals the host acts on
// and goes on, e.g. SIGWINCH), each unless it is ignored now. SIGALRM, which the deadline
// uses, is always caught and ends the program like `ending` unless it is ignored now.
// Returns false, with nothing changed, when the wake-up pipe cannot be made.
bool CatchSignals(std::initializer_list<int> ending, std::initializer_list<int> noted,
                  EmergencyRestore restore);
// Cancels the deadline, gives every signal back the disposition it had before CatchSignals
// and closes the pipe.
void ReleaseSignals();

// Readable when a signal came since the last DrainWakeUp; -1 when nothing is caught.
int WakeDescriptor();
void DrainWakeUp();

// The first ending signal that came, or 0.
int EndingSignal();
// Whether the noted signal came since the last call.
bool TakeNotedSignal(int signal_number);

// Tells the deadline that the host is not stuck (its peer took some output), so that a slow
// peer is not taken for a stalled one.
void NoteProgress();

// Whether the signal is ignored now (as `nohup` leaves SIGHUP ignored).
bool SignalIgnored(int signal_number);

// For a program with a plain handler of its own (landscape-render removes its temporary
// files): sets `handler` for each of `numbers` that is not ignored now, all of `numbers`
// held back while it runs.
void HandleUnlessIgnored(std::initializer_list<int> numbers, void (*handler)(int));
// From such a handler: gives the signal back its default action and raises it again, so
// that the program ends as that signal ends it once the handler returns.
void EndAsSignalDoes(int signal_number);

// Holds `numbers` back from the calling thread while it lives.
class SignalsHeldBack {
 public:
  explicit SignalsHeldBack(std::initializer_list<int> numbers);
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

// Stops the process as SIGTSTP's default action does (when the shell can continue it) and
// returns once it is continued; the handler of SIGTSTP, if caught, is put back.
void StopAsTerminalStop();
