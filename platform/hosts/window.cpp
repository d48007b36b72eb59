// The window host: presents the text screen (an 8 x 16 console font, light grey on black)
// or the picture through the DAC in one SDL window, turns SDL's key and text events into
// key codes, plays the tone as a square wave, and ends the program when the window is
// closed or a signal arrives.
#include "platform/hosts/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/hosts/pacing.h"
#include "platform/hosts/screenshot.h"
#include "platform/hosts/square_wave.h"
#include "platform/hosts/window_image.h"
#include "platform/hosts/window_keys.h"
#include "platform/hosts/window_layout.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Waits are cut into slices of at most this length, so a signal ends the program at once.
constexpr int WaitSliceMs = 20;
// A key test without a key waits up to one slice for an event; one that comes ends it.
constexpr int IdlePollWaitMs = WaitSliceMs;

// The signals that end the program once the window is closed; while the display does not
// answer, a second one or the signals' deadline ends it at once.
constexpr std::initializer_list<int> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

constexpr const char* WindowTitle = "landscape";
// How long the window title tells where a screenshot went.
constexpr int TitleNoteMs = 4000;
// The mouse pointer hides after this long without moving, and always in full screen.
constexpr int PointerIdleMs = 2000;

// SDL falls back to drivers that show or sound nothing when no display or sound device can
// be reached; they count only when asked for by name (in SDL's own variable).
bool Invisible(const char* driver, const char* variable) {
  if (driver == nullptr) return true;
  std::string_view name = driver;
  if (name != "offscreen" && name != "dummy" && name != "disk") return false;
  const char* requested = std::getenv(variable);
  return requested == nullptr || name != requested;
}

// SDL's audio callback.
void FillAudio(void* userdata, Uint8* stream, int length) {
  static_cast<SquareWave*>(userdata)->Fill(reinterpret_cast<int16_t*>(stream),
                                           length / static_cast<int>(sizeof(int16_t)));
}

class WindowHost final : public Host {
 public:
  WindowHost(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : window_(window), renderer_(renderer), texture_(texture) {
    OpenAudio();
  }

  ~WindowHost() override {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    ReleaseSignals();
  }

  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Before every key read: the picture is finished, so a screenshot asked for while it was
  // drawn is taken now.
  void Present(const ShownScreen& screen, KeySink& keys) override {
    TakeEvents(screen, keys);
    Show(screen);
    TakeScreenshotIfAsked(screen);
  }

  void Tick(const ShownScreen& screen, KeySink& keys) override {
    EndOnSignal();
    if (!throttle_.DrawingDue(Clock::now())) return;
    TakeEvents(screen, keys);
    Show(screen);
    RestoreTitleWhenDue();
    UpdatePointer();
  }

  void PollInput(const ShownScreen& screen, KeySink& keys) override {
    EndOnSignal();
    TakeEvents(screen, keys);
    Refresh(screen);
    if (keys.Empty()) SDL_WaitEventTimeout(nullptr, IdlePollWaitMs);
  }

  void WaitForKey(const ShownScreen& screen, KeySink& keys) override {
    for (;;) {
      EndOnSignal();
      TakeEvents(screen, keys);
      TakeScreenshotIfAsked(screen);
      if (!keys.Empty()) return;
      Refresh(screen);
      SDL_WaitEventTimeout(nullptr, WaitSliceMs);
    }
  }

  void ToneOn(int tone_hz) override { wave_.SetTone(tone_hz); }
  void ToneOff() override { wave_.SetTone(0); }

  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    Show(screen);
    for (;;) {
      EndOnSignal();
      TakeEvents(screen, keys);
      Refresh(screen);
      double left_ms = Milliseconds(end - Clock::now()).count();
      if (left_ms <= 0) return;
      SDL_WaitEventTimeout(nullptr, std::clamp(static_cast<int>(left_ms), 1, WaitSliceMs));
    }
  }

 private:
  static double Since(Clock::time_point then) { return Milliseconds(Clock::now() - then).count(); }

  // Without a sound device the tone is silent; the sound libraries' complaints about the
  // missing device are kept from standard error.
  void OpenAudio() {
    int kept_error = dup(STDERR_FILENO);
    int null_device = open("/dev/null", O_WRONLY);
    if (kept_error >= 0 && null_device >= 0) dup2(null_device, STDERR_FILENO);
    if (null_device >= 0) close(null_device);
    OpenAudioDevice();
    if (kept_error >= 0) {
      dup2(kept_error, STDERR_FILENO);
      close(kept_error);
    }
  }

