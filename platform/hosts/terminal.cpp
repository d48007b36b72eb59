#include "platform/hosts/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

// Without a byte for this long after Esc, the Esc was a key of its own.
constexpr int EscapeTimeoutMs = 50;
// While drawing, the screen is shown at most about 60 times a second.
constexpr auto PresentInterval = std::chrono::microseconds(1'000'000 / 60);
// A key test that finds nothing sleeps this long (waking at once for a key), so a loop of
// key tests does not keep a processor core busy.
constexpr int IdleSleepMs = 10;
constexpr uint8_t ControlC = 3;
constexpr int InterruptExitCode = 128 + SIGINT;
constexpr int HangUpExitCode = 128 + SIGHUP;
constexpr TerminalSize FallbackSize{80, 24};
constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handlers, the terminate handler and the host share; one host at a time.
volatile std::sig_atomic_t pending_signal = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};
termios saved_modes{};
bool modes_changed = false;
struct sigaction saved_actions[3];
struct sigaction saved_resize_action;
std::terminate_handler saved_terminate = nullptr;

// Wakes a host that waits in poll: the handler's byte makes the pipe readable.
extern "C" void OnSignal(int number) {
  int saved_errno = errno;
  if (number == SIGWINCH) {
    resized = 1;
  } else {
    pending_signal = number;
  }
  char byte = 0;
  ssize_t ignored = write(wake_pipe[1], &byte, 1);
  static_cast<void>(ignored);
  errno = saved_errno;
}

// Writes all of `bytes`, unless a signal that ends the program breaks in.
void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR && pending_signal == 0) {
      continue;
    } else {
      return;
    }
  }
}

void RestoreModes() {
  if (!modes_changed) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
  modes_changed = false;
}

// An exception that nothing catches ends the program without unwinding: restore here.
void OnTerminate() {
  WriteAll("\x1b[0m\x1b[?25h\r\n");
  RestoreModes();
  if (saved_terminate != nullptr) saved_terminate();
  std::abort();
}

// Characters arrive one by one, unechoed, with no line editing; Ctrl+C, Ctrl+Z and
// Ctrl+S are plain bytes. Output processing stays, so a line end written to standard
// error still starts a new line.
bool EnterRawMode() {
  if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return false;
  termios raw = saved_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
  modes_changed = true;
  return true;
}

bool OpenWakePipe() {
  if (pipe(wake_pipe) != 0) return false;
  for (int fd : wake_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

// No SA_RESTART: a blocking call returns with EINTR, and the pipe wakes poll in any case.
void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(EndSignals); ++i) {
    sigaction(EndSignals[i], &action, &saved_actions[i]);
  }
  sigaction(SIGWINCH, &action, &saved_resize_action);
}

void RestoreSignalHandlers() {
  for (std::size_t i = 0; i < std::size(EndSignals); ++i) {
    sigaction(EndSignals[i], &saved_actions[i], nullptr);
  }
  sigaction(SIGWINCH, &saved_resize_action, nullptr);
}

TerminalSize QuerySize() {
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return FallbackSize;
  }
  return TerminalSize{window.ws_col, window.ws_row};
}

ColourDepth AnnouncedDepth() {
  const char* announced = std::getenv("COLORTERM");
  std::string_view value = announced != nullptr ? announced : "";
  return value == "truecolor" || value == "24bit" ? ColourDepth::TrueColour
                                                  : ColourDepth::Palette256;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

std::unique_ptr<TerminalHost> TerminalHost::Open() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    std::fprintf(stderr,
                 "landscape: the terminal display needs standard input and output to be a "
                 "terminal\n");
    return nullptr;
  }
  if (!OpenWakePipe() || !EnterRawMode()) {
    std::fprintf(stderr, "landscape: cannot take over the terminal\n");
    return nullptr;
  }
  pending_signal = 0;
  resized = 0;
  InstallSignalHandlers();
  saved_terminate = std::set_terminate(OnTerminate);
  return std::unique_ptr<TerminalHost>(new TerminalHost(AnnouncedDepth()));
}

TerminalHost::TerminalHost(ColourDepth depth) : canvas_(depth), size_(QuerySize()) {}

