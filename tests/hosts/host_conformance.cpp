// The host conformance suite: every host keeps the host seam's contract, each check run
// against each host of conformance_hosts.txt (the skeleton host that a new one starts from
// among them) through the same rig of fake input (a pipe, a pty, SDL's event queue, an X
// window of the rig's own, a fake of the page's script) and a fake clock for the pacing. What
// a host shows is counted where it goes out (the terminal's bytes, the window's surface
// updates, the screensaver's images put, the page's canvas draws), not where its pacing
// notes it. The native hosts' rigs are in host_rigs.cpp (the window's and the screensaver's
// need a display: run them under Xvfb), the page's in page_rig.cpp (built by emscripten, run
// under node). Reports go to standard error, since the terminal's rig takes over standard
// output.
#include "tests/hosts/host_conformance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/exit.h"
#include "tests/hosts/conformance_hosts.h"

namespace {

using std::chrono::milliseconds;
using RealClock = std::chrono::steady_clock;

// Bounds far beyond what each contract allows a loaded machine, so that only a host that
// breaks the contract meets them. Times are the median of several tries.
constexpr milliseconds InputDeadline{30000};
constexpr int Tries = 5;
constexpr milliseconds PollContract{20};
constexpr int PollMargin = 5;
constexpr milliseconds StillTicksBound{1000};
constexpr milliseconds ToneBound{100};
constexpr milliseconds WaitLength{150};
constexpr milliseconds WaitOvershootBound{5000};
constexpr int SlideshowWaitMs = 50;
// A key wait's time-out, how far past it the wait may end, and the key that ends the wait of a
// host that ignores it.
constexpr milliseconds KeyTimeOut{100};
constexpr milliseconds KeyTimeOutOvershootBound{2000};
constexpr milliseconds RescueKeyAfter{10000};
// A key wait whose key is there returns this soon, long before its time-out.
constexpr milliseconds LongKeyTimeOut{20000};
constexpr milliseconds AtOnceBound{2000};

milliseconds Timed(const std::function<void()>& call) {
  RealClock::time_point start = RealClock::now();
  call();
  return std::chrono::duration_cast<milliseconds>(RealClock::now() - start);
}

milliseconds Median(std::vector<milliseconds> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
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

// The levels of a DAC colour component.
constexpr int DacLevels = 64;

}  // namespace

TestScreens::TestScreens() {
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i / 1200);
  text.cells.fill(' ');
  text.cells[0] = 'A';
  text.cursor_row = 1;
  Paint();
}

void TestScreens::Change() {
  ++changes;
  Paint();
}

// Green and blue count the changes (4096 of them before a colour comes back), so every band
// differs from its last colour; the text screen's second character and its cursor move on.
void TestScreens::Paint() {
  for (int i = 0; i < NumDacEntries; ++i) {
    dac[i] = {static_cast<uint8_t>(i * DacLevels / NumDacEntries),
              static_cast<uint8_t>(changes % DacLevels),
              static_cast<uint8_t>(changes / DacLevels % DacLevels)};
  }
  text.cells[1] = static_cast<char>('a' + changes % 26);
  text.cursor_column = 3 + changes % 2;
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
  ASSERT_NE(rig_, nullptr) << GetParam() << " is in this build's list but has no rig";
  host_ = rig_->Open(clock_);
  ASSERT_NE(host_, nullptr) << GetParam() << " did not open";
}

void HostConformance::TearDown() {
  host_.reset();
  rig_.reset();
}

TEST_P(HostConformance, WaitForKeyReturnsOnlyWithAKey) {
  if (!rig_->TakesKeys()) GTEST_SKIP() << GetParam() << " reads no keys";
  bool sent_non_key = rig_->SendNonKey();
  // The key comes only once the host has taken in what is no key, so that a host that
  // returns for any input returns without one.
  std::unique_ptr<Typing> typing = rig_->TypeOnceTaken('k');
  host_->WaitForKey(screens_.Text(), keys_, WaitWithoutLimit);
  typing.reset();
  EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'k'}) << "non-key input sent: " << sent_non_key;
}

// Input that is no key, where the host has it, comes at the start of each wait: a host that
// returns for any input returns too soon.
TEST_P(HostConformance, WaitForKeyWithATimeOutReturnsFalseOnceItHasPassed) {
  std::vector<milliseconds> waits;
  for (int i = 0; i < Tries; ++i) {
    rig_->SendNonKey();
    std::unique_ptr<Typing> rescue = rig_->TypeLater('r', RescueKeyAfter);
    bool key_came = true;
    milliseconds waited =
        Timed([&] { key_came = host_->WaitForKey(screens_.Picture(), keys_, KeyTimeOut.count()); });
    rescue.reset();
    ASSERT_FALSE(key_came) << "after " << waited.count() << " ms";
    ASSERT_TRUE(keys_.Empty());
    EXPECT_GE(waited, KeyTimeOut);
    waits.push_back(waited);
  }
  EXPECT_LT(Median(waits), KeyTimeOut + KeyTimeOutOvershootBound);
}

