// The host conformance suite: every host keeps the host seam's contract, each check run
// against each host (and the skeleton host that a new one starts from) through the same rig of fake
// input (a pipe, a pty, SDL's event queue) and a fake clock for the pacing. The window's rig needs
// a display (run it under Xvfb). Reports go to standard error, since the terminal's rig takes over
// standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless.h"
#include "hosts/skeleton.h"
#include "hosts/terminal.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "tests/fake_present_clock.h"
#ifdef LANDSCAPE_WINDOW_HOST
#include <SDL.h>

#include "hosts/window.h"
#endif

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

// The key queue's stand-in: records the codes it is handed, up to the queue's 15 keys.
class RecordingSink final : public KeySink {
 public:
  void Key(uint8_t code) override {
    if (Room() > 0) codes.push_back(code);
  }
  void ScanKey(uint8_t scan_code) override {
    if (Room() > 0) {
      codes.push_back(0);
      codes.push_back(scan_code);
    }
  }
  int Room() const override { return 15 - static_cast<int>(codes.size()); }
  bool Empty() const override { return codes.empty(); }

  std::vector<uint8_t> codes;
};

// A screen to show: a picture of bands through a grey ramp, and the title's text screen.
struct TestScreens {
  TestScreens() {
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
  ShownScreen Picture() const { return {true, indices.data(), &dac, &text}; }
  ShownScreen Text() const { return {false, indices.data(), &dac, &text}; }

  std::array<uint8_t, ScreenWidth * ScreenHeight> indices{};
  std::array<DacColor, NumDacEntries> dac{};
  TextScreen text{};
};

// What the suite needs of a host beyond the seam: a way to type, to end the input, and to
// tell when the host has taken what was sent.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual std::unique_ptr<Host> Open(PresentClock& clock) = 0;
  // A key with a character, as a user types it.
  virtual void Type(uint8_t code) = 0;
  // Input that wakes the host but is no key; false when the host has no such input.
  virtual bool SendNonKey() = 0;
  // Whether the host has taken in everything sent so far.
  virtual bool InputTaken() = 0;
  // No key can come any more.
  virtual void EndInput() = 0;
  // Whether Wait lets time pass (a host may keep no time).
  virtual bool KeepsTime() const = 0;
  // Whether Tick shows the screen at all.
  virtual bool TickShows() const = 0;
};

// Puts `fd` in place of standard input or output for the rig's life.
class DescriptorSwap {
 public:
  DescriptorSwap(int fd, int target) : target_(target), saved_(dup(target)) { dup2(fd, target); }
  ~DescriptorSwap() {
    dup2(saved_, target_);
    close(saved_);
  }
  DescriptorSwap(const DescriptorSwap&) = delete;
  DescriptorSwap& operator=(const DescriptorSwap&) = delete;

 private:
  int target_;
  int saved_;
};

int BytesWaiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

void WriteAllOf(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// A host reading standard input, here a pipe: the headless host, or the skeleton.
class PipeRig final : public Rig {
 public:
  using Opener = std::unique_ptr<Host> (*)(PresentClock&);

  PipeRig(Opener open, bool keeps_time) : open_(open), keeps_time_(keeps_time) {
    if (pipe(ends_) != 0) std::abort();
    input_ = std::make_unique<DescriptorSwap>(ends_[0], STDIN_FILENO);
  }
  ~PipeRig() override {
    input_.reset();
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  PipeRig(const PipeRig&) = delete;
  PipeRig& operator=(const PipeRig&) = delete;

  std::unique_ptr<Host> Open(PresentClock& clock) override { return open_(clock); }
  void Type(uint8_t code) override {
    WriteAllOf(ends_[1], std::string(1, static_cast<char>(code)));
  }
  // Every byte of standard input is a key.
  bool SendNonKey() override { return false; }
  bool InputTaken() override { return BytesWaiting(STDIN_FILENO) == 0; }
  void EndInput() override {
    close(ends_[1]);
    ends_[1] = -1;
  }
  bool KeepsTime() const override { return keeps_time_; }
  // Only a host that keeps time shows anything.
  bool TickShows() const override { return keeps_time_; }

 private:
  Opener open_;
  bool keeps_time_;
  int ends_[2] = {-1, -1};
  std::unique_ptr<DescriptorSwap> input_;
};

// The terminal host on a pty of 80 x 25, its output read and dropped by a thread so that the
// host never waits for room.
class TerminalRig final : public Rig {
 public:
  TerminalRig() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    input_ = std::make_unique<DescriptorSwap>(slave_, STDIN_FILENO);
    output_ = std::make_unique<DescriptorSwap>(slave_, STDOUT_FILENO);
    if (pipe(stop_) != 0) std::abort();
    reader_ = std::thread([this] { ReadOutput(); });
  }
  ~TerminalRig() override {
    StopReading();
    output_.reset();
    input_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
    for (int fd : stop_) close(fd);
  }
  TerminalRig(const TerminalRig&) = delete;
  TerminalRig& operator=(const TerminalRig&) = delete;

  std::unique_ptr<Host> Open(PresentClock& clock) override { return TerminalHost::Open(clock); }
  void Type(uint8_t code) override { WriteAllOf(master_, std::string(1, static_cast<char>(code))); }
  // The markers of a bracketed paste of nothing: the terminal's own, no key.
  bool SendNonKey() override {
    WriteAllOf(master_, "\x1b[200~\x1b[201~");
    return true;
  }
  bool InputTaken() override { return BytesWaiting(slave_) == 0; }
  // The terminal is gone: its master side closed.
  void EndInput() override {
    StopReading();
    close(master_);
    master_ = -1;
  }
  bool KeepsTime() const override { return true; }
  bool TickShows() const override { return true; }

 private:
  void ReadOutput() {
    pollfd watched[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    char bytes[4096];
    for (;;) {
      if (poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents != 0) return;
      if (read(master_, bytes, sizeof bytes) <= 0) return;
    }
  }
  void StopReading() {
    if (!reader_.joinable()) return;
    WriteAllOf(stop_[1], "x");
    reader_.join();
  }

  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  std::unique_ptr<DescriptorSwap> input_;
  std::unique_ptr<DescriptorSwap> output_;
  std::thread reader_;
};

#ifdef LANDSCAPE_WINDOW_HOST
// The window host on the display of DISPLAY, its input pushed into SDL's event queue.
class WindowRig final : public Rig {
 public:
  std::unique_ptr<Host> Open(PresentClock& clock) override { return OpenWindowHost({}, clock); }
  void Type(uint8_t code) override {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.text[0] = static_cast<char>(code);
    SDL_PushEvent(&event);
  }
  // The pointer moved: an event to handle, no key.
  bool SendNonKey() override {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&event);
    return true;
  }
  bool InputTaken() override {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEMOTION) == 0;
  }
  // The window was closed.
  void EndInput() override {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
  }
  bool KeepsTime() const override { return true; }
  bool TickShows() const override { return true; }
};
#endif

