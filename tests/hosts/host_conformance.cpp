// The host conformance suite: every host keeps the host seam's contract, each check run
// against each host (and the skeleton host that a new one starts from) through the same rig
// of fake input (a pipe, a pty, SDL's event queue, a fake of the page's script) and a fake
// clock for the pacing. The native hosts' rigs are in host_rigs.cpp (the window's needs a
// display: run it under Xvfb), the page's in page_rig.cpp (built by emscripten, run under
// node). Reports go to standard error, since the terminal's rig takes over standard output.
#include "tests/hosts/host_conformance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/exit.h"

namespace {

using std::chrono::milliseconds;
using RealClock = std::chrono::steady_clock;

// Bounds far beyond what each contract allows a loaded machine, so that only a host that
// breaks the contract meets them.
constexpr milliseconds InputDeadline{30000};
constexpr milliseconds PollContract{20};
constexpr int PollMargin = 5;
constexpr milliseconds StillTicksBound{1000};
constexpr milliseconds WaitLength{150};
constexpr milliseconds WaitOvershootBound{5000};
constexpr int SlideshowWaitMs = 50;

milliseconds Timed(const std::function<void()>& call) {
  RealClock::time_point start = RealClock::now();
  call();
  return std::chrono::duration_cast<milliseconds>(RealClock::now() - start);
}

// Runs `call` until it ends the program or the deadline passes; whether it ended it.
bool EndsTheProgram(const std::function<void()>& call) {
  RealClock::time_point deadline = RealClock::now() + InputDeadline;
  try {
    while (RealClock::now() < deadline) call();
  } catch (const ProgramExit&) {
    return true;
  }
  return false;
}

}  // namespace

TestScreens::TestScreens() {
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i / 1200);
  for (int i = 0; i < NumDacEntries; ++i) {
    auto level = static_cast<uint8_t>(i / 4);
    dac[i] = {level, level, level};
  }
  text.cells.fill(' ');
  text.cells[0] = 'A';
  text.cursor_column = 2;
  text.cursor_row = 1;
}

bool WaitUntil(const std::function<bool()>& condition) {
  RealClock::time_point deadline = RealClock::now() + InputDeadline;
  while (!condition()) {
    if (RealClock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

std::string HostName(const testing::TestParamInfo<std::string>& host) {
  return host.param;
}

void HostConformance::SetUp() {
  rig_ = MakeRig(GetParam());
  if (rig_ == nullptr) GTEST_SKIP() << GetParam() << " is not built here";
  host_ = rig_->Open(clock_);
  ASSERT_NE(host_, nullptr) << GetParam() << " did not open";
}

void HostConformance::TearDown() {
  host_.reset();
  rig_.reset();
}

TEST_P(HostConformance, WaitForKeyReturnsOnlyWithAKey) {
  bool sent_non_key = rig_->SendNonKey();
  // The key comes only once the host has taken in what is no key, so that a host that
  // returns for any input returns without one.
  std::unique_ptr<Typing> typing = rig_->TypeOnceTaken('k');
  host_->WaitForKey(screens_.Text(), keys_, WaitWithoutLimit);
  typing.reset();
  EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'k'}) << "non-key input sent: " << sent_non_key;
}

TEST_P(HostConformance, PollInputIdlesNoLongerThanItsContract) {
  for (const ShownScreen& screen : {screens_.Text(), screens_.Picture()}) {
    std::vector<milliseconds> idles(21);
    for (milliseconds& idle : idles) idle = Timed([&] { host_->PollInput(screen, keys_); });
    EXPECT_TRUE(keys_.Empty());
    std::nth_element(idles.begin(), idles.begin() + 10, idles.end());
    EXPECT_LE(idles[10], PollMargin * PollContract)
        << "median idle of a key test on the " << (screen.picture ? "picture" : "text screen");
  }
}

TEST_P(HostConformance, PollInputTakesInATypedKey) {
  rig_->Type('p');
  EXPECT_TRUE(WaitUntil([&] {
    host_->PollInput(screens_.Text(), keys_);
    return !keys_.Empty();
  }));
  EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'p'});
}

TEST_P(HostConformance, TickNeverBlocksAndPresentsAtMostSixtyTimesASecond) {
  ShownScreen picture = screens_.Picture();
  // With the clock still, one showing at most, and no Tick waits.
  milliseconds still_ticks = Timed([&] {
    for (int i = 0; i < 200; ++i) host_->Tick(picture, keys_);
  });
  EXPECT_LT(still_ticks, StillTicksBound);
  EXPECT_LE(clock_.PresentedCount(), 1);
  // One second of drawing in steps of 5 ms.
  int before = clock_.PresentedCount();
  for (int i = 0; i < 200; ++i) {
    clock_.Advance(milliseconds(5));
    host_->Tick(picture, keys_);
  }
  int presented = clock_.PresentedCount() - before;
  EXPECT_LE(presented, 60);
  if (rig_->TickShows()) {
    EXPECT_GE(presented, 30);
  }
}

TEST_P(HostConformance, TheProgramEndsWhenInputEnds) {
  const struct {
    const char* call;
    void (*make)(Host&, const ShownScreen&, KeySink&);
  } calls[] = {
      {"WaitForKey", [](Host& host, const ShownScreen& s,
                        KeySink& k) { host.WaitForKey(s, k, WaitWithoutLimit); }},
      // A slideshow's wait: the end of the input ends it too, not only its time-out.
      {"WaitForKey with a time-out", [](Host& host, const ShownScreen& s,
                                        KeySink& k) { host.WaitForKey(s, k, SlideshowWaitMs); }},
      {"PollInput", [](Host& host, const ShownScreen& s, KeySink& k) { host.PollInput(s, k); }},
  };
  for (const auto& c : calls) {
    // A host of its own for each call, the last one's rig gone first.
    host_.reset();
    rig_.reset();
    rig_ = MakeRig(GetParam());
    host_ = rig_->Open(clock_);
    ASSERT_NE(host_, nullptr);
    if (!rig_->EndInput()) GTEST_SKIP() << GetParam() << "'s input never ends";
    EXPECT_TRUE(EndsTheProgram([&] { c.make(*host_, screens_.Picture(), keys_); })) << c.call;
  }
}

TEST_P(HostConformance, WaitLastsItsTimeAndTakesInKeys) {
  if (!rig_->KeepsTime()) GTEST_SKIP() << GetParam() << " keeps no time";
  rig_->Type('w');
  milliseconds waited = Timed([&] { host_->Wait(WaitLength.count(), screens_.Picture(), keys_); });
  EXPECT_GE(waited, WaitLength);
  EXPECT_LT(waited, WaitLength + WaitOvershootBound);
  EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'w'});
}

namespace {

// Writes each test's name and result, and each failure, to standard error.
class StandardErrorPrinter final : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.type() == testing::TestPartResult::kSuccess) return;
    std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "?",
                 result.line_number(), result.message());
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    const char* verdict = info.result()->Skipped()  ? "SKIPPED"
                          : info.result()->Passed() ? "OK"
                                                    : "FAILED";
    std::fprintf(stderr, "[%s] %s.%s\n", verdict, info.test_suite_name(), info.name());
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new StandardErrorPrinter);
  // Under emscripten's Asyncify, main has returned by the time the suite ends (at its first
  // wait): the result is the exit's.
  std::exit(RUN_ALL_TESTS());
}
