// The window host's loop: presents the text screen (an 8 x 16 console font, light grey on
// black) or the picture through the DAC in one SDL window, turns SDL's key and text events
// into key codes, and ends the program when the window is closed or a signal arrives.
#include "hosts/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/pacing.h"
#include "hosts/common/screen_image.h"
#include "hosts/common/window_image.h"
#include "hosts/common/window_keys.h"
#include "hosts/common/window_layout.h"
#include "hosts/window/detail/screenshot.h"
#include "hosts/window/detail/window_audio.h"
#include "hosts/window/detail/window_drivers.h"
#include "hosts/window/detail/window_surface.h"
#include "hosts/window/detail/window_title.h"
#include "hosts/window/detail/window_waker.h"
#include "hosts/window/detail/x11_errors.h"
#include "hosts/window/detail/x11_full_screen.h"
#include "hosts/window/detail/xkb_guards.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/picture_history.h"
#include "platform/run_record.h"
#include "platform/signals.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// A wait for events with nothing due ends after this long at the latest; a key test's
// after PollIdleMs, well within the host seam's bound.
constexpr int LongestWaitMs = 1000;
constexpr int PollIdleMs = 10;

// The signals that end the program once the window is closed; while the display does not
// answer, a second one or the signals' deadline ends it at once.
constexpr std::initializer_list<int> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// How long a notice, in full screen where no title shows, tells what the title's note does,
// over the window's top left corner.
constexpr int NoticeMs = 2000;
// The mouse pointer hides after this long without moving, and always in full screen.
constexpr int PointerIdleMs = 2000;

// Room kept below the usable area's height for a window manager's title bar and frame.
constexpr int FrameAllowance = 48;

// Twice the screen's size when the desktop has room for it; else the largest size at 4:3
// that it has room for (a laptop's 1366 x 768 gives 960 x 720), but never below the screen's.
SDL_Point StartingSize() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {ScreenWidth, ScreenHeight};
  if (usable.w >= 2 * ScreenWidth && usable.h >= 2 * ScreenHeight) {
    return {2 * ScreenWidth, 2 * ScreenHeight};
  }
  int height = std::min(usable.h - FrameAllowance, usable.w * ScreenHeight / ScreenWidth);
  height = std::max(height, ScreenHeight);
  return {height * ScreenWidth / ScreenHeight, height};
}

// Where a window starts: centred on its display at the size it was made with (SDL gives a
// window made in full screen the screen's size at once).
SDL_Rect WindowedPlace(SDL_Window* window) {
  SDL_Point size = StartingSize();
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds);
  return {bounds.x + (bounds.w - size.x) / 2, bounds.y + (bounds.h - size.y) / 2, size.x, size.y};
}

class WindowHost final : public Host {
 public:
  WindowHost(SDL_Window* window, const WindowSettings& settings, PresentClock& clock)
      : window_(window),
        scaling_(settings.scaling),
        full_screen_(settings.full_screen),
        windowed_(WindowedPlace(window)),
        surface_(window, image_.Pixels().size()),
        title_(window),
        throttle_(clock) {
    if (full_screen_) PlaceWithoutWindowManager(window_, true, windowed_);
  }

  ~WindowHost() override {
    waker_.reset();
    audio_.reset();
    SDL_DestroyWindow(window_);
    SDL_Quit();
    ReleaseSignals();
    // The window is gone with its picture; the line tells how to make it again.
    PrintEndLine();
  }

  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Before every key read: the picture is finished, so a screenshot asked for while it was
  // drawn is taken now.
  void Present(const ShownScreen& screen, KeySink& keys) override {
    TakeEvents(screen, keys);
    Show(screen);
    title_.NamePicture();
    TakeScreenshotIfAsked(screen);
  }