TerminalHost::~TerminalHost() {
  out_.clear();
  canvas_.Leave(out_);
  // A signal that ended the program must not cut the way out short.
  pending_signal = 0;
  WriteAll(out_);
  RestoreModes();
  std::set_terminate(saved_terminate);
  RestoreSignalHandlers();
  for (int& fd : wake_pipe) {
    close(fd);
    fd = -1;
  }
}

void TerminalHost::HandleSignals() {
  if (pending_signal != 0) EndProgram(128 + pending_signal);
  if (resized != 0) Present();
}

void TerminalHost::Present() {
  out_.clear();
  if (resized != 0) {
    resized = 0;
    size_ = QuerySize();
    canvas_.Clear(out_);
    shown_ = Shown::Nothing;
  }
  Shown wanted = Shown::Picture;
  if (!GraphicsStarted()) {
    wanted = size_.columns >= TextColumns && size_.rows >= TextRows ? Shown::Text : Shown::TooSmall;
  }
  // The text screen and the message clear the terminal themselves when they change.
  if (wanted == Shown::Picture && shown_ != Shown::Picture) canvas_.Clear(out_);
  shown_ = wanted;
  switch (wanted) {
    case Shown::Text:
      canvas_.DrawText(Text(), out_);
      break;
    case Shown::TooSmall:
      canvas_.DrawTooSmall(size_, out_);
      break;
    case Shown::Picture:
    case Shown::Nothing: {
      PictureSize picture_size = FitPicture(size_);
      canvas_.DrawPicture(AveragePicture(Framebuffer(), Dac(), picture_size), picture_size, size_,
                          out_);
      break;
    }
  }
  WriteAll(out_);
  last_present_ = Clock::now();
}

void TerminalHost::Tick() {
  HandleSignals();
  TakeInput(0);
  if (Clock::now() - last_present_ >= PresentInterval) Present();
}

// Key tests come in a loop while the title waits, with no other call that shows the screen.
void TerminalHost::PollInput() {
  HandleSignals();
  if (Clock::now() - last_present_ >= PresentInterval) Present();
  TakeInput(IdleSleepMs);
}

void TerminalHost::WaitForKey() {
  while (KeyQueueEmpty()) {
    HandleSignals();
    int timeout_ms = -1;
    if (parser_.Pending()) {
      timeout_ms = MillisecondsUntil(last_byte_ + std::chrono::milliseconds(EscapeTimeoutMs));
    }
    TakeInput(timeout_ms);
  }
}

void TerminalHost::ToneOn(int) {
  WriteAll("\a");
}

// The bell cannot be stopped.
void TerminalHost::ToneOff() {}

void TerminalHost::Wait(int wait_ms) {
  Present();
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    HandleSignals();
    int left_ms = MillisecondsUntil(deadline);
    if (left_ms == 0) return;
    TakeInput(left_ms);
  }
}

void TerminalHost::TakeInput(int timeout_ms) {
  pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  int ready = poll(descriptors, 2, timeout_ms);
  if (ready > 0 && (descriptors[1].revents & POLLIN) != 0) DrainWakePipe();
  if (ready > 0 && (descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    uint8_t bytes[256];
    ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal is gone: no key can come any more.
      EndProgram(HangUpExitCode);
    }
    for (ssize_t i = 0; i < count; ++i) parser_.Feed(bytes[i], keys_);
    if (count > 0) last_byte_ = Clock::now();
  }
  if (parser_.Pending() &&
      Clock::now() - last_byte_ >= std::chrono::milliseconds(EscapeTimeoutMs)) {
    parser_.Expire(keys_);
  }
  QueueKeys();
  HandleSignals();
}

void TerminalHost::QueueKeys() {
  for (const TerminalKey& key : keys_) {
    // In raw mode Ctrl+C is a byte, not a signal; it still ends the program at once.
    if (!key.has_scan_code && key.code == ControlC) {
      keys_.clear();
      EndProgram(InterruptExitCode);
    }
    if (key.has_scan_code) {
      QueueScanKey(key.code);
    } else {
      QueueKey(key.code);
    }
  }
  keys_.clear();
}
