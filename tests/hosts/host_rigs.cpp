// The host conformance suite's rigs for the native hosts: the headless and skeleton hosts
// (the skeleton also inside ReplayingHost) reading a pipe as standard input, the terminal
// host on a pty, the window host's SDL event queue and the screensaver's window of the rig's
// own (both on the display of DISPLAY). Each counts what its host put out where it goes out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "hosts/headless.h"
#include "hosts/replaying.h"
#include "hosts/skeleton.h"
#include "hosts/terminal/terminal.h"
#include "tests/hosts/host_conformance.h"
#ifdef LANDSCAPE_WINDOW_HOST
#include <SDL.h>

#include "hosts/window/window.h"
#include "tests/hosts/screensaver_window.h"
#endif

namespace {

using std::chrono::milliseconds;

// Types once the rig's host has taken in what was sent, from a thread of its own while the
// test waits in the host.
class TypingThread final : public Typing {
 public:
  TypingThread(Rig& rig, uint8_t code)
      : thread_([&rig, code] {
          if (WaitUntil([&] { return rig.InputTaken(); })) rig.Type(code);
        }) {}
  ~TypingThread() override { thread_.join(); }
  TypingThread(const TypingThread&) = delete;
  TypingThread& operator=(const TypingThread&) = delete;

 private:
  std::thread thread_;
};

// Types after a delay from a thread of its own, unless destroyed first.
class LaterTyping final : public Typing {
 public:
  LaterTyping(Rig& rig, uint8_t code, milliseconds delay)
      : thread_([this, &rig, code, delay] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!over_changed_.wait_for(lock, delay, [this] { return over_; })) rig.Type(code);
        }) {}
  ~LaterTyping() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    over_changed_.notify_one();
    thread_.join();
  }
  LaterTyping(const LaterTyping&) = delete;
  LaterTyping& operator=(const LaterTyping&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable over_changed_;
  bool over_ = false;
  std::thread thread_;
};

// A rig whose input can come from any thread.
class NativeRig : public Rig {
 public:
  std::unique_ptr<Typing> TypeOnceTaken(uint8_t code) override {
    return std::make_unique<TypingThread>(*this, code);
  }
  std::unique_ptr<Typing> TypeLater(uint8_t code, milliseconds delay) override {
    return std::make_unique<LaterTyping>(*this, code, delay);
  }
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
class PipeRig : public NativeRig {
 public:
  PipeRig() {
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

  void Type(uint8_t code) override {
    WriteAllOf(ends_[1], std::string(1, static_cast<char>(code)));
  }
  // Every byte of standard input is a key.
  bool SendNonKey() override { return false; }
  bool InputTaken() override { return BytesWaiting(STDIN_FILENO) == 0; }
  bool EndInput() override {
    close(ends_[1]);
    ends_[1] = -1;
    return true;
  }
  long Output() override { return shown_; }

 protected:
  long shown_ = 0;

 private:
  int ends_[2] = {-1, -1};
  std::unique_ptr<DescriptorSwap> input_;
};

// The headless host shows nothing and keeps no time for Wait: what it presents are the
// screens its caller captures (landscape-render's PNG files), counted here.
class HeadlessRig final : public PipeRig {
 public:
  std::unique_ptr<Host> Open(PresentClock&) override {
    auto host = std::make_unique<HeadlessHost>(HeadlessHost::FromStandardInput());
    host->OnPresent([this] { ++shown_; });
    return host;
  }
  bool KeepsTime() const override { return false; }
  bool TickShows() const override { return false; }
};

// The skeleton's output is the showings it hands on, counted here.
class SkeletonRig : public PipeRig {
 public:
  std::unique_ptr<Host> Open(PresentClock& clock) override {
    return std::make_unique<SkeletonHost>([this](const ShownScreen&) { ++shown_; }, clock);
  }
  bool KeepsTime() const override { return true; }
  bool TickShows() const override { return true; }
};

// The skeleton inside ReplayingHost, as every run wraps its host: its given key is read at
// the start, so the checks meet it where the user's keys take over.
class ReplayingRig final : public SkeletonRig {
 public:
  std::unique_ptr<Host> Open(PresentClock& clock) override {
    inner_ = SkeletonRig::Open(clock);
    auto host = std::make_unique<ReplayingHost>(
        *inner_, std::vector<KeyStroke>{KeyStroke::Character('n')}, 1);
    auto screens = std::make_unique<TestScreens>();
    RecordingSink given;
    host->WaitForKey(screens->Picture(), given, WaitWithoutLimit);
    if (given.codes != std::vector<uint8_t>{'n'}) return nullptr;
    return host;
  }