  void Tick(const ShownScreen& screen, KeySink& keys) override {
    EndOnSignal();
    if (!throttle_.DrawingDue()) return;
    TakeEvents(screen, keys);
    EndNoticeWhenDue();
    Show(screen);
    title_.RestoreWhenDue();
    title_.NamePicture();
    UpdatePointer();
  }

  // A key test without a key sleeps until an event comes (a key ends the wait at once), the
  // window has something to show or the key test's longest idle has passed.
  void PollInput(const ShownScreen& screen, KeySink& keys) override {
    EndOnSignal();
    TakeEvents(screen, keys);
    Refresh(screen);
    if (keys.Empty()) WaitForEvent(std::min(PollIdleMs, MsUntilDue(screen)));
  }

  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override {
    std::optional<Clock::time_point> deadline;
    if (timeout_ms >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      EndOnSignal();
      TakeEvents(screen, keys);
      TakeScreenshotIfAsked(screen);
      if (!keys.Empty()) return true;
      Refresh(screen);
      int wait_ms = MsUntilDue(screen);
      if (deadline) {
        double left_ms = Milliseconds(*deadline - Clock::now()).count();
        if (left_ms <= 0) return false;
        wait_ms = std::min(wait_ms, static_cast<int>(std::ceil(left_ms)));
      }
      WaitForEvent(wait_ms);
    }
  }

