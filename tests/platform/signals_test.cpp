// The hosts' signal helper in this process: which dispositions it sets and gives back,
// what a caught signal leaves for the host, and (in child processes) how a host stuck
// behind a blocked call is ended.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace {

extern "C" void SomeHandler(int) {}

using Handler = void (*)(int);

Handler Disposition(int number) {
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  return current.sa_handler;
}

void SetDisposition(int number, Handler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

bool Readable(int fd) {
  pollfd descriptor{fd, POLLIN, 0};
  return poll(&descriptor, 1, 0) == 1;
}

// Sets the dispositions of the signals a test uses and puts the old ones back after it.
class SignalsTest : public ::testing::Test {
 protected:
  static constexpr int Used[] = {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGWINCH, SIGALRM};
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(Used); ++i) sigaction(Used[i], nullptr, &kept_[i]);
  }
  void TearDown() override {
    ReleaseSignals();
    for (std::size_t i = 0; i < std::size(Used); ++i) sigaction(Used[i], &kept_[i], nullptr);
  }
  struct sigaction kept_[std::size(Used)]{};
};

struct DispositionCase {
  const char* name;
  int number;
  Handler before;
  bool ending;  // listed as ending, else as noted
  bool caught;  // the helper's handler is there after CatchSignals
};

class DispositionTest : public SignalsTest,
                        public ::testing::WithParamInterface<DispositionCase> {};

// `nohup` and a shell's background jobs start a program with signals ignored: they stay so.
const DispositionCase DispositionCases[] = {
    {"IgnoredHangUpStaysIgnored", SIGHUP, SIG_IGN, true, false},
    {"IgnoredInterruptStaysIgnored", SIGINT, SIG_IGN, true, false},
    {"IgnoredResizeStaysIgnored", SIGWINCH, SIG_IGN, false, false},
    {"IgnoredAlarmIsKeptForTheDeadlineOnly", SIGALRM, SIG_IGN, true, true},
    {"DefaultTerminationIsCaught", SIGTERM, SIG_DFL, true, true},
    {"DefaultResizeIsCaught", SIGWINCH, SIG_DFL, false, true},
    {"AnotherHandlerIsReplacedAndGivenBack", SIGUSR1, SomeHandler, true, true},
};

TEST_P(DispositionTest, CatchesWhatIsNotIgnoredAndGivesEveryDispositionBack) {
  const DispositionCase& c = GetParam();
  SetDisposition(c.number, c.before);
  ASSERT_TRUE(c.ending ? CatchSignals({c.number}, {}, nullptr)
                       : CatchSignals({}, {c.number}, nullptr));
  Handler during = Disposition(c.number);
  if (c.caught) {
    EXPECT_NE(during, SIG_IGN);
    EXPECT_NE(during, SIG_DFL);
    EXPECT_NE(during, c.before);
  } else {
    EXPECT_EQ(during, SIG_IGN);
  }
  ReleaseSignals();
  EXPECT_EQ(Disposition(c.number), c.before);
}

