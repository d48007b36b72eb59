// The page's host: shows the screen on the page's canvas, takes the page's key presses,
// plays the tone through Web Audio and replays the keys of a link. Its blocking calls
// suspend the program's stack (Asyncify) and let the page run; its other half is the page's
// script, `Module.page` (web/page.js).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/pacing.h"
#include "hosts/common/screen_image.h"
#include "hosts/replaying.h"
#include "platform/host.h"
#include "platform/key_stroke.h"
#include "platform/run_record.h"
#include "platform/screen.h"
#include "shell/shell.h"
#include "web/web_page.h"

// What a saved picture holds: the screen's palette indices, its palette as RGB triples and
// the picture's text chunks ("keyword<Tab>text" lines, none on the title).
struct PictureFile {
  std::vector<uint8_t> indices;
  std::array<uint8_t, 3 * NumDacEntries> palette{};
  std::string texts;
};

// The picture on the screen with `texts`, as a saved picture holds it.
PictureFile PictureOnScreen(std::string texts);
// Hands the picture to the page, which offers it as a PNG file.
void SavePicture(const PictureFile& file);

// How the program runs the link's run: its slideshow and seed; the title waits for its key.
RunSettings SettingsOfRun(const PageRun& run);

class WebHost final : public Host {
 public:
  // The run of the page's link; the clock paces the showing while the program draws.
  explicit WebHost(PageRun run, PresentClock& clock = SteadyClock());

  void Present(const ShownScreen& screen, KeySink& keys) override;
  // Does nothing: the canvas shows only what the page paints when the program gives it its
  // turn, and the program gives it between pictures (a picture takes milliseconds). Tick
  // never suspends the stack, which lets the page's build leave the drawing calls
  // uninstrumented (web/CMakeLists.txt).
  void Tick(const ShownScreen& screen, KeySink& keys) override;
  void PollInput(const ShownScreen& screen, KeySink& keys) override;
  // A key read starts drawing, and so does a time-out, after which the program types its
  // own key: the screen is whole again at the next Present.
  // A time-out is a slideshow's step, a key of the run.
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override;
  // A replayed run is silent and does not wait: only its last picture matters.
  void ToneOn(int tone_hz) override;
  void ToneOff() override;
  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override;

  // "Save picture": the picture on the screen, or the one being drawn once it is shown.
  void SaveWhenShown();
  // A key press from the page, in the order typed. It waits for the program's next call
  // (the program is suspended in one now) and goes into the key queue then, as the window's
  // do (dropped when 15 keys wait). Typed while a link's keys are replayed, it ends the
  // replay: the user takes over from the picture reached.
  void Type(const KeyStroke& key);
  // Ends the run at the host's next call, for the page to start another: the page's turn
  // ends with it.
  void Restart();
  bool Restarting() const { return restarting_; }
  // The query of a link to the picture on the screen (or being drawn): the run's seed, the
  // title's draws, the keys read up to that picture (a key of two codes whole when its
  // first is read) and the slideshow. Only the seed while the title is shown; empty when the
  // run went beyond what a link may name.
  std::string LinkQuery() const;
  // The query of the page's address for the picture on the screen: its link, or without one
  // the slideshow alone.
  std::string AddressQuery() const;
  // The text chunks of the picture on the screen, as landscape-render writes them; empty on
  // the title.
  std::string PictureTexts() const;

 private:
  static constexpr int MaxHeldBack = 15;

  // The keys that lead to the picture on the screen: those read, without an Esc that ended.
  std::vector<KeyStroke> PictureKeys(const RunRecord& record) const;
  // Whether the picture on the screen follows a key of the user's or a slideshow's step,
  // not one of the link's keys.
  bool UsersPicture(const RunRecord& record) const;
  // After the page's turn: a restart asked for in it ends the run here.
  void EndIfRestarting() const;
  // Waits for the next key, at most `timeout_ms` (-1: without end); false on a time-out.
  bool TakeNextKey(const ShownScreen& screen, KeySink& keys, int timeout_ms);
  // Between the pictures of a link's keys: shows the picture presented and gives the page its
  // turn to paint it, paced so that the turns, the browser's painting included, take at most
  // a tenth of the drawing time.
  void YieldWhenDrawingDue(const ShownScreen& screen);
  void YieldToPage();
  // Only the link's keys handed over so far stay part of the run.
  void StopReplay();
  // The keys typed since the last call, which end a replay; those beyond the queue's room
  // are dropped.
  void TakeTypedKeys(KeySink& keys);
  static bool CursorShown();
  // Shows the text screen again when it or the cursor changed.
  void RefreshText(const ShownScreen& screen);
  // The window's image of the screen, its ARGB pixels turned into the canvas's RGBA bytes.
  void Show(const ShownScreen& screen);

  bool screen_whole_ = false;
  bool save_when_shown_ = false;
  bool restarting_ = false;
  std::optional<int> every_ms_;
  bool recolour_ = false;
  KeyStroke step_;    // what a slideshow's step types
  KeyReplay replay_;  // the link's keys
  std::deque<KeyStroke> typed_;
  std::vector<KeyStroke> keys_;  // every key queued for the program, the link's first
  // Counts from the page's last turn, which shows the canvas.
  PresentThrottle throttle_;
  ScreenImage image_;
};