TEST_P(HostConformance, WaitForKeyWithATimeOutReturnsAtOnceWithAKey) {
  if (!rig_->TakesKeys()) GTEST_SKIP() << GetParam() << " reads no keys";
  const struct {
    const char* when;
    bool before;
  } cases[] = {{"typed before the wait", true}, {"typed while it waits", false}};
  for (const auto& c : cases) {
    std::vector<milliseconds> waits;
    for (int i = 0; i < Tries; ++i) {
      keys_.codes.clear();
      auto code = static_cast<uint8_t>('a' + i);
      std::unique_ptr<Typing> typing;
      if (c.before) {
        rig_->Type(code);
      } else {
        typing = rig_->TypeOnceTaken(code);
      }
      bool key_came = false;
      waits.push_back(Timed([&] {
        key_came = host_->WaitForKey(screens_.Picture(), keys_, LongKeyTimeOut.count());
      }));
      typing.reset();
      EXPECT_TRUE(key_came) << c.when;
      EXPECT_EQ(keys_.codes, std::vector<uint8_t>{code}) << c.when;
    }
    EXPECT_LT(Median(waits), AtOnceBound) << c.when;
  }
}

// Each Present is handed a screen other than the last, so that it must put something out.
// A key typed before it is Present's to take in or the next key wait's, never lost.
TEST_P(HostConformance, PresentShowsEachScreenAndKeepsTypedKeys) {
  const struct {
    const char* screen;
    bool picture;
  } shown[] = {{"the text screen", false},
               {"a picture", true},
               {"the picture in new colours", true},
               {"the text screen changed", false}};
  for (const auto& s : shown) {
    if (!s.picture && !rig_->ShowsText()) continue;
    screens_.Change();
    long before = rig_->Output();
    host_->Present(s.picture ? screens_.Picture() : screens_.Text(), keys_);
    EXPECT_GT(rig_->Output(), before) << s.screen << " is not shown";
  }
  if (!rig_->TakesKeys()) return;
  keys_.codes.clear();
  rig_->Type('t');
  host_->Present(screens_.Picture(), keys_);
  if (keys_.Empty()) host_->WaitForKey(screens_.Picture(), keys_, LongKeyTimeOut.count());
  EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'t'});
}

TEST_P(HostConformance, PollInputIdlesNoLongerThanItsContract) {
  for (const ShownScreen& screen : {screens_.Text(), screens_.Picture()}) {
    std::vector<milliseconds> idles(21);
    for (milliseconds& idle : idles) idle = Timed([&] { host_->PollInput(screen, keys_); });
    EXPECT_TRUE(keys_.Empty());
    EXPECT_LE(Median(idles), PollMargin * PollContract)
        << "median idle of a key test on the " << (screen.picture ? "picture" : "text screen");
  }
}

TEST_P(HostConformance, PollInputTakesInATypedKey) {
  if (!rig_->TakesKeys()) GTEST_SKIP() << GetParam() << " reads no keys";
  rig_->Type('p');
  EXPECT_TRUE(WaitUntil([&] {
    host_->PollInput(screens_.Text(), keys_);
    return !keys_.Empty();
  }));
  EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'p'});
}

// The picture changes before every Tick, as it does while drawing, so each showing puts out
// a whole picture, as much as a Present of a changed picture does.
TEST_P(HostConformance, TickNeverBlocksAndShowsAtMostSixtyTimesASecond) {
  host_->Present(screens_.Picture(), keys_);
  screens_.Change();
  long before = rig_->Output();
  host_->Present(screens_.Picture(), keys_);
  auto showing = static_cast<double>(rig_->Output() - before);
  ASSERT_GT(showing, 0) << "a Present of a changed picture put out nothing";
  auto showings_since = [&](long output) {
    return static_cast<double>(rig_->Output() - output) / showing;
  };
  // With the clock still, one showing at most, and no Tick waits.
  before = rig_->Output();
  milliseconds still_ticks = Timed([&] {
    for (int i = 0; i < 200; ++i) {
      screens_.Change();
      host_->Tick(screens_.Picture(), keys_);
    }
  });
  EXPECT_LT(still_ticks, StillTicksBound);
  EXPECT_LE(showings_since(before), 1.5);
  // One second of drawing in steps of 5 ms.
  before = rig_->Output();
  for (int i = 0; i < 200; ++i) {
    clock_.Advance(milliseconds(5));
    screens_.Change();
    host_->Tick(screens_.Picture(), keys_);
  }
  double showings = showings_since(before);
  EXPECT_LE(showings, 60.5);
  if (rig_->TickShows()) {
    EXPECT_GE(showings, 30);
  }
}

// Neither the tone's start nor its end waits, and neither ends the program, not even once no
// key can come any more.
TEST_P(HostConformance, TonesReturnAtOnceAndNeverEndTheProgram) {
  std::vector<milliseconds> tones(11);
  for (milliseconds& tone : tones) {
    tone = Timed([&] {
      host_->ToneOn(440);
      host_->ToneOff();
    });
  }
  EXPECT_LE(Median(tones), ToneBound);
  if (!rig_->EndInput()) return;
  EXPECT_NO_THROW({
    host_->ToneOn(880);
    host_->ToneOff();
  });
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
  if (rig_->TakesKeys()) rig_->Type('w');
  milliseconds waited = Timed([&] { host_->Wait(WaitLength.count(), screens_.Picture(), keys_); });
  EXPECT_GE(waited, WaitLength);
  EXPECT_LT(waited, WaitLength + WaitOvershootBound);
  if (rig_->TakesKeys()) {
    EXPECT_EQ(keys_.codes, std::vector<uint8_t>{'w'});
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostConformance, testing::Values(LANDSCAPE_CONFORMANCE_HOSTS),
                         HostName);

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
  // wait): the result is the exit's. A filter that names no host of this build fails.
  int result = RUN_ALL_TESTS();
  if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::fprintf(stderr, "no test matches the filter\n");
    result = 1;
  }
  std::exit(result);
}
