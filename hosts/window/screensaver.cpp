// The screensaver host: Xlib directly, since the window is not ours (SDL would take its
// events and could not tell its destruction): the picture through the DAC, scaled into an
// image of the window's size and put with XPutImage, only the part that changed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <vector>

#include "hosts/common/pacing.h"
#include "hosts/common/window_image.h"
#include "hosts/window/window.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/signals.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::initializer_list<int> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// A key test with nothing to take sleeps this long, so a loop of them does not spin.
constexpr int IdlePollMs = 20;

// Xlib reports errors to a plain function: it notes here that the window is gone (drawing
// into a window destroyed since the last event) instead of ending the program.
Window TargetWindow = 0;
bool TargetGone = false;
XErrorHandler PreviousHandler = nullptr;

int HandleError(Display* display, XErrorEvent* error) {
  bool about_target = error->resourceid == TargetWindow &&
                      (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (about_target) {
    TargetGone = true;
    return 0;
  }
  return PreviousHandler != nullptr ? PreviousHandler(display, error) : 0;
}

// The value of an 0xRRGGBB colour in a TrueColor visual's pixel layout.
unsigned long PixelOf(uint32_t rgb, const Visual& visual) {
  auto channel = [](uint32_t value, unsigned long mask) {
    if (mask == 0) return 0UL;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    unsigned long scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
  };
  return channel((rgb >> 16) & 0xFF, visual.red_mask) |
         channel((rgb >> 8) & 0xFF, visual.green_mask) | channel(rgb & 0xFF, visual.blue_mask);
}

class ScreensaverHost final : public Host {
 public:
  ScreensaverHost(Display* display, Window window, GC gc, const XWindowAttributes& attributes,
                  PictureScaling scaling, PresentClock& clock)
      : display_(display),
        window_(window),
        visual_(*attributes.visual),
        depth_(attributes.depth),
        scaling_(scaling),
        gc_(gc),
        image_(static_cast<std::size_t>(ScreenWidth) * ScreenHeight),
        shown_image_(image_.size()),
        throttle_(clock) {
    Resize(attributes.width, attributes.height);
  }

  ~ScreensaverHost() override {
    DropOutput();
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
    ReleaseSignals();
  }

  ScreensaverHost(const ScreensaverHost&) = delete;
  ScreensaverHost& operator=(const ScreensaverHost&) = delete;

  void Present(const ShownScreen& screen, KeySink&) override {
    TakeEvents();
    Show(screen);
  }

  // While a picture is drawn the last one stays: the new one replaces it when it is whole.
  void Tick(const ShownScreen&, KeySink&) override {
    EndOnSignal();
    if (!throttle_.DrawingDue()) return;
    TakeEvents();
    if (stale_) ShowAgain();
  }

  void PollInput(const ShownScreen&, KeySink&) override {
    EndOnSignal();
    TakeEvents();
    if (stale_) ShowAgain();
    WaitForEvents(IdlePollMs);
  }

  // No key ever comes: only the time-out, a signal or the window's end ends the wait.
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override {
    std::optional<Clock::time_point> deadline;
    if (timeout_ms >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      EndOnSignal();
      TakeEvents();
      if (!keys.Empty()) return true;
      if (stale_) Show(screen);
      int wait_ms = -1;
      if (deadline) {
        double left_ms = Milliseconds(*deadline - Clock::now()).count();
        if (left_ms <= 0) return false;
        wait_ms = static_cast<int>(std::ceil(left_ms));
      }
      WaitForEvents(wait_ms);
    }
  }

  void ToneOn(int) override {}
  void ToneOff() override {}

  // The tone's wait comes before the picture's colours: the last picture stays meanwhile.
  void Wait(int wait_ms, const ShownScreen&, KeySink&) override {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      EndOnSignal();
      TakeEvents();
      if (stale_) ShowAgain();
      double left_ms = Milliseconds(deadline - Clock::now()).count();
      if (left_ms <= 0) return;
      WaitForEvents(static_cast<int>(std::ceil(left_ms)));
    }
  }

 private:
  static void EndOnSignal() {
    if (int number = EndingSignal(); number != 0) EndProgram(SignalExitCode(number));
  }

  // Sleeps until the display has something to read, a signal came, or `timeout_ms` passed
  // (-1: no limit).
  void WaitForEvents(int timeout_ms) {
    if (XPending(display_) > 0) return;
    pollfd watched[2] = {{ConnectionNumber(display_), POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
    if (poll(watched, 2, timeout_ms) > 0 && watched[1].revents != 0) DrainWakeUp();
  }

  void TakeEvents() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window_) EndProgram(0);
      if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
        Resize(event.xconfigure.width, event.xconfigure.height);
      }
      if (event.type == Expose || event.type == MapNotify) stale_ = true;
    }
    if (TargetGone) EndProgram(0);
  }

  void Resize(int width, int height) {
    if (width == width_ && height == height_ && output_ != nullptr) return;
    DropOutput();
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    scaled_.assign(static_cast<std::size_t>(width_) * height_, Opaque);
    output_ = XCreateImage(display_, &visual_, depth_, ZPixmap, 0, nullptr, width_, height_, 32, 0);
    if (output_ == nullptr) return;
    direct_ = output_->bits_per_pixel == 32 && visual_.red_mask == 0xFF0000 &&
              visual_.green_mask == 0xFF00 && visual_.blue_mask == 0xFF &&
              output_->bytes_per_line == width_ * 4 && output_->byte_order == LSBFirst;
    if (direct_) {
      output_->data = reinterpret_cast<char*>(scaled_.data());
    } else {
      converted_.assign(static_cast<std::size_t>(output_->bytes_per_line) * height_, 0);
      output_->data = converted_.data();
    }
    stale_ = true;
  }

  // The image's data is ours, not Xlib's to free.
  void DropOutput() {
    if (output_ == nullptr) return;
    output_->data = nullptr;
    XDestroyImage(output_);
    output_ = nullptr;
  }

  // Puts what changed since the last time; the whole window, bars included, after a change
  // of the window. The text screen is never shown: the window stays black until a picture.
  void Show(const ShownScreen& screen) {
    if (output_ == nullptr) return;
    PresentClock::TimePoint start = throttle_.Now();
    OutputScaling scaling = ScalingOfOutput(scaling_, true, width_, height_);
    if (screen.picture) {
      DrawPictureImage(screen.indices, *screen.dac, image_.data(), ScreenWidth);
    } else {
      std::fill(image_.begin(), image_.end(), Opaque);
    }
    PictureRect part = stale_ ? PictureRect{0, 0, width_, height_}
                              : ScaledPart(scaling, ChangedBox(image_.data(), shown_image_.data()));
    if (stale_) std::fill(scaled_.begin(), scaled_.end(), Opaque);
    if (part.width > 0 && part.height > 0) Put(scaling, part);
    std::copy(image_.begin(), image_.end(), shown_image_.begin());
    stale_ = false;
    throttle_.ShownSince(start);
  }

  // The last picture shown (black before the first) over the whole window, after the window
  // changed.
  void ShowAgain() {
    if (output_ == nullptr) return;
    std::fill(scaled_.begin(), scaled_.end(), Opaque);
    Put(ScalingOfOutput(scaling_, true, width_, height_), PictureRect{0, 0, width_, height_});
    stale_ = false;
  }

  void Put(const OutputScaling& scaling, const PictureRect& part) {
    PictureRect inside = Intersection(part, scaling.fit);
    if (inside.width > 0 && inside.height > 0) {
      ScaleImage(image_.data(), scaling, inside, scaled_.data(), width_);
    }
    if (!direct_) Convert(part);
    XPutImage(display_, window_, gc_, output_, part.x, part.y, part.x, part.y,
              static_cast<unsigned>(part.width), static_cast<unsigned>(part.height));
    // The answer tells at once whether the window is still there.
    XSync(display_, False);
    if (TargetGone) EndProgram(0);
  }

  void Convert(const PictureRect& part) {
    for (int y = part.y; y < part.y + part.height; ++y) {
      for (int x = part.x; x < part.x + part.width; ++x) {
        uint32_t rgb = scaled_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF;
        XPutPixel(output_, x, y, PixelOf(rgb, visual_));
      }
    }
  }

  static PictureRect Intersection(const PictureRect& a, const PictureRect& b) {
    int left = std::max(a.x, b.x);
    int top = std::max(a.y, b.y);
    int right = std::min(a.x + a.width, b.x + b.width);
    int bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
  }

  Display* display_;
  Window window_;
  Visual visual_;
  int depth_;
  PictureScaling scaling_;
  GC gc_;
  // The screen's image, what the window shows of it, and the window-sized image put.
  std::vector<uint32_t> image_;
  std::vector<uint32_t> shown_image_;
  std::vector<uint32_t> scaled_;
  // The window-sized image in a pixel layout other than 32-bit 0xRRGGBB.
  std::vector<char> converted_;
  XImage* output_ = nullptr;
  bool direct_ = true;
  int width_ = 0;
  int height_ = 0;
  bool stale_ = true;
  PresentThrottle throttle_;
};

