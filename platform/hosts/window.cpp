// The window host: presents the text screen (an 8 x 16 console font, light grey on black)
// or the picture through the DAC in one SDL window, turns SDL's key and text events into
// key codes, plays the tone as a square wave, and ends the program when the window is
// closed or a signal arrives.
#include "platform/hosts/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/hosts/screenshot.h"
#include "platform/hosts/signals.h"
#include "platform/hosts/window_font.h"
#include "platform/hosts/window_keys.h"
#include "platform/hosts/window_layout.h"
#include "platform/keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr uint32_t Opaque = 0xFF000000;
constexpr uint32_t TextGrey = Opaque | 0xAAAAAA;
// The text screen's 400 lines fill the 480 rows of the 4:3 area, as the PC's monitor
// showed them: every fifth line takes two rows.
constexpr int TextLines = TextRows * FontHeight;
// The cursor is the two lowest rows of its cell, shown and hidden in turn.
constexpr int CursorFirstRow = 14;
constexpr int CursorBlinkMs = 250;

// At most this often while drawing; the interval grows when presenting is slow, so that
// presenting never takes more than a tenth of the drawing time.
constexpr double FrameMs = 1000.0 / 60;
constexpr double MaxPresentShare = 0.1;
// Waits are cut into slices of at most this length, so a signal ends the program at once.
constexpr int WaitSliceMs = 20;
// A key test without a key waits up to one slice for an event; one that comes ends it.
constexpr int IdlePollWaitMs = WaitSliceMs;

constexpr int AudioRate = 48000;
constexpr int ToneVolume = 6000;
// The tone fades in and out over this time instead of starting and stopping with a click.
constexpr int ToneRampMs = 5;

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

// The square wave, filled in on SDL's audio thread; ToneOn and ToneOff only set the
// frequency it fades to.
struct SquareWave {
  std::atomic<int> tone_hz{0};
  // Audio thread only.
  int sounding_hz = 0;
  double phase = 0;
  double amplitude = 0;

