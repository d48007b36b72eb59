// The host conformance suite's rigs for the native hosts: the headless and skeleton hosts
// reading a pipe as standard input, the terminal host on a pty, the window host's SDL event
// queue (on the display of DISPLAY).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "hosts/headless.h"
#include "hosts/skeleton.h"
#include "hosts/terminal/terminal.h"
#include "tests/hosts/host_conformance.h"
#ifdef LANDSCAPE_WINDOW_HOST
#include <SDL.h>

#include "hosts/window/window.h"
#endif

namespace {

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

// A rig whose input can come from any thread.
class NativeRig : public Rig {
 public:
  std::unique_ptr<Typing> TypeOnceTaken(uint8_t code) override {
    return std::make_unique<TypingThread>(*this, code);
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
class PipeRig final : public NativeRig {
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
  bool EndInput() override {
    close(ends_[1]);
    ends_[1] = -1;
    return true;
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
  bool KeepsTime() const override { return true; }
  bool TickShows() const override { return true; }
};
#endif

}  // namespace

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

INSTANTIATE_TEST_SUITE_P(Hosts, HostConformance,
                         testing::Values("headless", "skeleton", "terminal", "window"), HostName);