std::unique_ptr<Host> CannotOpen(Display* display, const char* why) {
  std::fprintf(stderr, "landscape: cannot draw the screensaver: %s\n", why);
  if (display != nullptr) XCloseDisplay(display);
  ReleaseSignals();
  return nullptr;
}

}  // namespace

std::unique_ptr<Host> OpenScreensaverHost(std::optional<uint32_t> window_id, PictureScaling scaling,
                                          PresentClock& clock) {
  if (!CatchSignals(EndingSignals, {}, nullptr)) return CannotOpen(nullptr, "no signals");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return CannotOpen(nullptr, "no X display (DISPLAY)");
  Window window = window_id ? static_cast<Window>(*window_id) : DefaultRootWindow(display);
  TargetWindow = window;
  TargetGone = false;
  XErrorHandler replaced = XSetErrorHandler(HandleError);
  if (replaced != HandleError) PreviousHandler = replaced;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || TargetGone) {
    return CannotOpen(display, "no such window");
  }
  // Nothing can be drawn into an InputOnly window: a graphics context for it is an X error,
  // which Xlib's handler reports in many lines.
  if (attributes.c_class == InputOnly) {
    char why[80];
    std::snprintf(why, sizeof why, "window 0x%lx is InputOnly, it cannot be drawn into", window);
    return CannotOpen(display, why);
  }
  if (attributes.visual == nullptr || attributes.visual->c_class != TrueColor) {
    return CannotOpen(display, "the window's visual is not TrueColor");
  }
  // Its size and end, and when it must be drawn again. The GC is asked for before the answer
  // too: asked for after it, for a window gone meanwhile, it would never be made, and freeing
  // it on the way out would be an X error that ends the program with exit code 1.
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSync(display, False);
  if (TargetGone) return CannotOpen(display, "no such window");
  return std::make_unique<ScreensaverHost>(display, window, gc, attributes, scaling, clock);
}