 private:
  std::unique_ptr<Host> inner_;
};

// The terminal host on a pty of 80 x 25. A thread reads its output, so that the host never
// waits for room, and counts its bytes: the rig's own NUL bytes, which the host never
// writes, mark how far it has read.
class TerminalRig final : public NativeRig {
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

  std::unique_ptr<Host> Open(PresentClock& clock) override { return OpenTerminalHost(clock); }
  void Type(uint8_t code) override { WriteAllOf(master_, std::string(1, static_cast<char>(code))); }
  // The markers of a bracketed paste of nothing: the terminal's own, no key.
  bool SendNonKey() override {
    WriteAllOf(master_, "\x1b[200~\x1b[201~");
    return true;
  }
  bool InputTaken() override { return BytesWaiting(slave_) == 0; }
  // The terminal is gone: its master side closed.
  bool EndInput() override {
    StopReading();
    close(master_);
    master_ = -1;
    return true;
  }
  // The bytes the host wrote to the terminal, once the reader has read up to a mark written
  // after them.
  long Output() override {
    if (reader_.joinable()) {
      int mark = ++marks_written_;
      WriteAllOf(slave_, std::string(1, '\0'));
      WaitUntil([&] { return marks_read_ >= mark; });
    }
    return bytes_read_;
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
      ssize_t count = read(master_, bytes, sizeof bytes);
      if (count <= 0) return;
      for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] == '\0') {
          ++marks_read_;
        } else {
          ++bytes_read_;
        }
      }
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
  int marks_written_ = 0;
  std::atomic<int> marks_read_ = 0;
  std::atomic<long> bytes_read_ = 0;
  std::thread reader_;
};

#ifdef LANDSCAPE_WINDOW_HOST
// The window host's updates of its window, counted on their way to SDL: the suite's link
// sends the host's calls here (-Wl,--wrap, tests/hosts/CMakeLists.txt), and the __real_
// functions are SDL's; the names are the linker's.
std::atomic<long> WindowUpdates = 0;

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming)
extern "C" int __real_SDL_UpdateWindowSurface(SDL_Window* window);
extern "C" int __real_SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                                   int count);
extern "C" int __wrap_SDL_UpdateWindowSurface(SDL_Window* window) {
  ++WindowUpdates;
  return __real_SDL_UpdateWindowSurface(window);
}
extern "C" int __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                                   int count) {
  ++WindowUpdates;
  return __real_SDL_UpdateWindowSurfaceRects(window, rects, count);
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)

namespace {

// The window host on the display of DISPLAY, its input pushed into SDL's event queue.
class WindowRig final : public NativeRig {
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
  bool EndInput() override {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    return true;
  }
  long Output() override { return WindowUpdates; }
  bool KeepsTime() const override { return true; }
  bool TickShows() const override { return true; }
};

// The screensaver in a window of the rig's own, as a screensaver program hands one over. It
// reads no keys and shows no text screen; the window's events are its input, and the end of
// the window the end of it.
class ScreensaverRig final : public Rig {
 public:
  std::unique_ptr<Host> Open(PresentClock& clock) override {
    window_ = ScreensaverWindow::Open();
    if (window_ == nullptr) return nullptr;
    return OpenScreensaverHost(window_->Id(), PictureScaling::Default, clock);
  }
  void Type(uint8_t) override {}
  std::unique_ptr<Typing> TypeOnceTaken(uint8_t) override { return std::make_unique<Typing>(); }
  std::unique_ptr<Typing> TypeLater(uint8_t, milliseconds) override {
    return std::make_unique<Typing>();
  }
  bool SendNonKey() override {
    window_->AskForRedraw();
    return true;
  }
  // Nothing the rig sends waits for the host but its window's events, which need no key.
  bool InputTaken() override { return true; }
  bool EndInput() override {
    window_->Destroy();
    return true;
  }
  long Output() override { return ImagesPut(); }
  bool TakesKeys() const override { return false; }
  bool ShowsText() const override { return false; }
  bool KeepsTime() const override { return true; }
  // It keeps the last whole picture while the next is drawn.
  bool TickShows() const override { return false; }

 private:
  std::unique_ptr<ScreensaverWindow> window_;
};
#endif

}  // namespace

std::unique_ptr<Rig> MakeRig(const std::string& name) {
  if (name == "headless") return std::make_unique<HeadlessRig>();
  if (name == "skeleton") return std::make_unique<SkeletonRig>();
  if (name == "replaying") return std::make_unique<ReplayingRig>();
  if (name == "terminal") return std::make_unique<TerminalRig>();
#ifdef LANDSCAPE_WINDOW_HOST
  if (name == "window") return std::make_unique<WindowRig>();
  if (name == "screensaver") return std::make_unique<ScreensaverRig>();
#endif
  return nullptr;
}