  void ToneOn(int tone_hz) override { audio_->SetTone(tone_hz); }
  void ToneOff() override { audio_->SetTone(0); }

  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    Show(screen);
    for (;;) {
      EndOnSignal();
      TakeEvents(screen, keys);
      Refresh(screen);
      double left_ms = Milliseconds(end - Clock::now()).count();
      if (left_ms <= 0) return;
      WaitForEvent(std::min(static_cast<int>(std::ceil(left_ms)), MsUntilDue(screen)));
    }
  }

 private:
  static double Since(Clock::time_point then) { return Milliseconds(Clock::now() - then).count(); }

  // Sleeps until an event is queued (a signal queues one) or `timeout_ms` passed.
  static void WaitForEvent(int timeout_ms) { SDL_WaitEventTimeout(nullptr, timeout_ms); }

  // How long until the window has something to show or change without an event: the
  // cursor's next blink on the text screen, the end of the title's note, the pointer's
  // hiding, a frame the throttle held back. At least 1 ms, at most LongestWaitMs.
  int MsUntilDue(const ShownScreen& screen) const {
    Clock::time_point now = Clock::now();
    double due_ms = LongestWaitMs;
    auto sooner = [&due_ms](double ms) { due_ms = std::min(due_ms, ms); };
    if (!screen.picture) {
      double since_start_ms = Milliseconds(now - started_).count();
      sooner(CursorBlinkMs - std::fmod(since_start_ms, CursorBlinkMs));
    }
    if (std::optional<double> note_ms = title_.MsUntilNoteEnds(now)) sooner(*note_ms);
    if (!notice_.empty()) sooner(Milliseconds(notice_until_ - now).count());
    if (pointer_shown_ && !full_screen_) {
      sooner(PointerIdleMs - Milliseconds(now - last_motion_).count());
    }
    if (stale_ || image_.TextOutdated(screen)) {
      sooner(Milliseconds(PresentThrottle::Frame).count());
    }
    return std::max(1, static_cast<int>(std::ceil(due_ms)));
  }

  static void EndOnSignal() {
    if (int number = EndingSignal(); number != 0) EndProgram(SignalExitCode(number));
  }

  void TakeEvents(const ShownScreen& screen, KeySink& keys) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) TakeEvent(event, screen, keys);
    // Destroyed by another client: the end of a closed window.
    if (WatchedWindowGone()) EndProgram(0);
  }

  void TakeEvent(const SDL_Event& event, const ShownScreen& screen, KeySink& keys) {
    switch (event.type) {
      case SDL_QUIT:
        EndProgram(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
        stale_ = true;
        break;
      case SDL_KEYDOWN:
        TakeKeyPress(event.key.keysym, screen, keys);
        break;
      case SDL_MOUSEMOTION:
        last_motion_ = Clock::now();
        UpdatePointer();
        break;
      case SDL_TEXTINPUT:
        if (TextInputCounts(static_cast<uint16_t>(SDL_GetModState()))) {
          for (uint8_t code : TextInputCodes(event.text.text)) keys.Key(code);
        }
        break;
      default:
        break;
    }
  }

  // The PC's BIOS took Print Screen itself and never handed it to the program; here it
  // (and Ctrl+S) saves the picture. The text screen is not saved, which the title says at
  // once.
  void AskForScreenshot(const ShownScreen& screen) {
    if (!screen.picture) {
      Note("only pictures are saved, not the text screen: nothing saved");
      return;
    }
    screenshot_asked_ = true;
  }

  void TakeScreenshotIfAsked(const ShownScreen& screen) {
    if (!screenshot_asked_ || !screen.picture) return;
    screenshot_asked_ = false;
    std::string where;
    if (SaveScreenshot(screen, ScreenshotFolder(), where)) {
      Note("saved " + where);
    } else {
      std::fprintf(stderr, "landscape: cannot save the picture: %s\n", where.c_str());
      Note("cannot save the picture: " + where);
    }
  }

  void Note(const std::string& note) {
    title_.Note(note);
    if (full_screen_) {
      notice_ = note;
      notice_until_ = Clock::now() + std::chrono::milliseconds(NoticeMs);
      surface_.PutNotice(notice_);
    }
  }

  // The notice's time is up: the whole window is shown again without it.
  void EndNoticeWhenDue() {
    if (notice_.empty() || Clock::now() < notice_until_) return;
    notice_.clear();
    stale_ = true;
  }

  void UpdatePointer() {
    bool shown = !full_screen_ && Since(last_motion_) < PointerIdleMs;
    if (shown == pointer_shown_) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    pointer_shown_ = shown;
  }

  void TakeKeyPress(const SDL_Keysym& keysym, const ShownScreen& screen, KeySink& keys) {
    if (SavesPicture(keysym.sym, keysym.mod)) {
      AskForScreenshot(screen);
      return;
    }
    if (TogglesFullScreen(keysym.sym, keysym.mod)) {
      SetFullScreen(!full_screen_);
      return;
    }
    // The events after it stay queued for the next run, on this window.
    if (std::optional<PictureStep> step = PictureStepOf(keysym.sym, keysym.mod)) {
      StepThroughPictures(*step);
      return;
    }
    if (std::optional<KeyStroke> key = TranslateKeyPress(keysym.sym, keysym.mod)) keys.Take(*key);
  }

  void SetFullScreen(bool full_screen) {
    if (full_screen) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    full_screen_ = full_screen;
    notice_.clear();
    SDL_SetWindowFullscreen(window_, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    PlaceWithoutWindowManager(window_, full_screen, windowed_);
    stale_ = true;
  }

  bool CursorShown() const {
    auto since_start_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    return CursorShownAt(since_start_ms.count());
  }

  // Shows the screen again when it changed or the window needs it, at most once a frame.
  void Refresh(const ShownScreen& screen) {
    EndNoticeWhenDue();
    title_.RestoreWhenDue();
    UpdatePointer();
    if (!throttle_.FrameDue()) return;
    if (stale_ || image_.Outdated(screen, CursorShown())) Show(screen);
  }

  // Draws the image and puts it into the window, at a cost the throttle counts.
  void Show(const ShownScreen& screen) {
    PresentClock::TimePoint start = throttle_.Now();
    image_.Draw(screen, CursorShown());
    surface_.Put(image_.Pixels(), scaling_, full_screen_, stale_, notice_);
    stale_ = false;
    throttle_.ShownSince(start);
  }

  SDL_Window* window_;
  PictureScaling scaling_;
  bool full_screen_;
  // Where the window was before full screen, to go back to without a window manager.
  SDL_Rect windowed_;
  // The image drawn for the window, and the window's surface that shows it.
  ScreenImage image_;
  WindowSurface surface_;
  std::unique_ptr<SignalWaker> waker_ = std::make_unique<SignalWaker>();
  std::unique_ptr<WindowAudio> audio_ = std::make_unique<WindowAudio>();
  bool screenshot_asked_ = false;
  WindowTitleBar title_;
  // The notice in full screen, empty when none is shown.
  std::string notice_;
  Clock::time_point notice_until_{};
  bool pointer_shown_ = true;
  Clock::time_point last_motion_ = Clock::now();
  bool stale_ = true;
  Clock::time_point started_ = Clock::now();
  PresentThrottle throttle_;
};

bool Announced(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

std::unique_ptr<Host> CannotOpen(std::string& reason) {
  reason = SDL_GetError();
  SDL_Quit();
  ReleaseSignals();
  return nullptr;
}

}  // namespace

std::unique_ptr<Host> OpenWindowHost(const WindowSettings& settings, PresentClock& clock) {
  std::string reason;
  std::unique_ptr<Host> host = TryOpenWindowHost(settings, reason, clock);
  if (!host) std::fprintf(stderr, "landscape: cannot open the window: %s\n", reason.c_str());
  return host;
}

std::unique_ptr<Host> TryOpenWindowHost(const WindowSettings& settings, std::string& reason,
                                        PresentClock& clock) {
  // The host handles the ending signals itself, with exit codes of their own; a signal
  // that comes while the window opens ends the program at the first chance, or from the
  // handler when the display does not answer. The window needs no restore of its own: the
  // display closes it with the connection.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!CatchSignals(EndingSignals, {}, nullptr)) {
    SDL_SetError("cannot watch for signals");
    return CannotOpen(reason);
  }
  // Only the display that is announced is tried (SDL_VIDEODRIVER still chooses another).
  // With both, Wayland first where SDL's keyboard there is guarded, else X11 (Xwayland).
  bool x11 = Announced("DISPLAY");
  bool wayland = Announced("WAYLAND_DISPLAY");
  if (x11 || wayland) {
    const char* drivers = !wayland                  ? "x11"
                          : !x11                    ? "wayland"
                          : KeyboardGuardsInFront() ? "wayland,x11"
                                                    : "x11,wayland";
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, SDL_HINT_DEFAULT);
  } else if (!Announced("SDL_VIDEODRIVER")) {
    // Probing for a display nobody announced only makes the display libraries complain.
    SDL_SetError("no display is announced (DISPLAY and WAYLAND_DISPLAY are not set)");
    return CannotOpen(reason);
  }
  // Before SDL's start, so that SDL's own handler hands errors on to it and SDL puts it back
  // when it closes its connections (where the late answers are read).
  IgnoreLateWakeUpErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return CannotOpen(reason);
  if (DriverIsInvisible(SDL_GetCurrentVideoDriver(), "SDL_VIDEODRIVER")) {
    SDL_SetError("no display can be reached");
    return CannotOpen(reason);
  }
  // On X11 the window's surface is in the server's shared memory, not a texture that OpenGL
  // draws: a cursor blink then updates one cell instead of presenting the whole window,
  // which software OpenGL pays for in full. Other displays keep SDL's choice (Wayland's
  // surface is such a texture in SDL 2.26).
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_Point size = StartingSize();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.full_screen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.x, size.y, flags);
  if (window == nullptr) return CannotOpen(reason);
  if (SDL_GetWindowSurface(window) == nullptr) {
    SDL_DestroyWindow(window);
    return CannotOpen(reason);
  }
  // Below the screen's size the text screen's font is no longer readable.
  SDL_SetWindowMinimumSize(window, ScreenWidth, ScreenHeight);
  WatchForDestruction(window);
  SDL_StartTextInput();
  return std::make_unique<WindowHost>(window, settings, clock);
}