INSTANTIATE_TEST_SUITE_P(Signals, DispositionTest, ::testing::ValuesIn(DispositionCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// In a child, so that a slow machine's deadline cannot end the test program; the exit code
// names the first check that failed.
[[noreturn]] void CatchHangUp() {
  if (!CatchSignals({SIGTERM, SIGHUP}, {SIGWINCH}, nullptr)) _exit(1);
  if (EndingSignal() != 0 || Readable(WakeDescriptor())) _exit(2);
  raise(SIGHUP);
  if (EndingSignal() != SIGHUP) _exit(3);
  if (!Readable(WakeDescriptor())) _exit(4);
  DrainWakeUp();
  if (Readable(WakeDescriptor())) _exit(5);
  if (TakeNotedSignal(SIGWINCH)) _exit(6);
  _exit(0);
}

TEST_F(SignalsTest, AnEndingSignalIsKeptAndWakesTheHost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CatchHangUp(), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(SignalsTest, ANotedSignalIsTakenOnceAndEndsNothing) {
  ASSERT_TRUE(CatchSignals({SIGTERM}, {SIGWINCH}, nullptr));
  raise(SIGWINCH);
  EXPECT_TRUE(Readable(WakeDescriptor()));
  EXPECT_EQ(EndingSignal(), 0);
  EXPECT_TRUE(TakeNotedSignal(SIGWINCH));
  EXPECT_FALSE(TakeNotedSignal(SIGWINCH));
}

TEST_F(SignalsTest, AnIgnoredAlarmEndsNothing) {
  SetDisposition(SIGALRM, SIG_IGN);
  ASSERT_TRUE(CatchSignals({SIGTERM}, {}, nullptr));
  raise(SIGALRM);
  EXPECT_EQ(EndingSignal(), 0);
}

// In the children of the death tests: the host's restore, which must run before the end.
extern "C" void WriteRestored() {
  constexpr char Message[] = "restored\n";
  ssize_t ignored = write(STDERR_FILENO, Message, sizeof Message - 1);
  static_cast<void>(ignored);
}

struct StuckCase {
  const char* name;
  int first;
  int second;  // 0: none, the deadline ends it
  Handler alarm_before;
  int exit_code;
};

// The first ending signal decides the exit code.
const StuckCase StuckCases[] = {
    {"SecondTerminationEndsAtOnce", SIGTERM, SIGTERM, SIG_DFL, 143},
    {"InterruptAfterTerminationEndsWithTheFirstCode", SIGTERM, SIGINT, SIG_DFL, 143},
    {"TerminationAfterInterruptEndsWithTheFirstCode", SIGINT, SIGTERM, SIG_DFL, 130},
    {"TerminationAloneEndsAtTheDeadline", SIGTERM, 0, SIG_DFL, 143},
    {"HangUpAloneEndsAtTheDeadline", SIGHUP, 0, SIG_DFL, 129},
    {"DeadlineWorksWithTheAlarmIgnored", SIGTERM, 0, SIG_IGN, 143},
    {"AlarmAloneEndsAtTheDeadline", SIGALRM, 0, SIG_DFL, 142},
};

class StuckTest : public SignalsTest, public ::testing::WithParamInterface<StuckCase> {};

// The child never looks at the signals again, as a host blocked in a call that does not
// return; only the handlers can end it.
[[noreturn]] void BeStuck(const StuckCase& c) {
  SetDisposition(SIGALRM, c.alarm_before);
  if (!CatchSignals({SIGINT, SIGTERM, SIGHUP}, {}, WriteRestored)) _exit(1);
  raise(c.first);
  if (c.second != 0) raise(c.second);
  for (;;) pause();
}

TEST_P(StuckTest, EndsWithTheRestoreAndTheCodeOfTheFirstSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StuckCase& c = GetParam();
  EXPECT_EXIT(BeStuck(c), ::testing::ExitedWithCode(c.exit_code), "^restored\n$");
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckTest, ::testing::ValuesIn(StuckCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A host whose peer takes output, however slowly, is not ended by the deadline: the child
// outlives two deadlines (each wakes it) while it makes progress, then ends by itself.
[[noreturn]] void MakeProgressPastTwoDeadlines() {
  if (!CatchSignals({SIGTERM}, {}, WriteRestored)) _exit(1);
  raise(SIGTERM);
  DrainWakeUp();
  int wake_ups = 0;
  while (wake_ups < 2) {
    NoteProgress();
    pollfd descriptor{WakeDescriptor(), POLLIN, 0};
    if (poll(&descriptor, 1, 10) == 1) {
      DrainWakeUp();
      ++wake_ups;
    }
  }
  _exit(0);
}

TEST_F(SignalsTest, ProgressPutsTheDeadlineOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MakeProgressPastTwoDeadlines(), ::testing::ExitedWithCode(0), "^$");
}

// A plain handler of a program's own: set where the signal is not ignored, and while it
// runs every listed signal is held back.
TEST_F(SignalsTest, PlainHandlerIsSetOnlyWhereTheSignalIsNotIgnored) {
  SetDisposition(SIGHUP, SIG_IGN);
  SetDisposition(SIGINT, SIG_DFL);
  SetDisposition(SIGTERM, SomeHandler);
  HandleUnlessIgnored({SIGHUP, SIGINT, SIGTERM}, SomeHandler);
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
  EXPECT_EQ(Disposition(SIGINT), SomeHandler);
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  for (int number : {SIGHUP, SIGINT, SIGTERM}) {
    EXPECT_EQ(sigismember(&current.sa_mask, number), 1) << number;
  }
  EXPECT_EQ(sigismember(&current.sa_mask, SIGUSR1), 0);
  EXPECT_TRUE(SignalIgnored(SIGHUP));
  EXPECT_FALSE(SignalIgnored(SIGINT));
}

TEST_F(SignalsTest, HeldBackSignalsAreBlockedWhileTheGuardLives) {
  {
    SignalsHeldBack held_back({SIGUSR1});
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGUSR1), 1);
    EXPECT_EQ(sigismember(&mask, SIGWINCH), 0);
  }
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGUSR1), 0);
}

}  // namespace