  void OpenAudioDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    if (Invisible(SDL_GetCurrentAudioDriver(), "SDL_AUDIODRIVER")) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = SquareWave::SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = FillAudio;
    wanted.userdata = &wave_;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audio_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    SDL_PauseAudioDevice(audio_, 0);
  }

  static void EndOnSignal() {
    if (int number = EndingSignal(); number != 0) EndProgram(SignalExitCode(number));
  }

  void TakeEvents(const ShownScreen& screen, KeySink& keys) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) TakeEvent(event, screen, keys);
  }

  void TakeEvent(const SDL_Event& event, const ShownScreen& screen, KeySink& keys) {
    switch (event.type) {
      case SDL_QUIT:
        EndProgram(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndProgram(0);
        stale_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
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
  // saves the picture. The text screen is not saved, which the title says at once.
  void AskForScreenshot(const ShownScreen& screen) {
    if (!screen.picture) {
      Note("PrintScreen saves pictures, not the text screen: nothing saved");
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
    std::string title = std::string(WindowTitle) + " - " + note;
    SDL_SetWindowTitle(window_, title.c_str());
    note_shown_ = true;
    note_until_ = Clock::now() + std::chrono::milliseconds(TitleNoteMs);
  }

  void UpdatePointer() {
    bool shown = !full_screen_ && Since(last_motion_) < PointerIdleMs;
    if (shown == pointer_shown_) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    pointer_shown_ = shown;
  }

  void RestoreTitleWhenDue() {
    if (!note_shown_ || Clock::now() < note_until_) return;
    SDL_SetWindowTitle(window_, WindowTitle);
    note_shown_ = false;
  }

  void TakeKeyPress(const SDL_Keysym& keysym, const ShownScreen& screen, KeySink& keys) {
    if (keysym.sym == SDLK_PRINTSCREEN) {
      AskForScreenshot(screen);
      return;
    }
    if (TogglesFullScreen(keysym.sym, keysym.mod)) {
      full_screen_ = !full_screen_;
      SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      stale_ = true;
      return;
    }
    WindowKey key = TranslateKeyPress(keysym.sym, keysym.mod);
    if (key.kind == WindowKey::Kind::Character) keys.Key(key.code);
    if (key.kind == WindowKey::Kind::Scan) keys.ScanKey(key.code);
  }

  bool CursorShown() const {
    auto since_start_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    return CursorShownAt(since_start_ms.count());
  }

  // Shows the screen again when it changed or the window needs it, at most once a frame.
  void Refresh(const ShownScreen& screen) {
    RestoreTitleWhenDue();
    UpdatePointer();
    if (!throttle_.FrameDue(Clock::now())) return;
    const TextScreen& text = *screen.text;
    bool text_changed = !screen.picture && (text != shown_text_ || shown_cursor_ != CursorShown());
    if (stale_ || text_changed) Show(screen);
  }

  void Show(const ShownScreen& screen) {
    Clock::time_point start = Clock::now();
    void* locked = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch_bytes) == 0) {
      auto* pixels = static_cast<uint32_t*>(locked);
      int pitch = pitch_bytes / static_cast<int>(sizeof(uint32_t));
      if (screen.picture) {
        DrawPictureImage(screen.indices, *screen.dac, pixels, pitch);
      } else {
        shown_text_ = *screen.text;
        shown_cursor_ = CursorShown();
        DrawTextImage(shown_text_, shown_cursor_, pixels, pitch);
      }
      SDL_UnlockTexture(texture_);
    }
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    PictureRect fit = FitPicture(output_width, output_height);
    SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    stale_ = false;
    throttle_.Shown(start, Clock::now());
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  SDL_AudioDeviceID audio_ = 0;
  SquareWave wave_;
  bool full_screen_ = false;
  bool screenshot_asked_ = false;
  bool note_shown_ = false;
  bool pointer_shown_ = true;
  Clock::time_point last_motion_ = Clock::now();
  Clock::time_point note_until_{};
  bool stale_ = true;
  Clock::time_point started_ = Clock::now();
  PresentThrottle throttle_;
  TextScreen shown_text_{};
  bool shown_cursor_ = false;
};

bool Announced(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

std::unique_ptr<Host> CannotOpen() {
  std::fprintf(stderr, "landscape: cannot open the window: %s\n", SDL_GetError());
  SDL_Quit();
  ReleaseSignals();
  return nullptr;
}

}  // namespace

std::unique_ptr<Host> OpenWindowHost() {
  // The host handles the ending signals itself, with exit codes of their own; a signal
  // that comes while the window opens ends the program at the first chance, or from the
  // handler when the display does not answer. The window needs no restore of its own: the
  // display closes it with the connection.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!CatchSignals(EndingSignals, {}, nullptr)) {
    SDL_SetError("cannot watch for signals");
    return CannotOpen();
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Only the display that is announced is tried (SDL_VIDEODRIVER still chooses another).
  bool x11 = Announced("DISPLAY");
  bool wayland = Announced("WAYLAND_DISPLAY");
  if (x11 || wayland) {
    const char* drivers = !wayland ? "x11" : x11 ? "x11,wayland" : "wayland";
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, SDL_HINT_DEFAULT);
  } else if (!Announced("SDL_VIDEODRIVER")) {
    // Probing for a display nobody announced only makes the display libraries complain.
    SDL_SetError("no display is announced (DISPLAY and WAYLAND_DISPLAY are not set)");
    return CannotOpen();
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return CannotOpen();
  if (Invisible(SDL_GetCurrentVideoDriver(), "SDL_VIDEODRIVER")) {
    SDL_SetError("no display can be reached");
    return CannotOpen();
  }
  // Twice the screen's size when the desktop has room for it.
  int scale = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * ScreenWidth &&
      usable.h >= 2 * ScreenHeight) {
    scale = 2;
  }
  SDL_Window* window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        scale * ScreenWidth, scale * ScreenHeight,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return CannotOpen();
  // Below the screen's size the text screen's font is no longer readable.
  SDL_SetWindowMinimumSize(window, ScreenWidth, ScreenHeight);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    SDL_DestroyWindow(window);
    return CannotOpen();
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
  if (texture == nullptr) {
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return CannotOpen();
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_StartTextInput();
  return std::make_unique<WindowHost>(window, renderer, texture);
}