  static void Fill(void* userdata, Uint8* stream, int length) {
    auto& wave = *static_cast<SquareWave*>(userdata);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    int count = length / static_cast<int>(sizeof(int16_t));
    constexpr double Step = static_cast<double>(ToneVolume) * 1000 / (ToneRampMs * AudioRate);
    int wanted_hz = wave.tone_hz.load(std::memory_order_relaxed);
    if (wanted_hz > 0) wave.sounding_hz = wanted_hz;
    double target = wanted_hz > 0 ? ToneVolume : 0;
    for (int i = 0; i < count; ++i) {
      wave.amplitude = wave.amplitude < target ? std::min(target, wave.amplitude + Step)
                                               : std::max(target, wave.amplitude - Step);
      wave.phase += static_cast<double>(wave.sounding_hz) / AudioRate;
      if (wave.phase >= 1) wave.phase -= 1;
      double level = wave.phase < 0.5 ? wave.amplitude : -wave.amplitude;
      samples[i] = static_cast<int16_t>(level);
    }
  }
};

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
  void Present() override {
    TakeEvents();
    Show();
    TakeScreenshotIfAsked();
  }

  void Tick() override {
    EndOnSignal();
    if (Since(last_shown_) < tick_interval_ms_) return;
    TakeEvents();
    Show();
    RestoreTitleWhenDue();
    UpdatePointer();
  }

  void PollInput() override {
    EndOnSignal();
    TakeEvents();
    Refresh();
    if (KeyQueueEmpty()) SDL_WaitEventTimeout(nullptr, IdlePollWaitMs);
  }

  void WaitForKey() override {
    for (;;) {
      EndOnSignal();
      TakeEvents();
      TakeScreenshotIfAsked();
      if (!KeyQueueEmpty()) return;
      Refresh();
      SDL_WaitEventTimeout(nullptr, WaitSliceMs);
    }
  }

  void ToneOn(int tone_hz) override { wave_.tone_hz = std::max(tone_hz, 0); }
  void ToneOff() override { wave_.tone_hz = 0; }

  void Wait(int wait_ms) override {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    Show();
    for (;;) {
      EndOnSignal();
      TakeEvents();
      Refresh();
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
    wanted.freq = AudioRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = SquareWave::Fill;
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

  void TakeEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) TakeEvent(event);
  }

  void TakeEvent(const SDL_Event& event) {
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
        TakeKeyPress(event.key.keysym);
        break;
      case SDL_MOUSEMOTION:
        last_motion_ = Clock::now();
        UpdatePointer();
        break;
      case SDL_TEXTINPUT:
        if (TextInputCounts(static_cast<uint16_t>(SDL_GetModState()))) {
          for (uint8_t code : TextInputCodes(event.text.text)) QueueKey(code);
        }
        break;
      default:
        break;
    }
  }

  // The PC's BIOS took Print Screen itself and never handed it to the program; here it
  // saves the picture. The text screen is not saved, which the title says at once.
  void AskForScreenshot() {
    if (!GraphicsStarted()) {
      Note("PrintScreen saves pictures, not the text screen: nothing saved");
      return;
    }
    screenshot_asked_ = true;
  }

  void TakeScreenshotIfAsked() {
    if (!screenshot_asked_ || !GraphicsStarted()) return;
    screenshot_asked_ = false;
    std::string where;
    if (SaveScreenshot(ScreenshotFolder(), where)) {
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

  void TakeKeyPress(const SDL_Keysym& keysym) {
    if (keysym.sym == SDLK_PRINTSCREEN) {
      AskForScreenshot();
      return;
    }
    if (TogglesFullScreen(keysym.sym, keysym.mod)) {
      full_screen_ = !full_screen_;
      SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      stale_ = true;
      return;
    }
    WindowKey key = TranslateKeyPress(keysym.sym, keysym.mod);
    if (key.kind == WindowKey::Kind::Character) QueueKey(key.code);
    if (key.kind == WindowKey::Kind::Scan) QueueScanKey(key.code);
  }

  bool CursorShown() const {
    auto since_start_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    return since_start_ms.count() / CursorBlinkMs % 2 == 0;
  }

  // Shows the screen again when it changed or the window needs it, at most once a frame.
  void Refresh() {
    RestoreTitleWhenDue();
    UpdatePointer();
    if (Since(last_shown_) < FrameMs) return;
    const TextScreen& text = Text();
    bool text_changed =
        !GraphicsStarted() &&
        (text.cells != shown_text_.cells || text.cursor_column != shown_text_.cursor_column ||
         text.cursor_row != shown_text_.cursor_row || shown_cursor_ != CursorShown());
    if (stale_ || text_changed) Show();
  }

  void DrawText(uint32_t* pixels, int pitch) {
    const TextScreen& text = Text();
    shown_text_ = text;
    shown_cursor_ = CursorShown();
    int cursor_column = std::min(text.cursor_column, TextColumns) - 1;
    for (int y = 0; y < ScreenHeight; ++y) {
      uint32_t* out = pixels + y * pitch;
      std::fill_n(out, ScreenWidth, Opaque);
      int text_line = y * TextLines / ScreenHeight;
      int row = text_line / FontHeight;
      int line = text_line % FontHeight;
      for (int column = 0; column < TextColumns; ++column) {
        auto code = static_cast<uint8_t>(text.cells[row * TextColumns + column]);
        uint8_t bits = FontRows[code * FontHeight + line];
        if (shown_cursor_ && row == text.cursor_row - 1 && column == cursor_column &&
            line >= CursorFirstRow) {
          bits = 0xFF;
        }
        uint32_t* cell = out + column * FontWidth;
        for (int x = 0; x < FontWidth; ++x) {
          if ((bits & (0x80 >> x)) != 0) cell[x] = TextGrey;
        }
      }
    }
  }

  static void DrawPicture(uint32_t* pixels, int pitch) {
    std::array<uint32_t, NumDacEntries> colours;
    const auto& dac = Dac();
    for (int i = 0; i < NumDacEntries; ++i) {
      colours[i] = Opaque | static_cast<uint32_t>(WidenComponent(dac[i].red)) << 16 |
                   static_cast<uint32_t>(WidenComponent(dac[i].green)) << 8 |
                   WidenComponent(dac[i].blue);
    }
    const uint8_t* indices = Framebuffer();
    for (int y = 0; y < ScreenHeight; ++y) {
      uint32_t* line = pixels + y * pitch;
      for (int x = 0; x < ScreenWidth; ++x) line[x] = colours[indices[y * ScreenWidth + x]];
    }
  }

  void Show() {
    Clock::time_point start = Clock::now();
    void* locked = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch_bytes) == 0) {
      auto* pixels = static_cast<uint32_t*>(locked);
      int pitch = pitch_bytes / static_cast<int>(sizeof(uint32_t));
      if (GraphicsStarted()) {
        DrawPicture(pixels, pitch);
      } else {
        DrawText(pixels, pitch);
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
    last_shown_ = Clock::now();
    double cost_ms = Milliseconds(last_shown_ - start).count();
    tick_interval_ms_ = std::max(FrameMs, cost_ms / MaxPresentShare - cost_ms);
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
  Clock::time_point last_shown_{};
  double tick_interval_ms_ = FrameMs;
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