std::unique_ptr<Rig> MakeRig(const std::string& name) {
  if (name == "headless") {
    return std::make_unique<PipeRig>(
        [](PresentClock&) -> std::unique_ptr<Host> {
          return std::make_unique<HeadlessHost>(HeadlessHost::FromStandardInput());
        },
        false);
  }
  if (name == "skeleton") {
    return std::make_unique<PipeRig>(
        [](PresentClock& clock) -> std::unique_ptr<Host> {
          return std::make_unique<SkeletonHost>(clock);
        },
        true);
  }
  if (name == "terminal") return std::make_unique<TerminalRig>();
#ifdef LANDSCAPE_WINDOW_HOST
  if (name == "window") return std::make_unique<WindowRig>();
#endif
  return nullptr;
}

// Polls a condition until it holds or the deadline passed; whether it held.
bool WaitUntil(const std::function<bool()>& condition) {
  RealClock::time_point deadline = RealClock::now() + InputDeadline;
  while (!condition()) {
    if (RealClock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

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

class HostConformance : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    rig_ = MakeRig(GetParam());
    if (rig_ == nullptr) GTEST_SKIP() << GetParam() << " is not built here";
    host_ = rig_->Open(clock_);
    ASSERT_NE(host_, nullptr) << GetParam() << " did not open";
  }
  void TearDown() override {
    host_.reset();
    rig_.reset();
  }

  // The run's state that a host reads (the run record for its end line, whether graphics
  // started), for the hosts it outlives.
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  MachineScope bound_{*machine_};
  FakePresentClock clock_;
  TestScreens screens_;
  RecordingSink keys_;
  std::unique_ptr<Rig> rig_;
  std::unique_ptr<Host> host_;
};

TEST_P(HostConformance, WaitForKeyReturnsOnlyWithAKey) {
  bool sent_non_key = rig_->SendNonKey();
  // The key comes only once the host has taken in what is no key, so that a host that
  // returns for any input returns without one.
  std::thread typist([&] {
    if (WaitUntil([&] { return rig_->InputTaken(); })) rig_->Type('k');
  });
  host_->WaitForKey(screens_.Text(), keys_, WaitWithoutLimit);
  typist.join();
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
      {"PollInput", [](Host& host, const ShownScreen& s, KeySink& k) { host.PollInput(s, k); }},
  };
  for (const auto& c : calls) {
    // A host of its own for each call, the last one's rig gone first.
    host_.reset();
    rig_.reset();
    rig_ = MakeRig(GetParam());
    host_ = rig_->Open(clock_);
    ASSERT_NE(host_, nullptr);
    rig_->EndInput();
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

INSTANTIATE_TEST_SUITE_P(Hosts, HostConformance,
                         testing::Values("headless", "skeleton", "terminal", "window"),
                         [](const testing::TestParamInfo<std::string>& host) {
                           return host.param;
                         });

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
  return RUN_ALL_TESTS();
}
