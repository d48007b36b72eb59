// The browser program: its host, its main and the C exports that the page calls. The host
// shows the screen on the page's canvas, takes the page's key presses, plays the tone
// through Web Audio and replays the keys of a link. The program's blocking calls suspend its
// stack (Asyncify) and let the page run.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "hosts/pacing.h"
#include "hosts/screen_image.h"
#include "hosts/web_keys.h"
#include "hosts/web_page.h"
#include "hosts/window_image.h"
#include "hosts/window_layout.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "platform/rgb.h"
#include "platform/run_record.h"
#include "shell/shell.h"

// The page's side, in web/page.js: `Module.page`.
// clang-format off
EM_JS(void, PageShow, (const uint32_t* pixels, int graphics), {
  Module.page.show(HEAPU8, pixels, graphics);
});
EM_JS(void, PagePresented, (int graphics, const char* query), {
  Module.page.presented(graphics, UTF8ToString(query));
});
EM_JS(void, PageYield, (), {
  Asyncify.handleSleep(function(wakeUp) { Module.page.yieldNow(wakeUp); });
});
EM_JS(void, PageSleep, (int sleep_ms), {
  Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, sleep_ms); });
});
EM_JS(void, PageWaitForInput, (int longest_ms), {
  Asyncify.handleSleep(function(wakeUp) { Module.page.waitForInput(longest_ms, wakeUp); });
});
EM_JS(void, PageToneOn, (int tone_hz), { Module.page.toneOn(tone_hz); });
EM_JS(void, PageToneOff, (), { Module.page.toneOff(); });
EM_JS(double, PageNow, (), { return performance.now(); });
EM_JS(char*, PageQueryText, (), {
  var text = location.search;
  var size = lengthBytesUTF8(text) + 1;
  var copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});
EM_JS(void, PageLinkBounds, (const char* text), { Module.page.linkBounds(UTF8ToString(text)); });
EM_JS(void, PageBadLink, (const char* problem), { Module.page.badLink(UTF8ToString(problem)); });
EM_JS(void, PageSavePicture, (const uint8_t* indices, const uint8_t* palette, const char* texts), {
  Module.page.savePicture(HEAPU8.slice(indices, indices + 640 * 480),
                          HEAPU8.slice(palette, palette + 768), UTF8ToString(texts));
});
EM_JS(void, PageEnded, (int exit_code), { Module.page.ended(exit_code); });
// clang-format on

namespace {

// The title polls for a key with this pause in between (browsers make it at least 1 ms).
constexpr int IdlePollSleepMs = 1;

// What a saved picture holds: the screen's palette indices, its palette as RGB triples and
// the picture's text chunks ("keyword<Tab>text" lines, none on the title).
struct PictureFile {
  std::vector<uint8_t> indices;
  std::array<uint8_t, 3 * NumDacEntries> palette{};
  std::string texts;
};

PictureFile PictureOnScreen(std::string texts) {
  PictureFile file{
      {Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight}, {}, std::move(texts)};
  std::size_t at = 0;
  for (const Rgb& colour : DacToRgb(Dac())) {
    file.palette[at++] = colour.red;
    file.palette[at++] = colour.green;
    file.palette[at++] = colour.blue;
  }
  return file;
}

void SavePicture(const PictureFile& file) {
  PageSavePicture(file.indices.data(), file.palette.data(), file.texts.c_str());
}

class WebHost final : public Host {
 public:
  explicit WebHost(PageRun run)
      : replay_codes_(KeyCodes(run.keys)), empty_polls_left_(run.title_draws - 1) {
    replaying_ = !replay_codes_.empty();
    if (!replaying_) empty_polls_left_ = 0;
    keys_ = std::move(run.keys);
  }

  void Present(const ShownScreen& screen, KeySink& keys) override {
    TakeTypedKeys(keys);
    Show(screen);
    screen_whole_ = true;
    PagePresented(screen.picture ? 1 : 0, screen.picture ? LinkQuery().c_str() : "");
    if (save_when_shown_) {
      save_when_shown_ = false;
      SavePicture(PictureOnScreen(PictureTexts()));
    }
  }

  // The page shows the canvas when it has its turn: drawing the picture into the canvas and
  // yielding is one presentation, paced by what both cost, the browser's painting during the
  // yield included.
  void Tick(const ShownScreen& screen, KeySink& keys) override {
    if (!throttle_.DrawingDue()) return;
    TakeTypedKeys(keys);
    PresentClock::TimePoint start = throttle_.Now();
    if (screen.picture) Show(screen);
    PageYield();
    throttle_.ShownSince(start);
  }

  void PollInput(const ShownScreen& screen, KeySink& keys) override {
    if (!keys.Empty()) return;
    if (replaying_ && typed_.empty()) {
      if (empty_polls_left_ > 0) {
        --empty_polls_left_;
      } else {
        FeedReplay(keys);
      }
      // A long title replay still lets the page run now and then.
      if (throttle_.FrameDue()) YieldToPage();
      return;
    }
    TakeTypedKeys(keys);
    if (!keys.Empty()) return;
    RefreshText(screen);
    PageSleep(IdlePollSleepMs);
    throttle_.Shown();
    TakeTypedKeys(keys);
  }

  // A key read starts drawing, and so does a time-out, after which the program types its
  // own key: the screen is whole again at the next Present.
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override {
    bool key_came = TakeNextKey(screen, keys, timeout_ms);
    screen_whole_ = false;
    return key_came;
  }

  // "Save picture": the picture on the screen, or the one being drawn once it is shown.
  void SaveWhenShown() {
    if (screen_whole_) {
      SavePicture(PictureOnScreen(PictureTexts()));
    } else {
      save_when_shown_ = true;
    }
  }

  // A replayed run is silent and does not wait: only its last picture matters.
  void ToneOn(int tone_hz) override {
    if (!replaying_) PageToneOn(std::max(tone_hz, 0));
  }
  void ToneOff() override { PageToneOff(); }

  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override {
    if (replaying_) return;
    TakeTypedKeys(keys);
    Show(screen);
    PageSleep(wait_ms);
    throttle_.Shown();
  }

  // A key press from the page, in the order typed. It waits for the program's next call
  // (the program is suspended in one now) and goes into the key queue then, as the window's
  // do (dropped when 15 keys wait). Typed while a link's keys are replayed, it ends the
  // replay: the user takes over from the picture reached.
  void Type(const KeyStroke& key) {
    if (typed_.size() < static_cast<std::size_t>(MaxHeldBack)) typed_.push_back(key);
  }

  // The query of a link to the picture on the screen (or being drawn): the run's seed, the
  // title's draws and the keys read up to that picture, a key of two codes whole when its
  // first is read. Only the seed while the title is shown; empty when the run went beyond
  // what a link may name.
  std::string LinkQuery() const {
    const RunRecord& record = CurrentRunRecord();
    if (record.codes.empty()) return "?seed=" + std::to_string(LastSeed());
    return PageQuery(record.seed, record.title_draws, PictureKeys(record)).value_or("");
  }

  // The text chunks of the picture on the screen, as landscape-render writes them; empty on
  // the title.
  std::string PictureTexts() const {
    const RunRecord& record = CurrentRunRecord();
    if (record.codes.empty()) return "";
    return PictureTextLines(record.seed, record.title_draws, PictureKeys(record),
                            RecordedPictures(record));
  }

 private:
  static constexpr int MaxHeldBack = 15;

  // The keys that lead to the picture on the screen: those read, without an Esc that ended.
  std::vector<KeyStroke> PictureKeys(const RunRecord& record) const {
    return KeysThrough(keys_, static_cast<std::size_t>(RecordedPictures(record)));
  }

  // Waits for the next key, at most `timeout_ms` (-1: without end); false on a time-out.
  bool TakeNextKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) {
    empty_polls_left_ = 0;
    if (replaying_ && typed_.empty()) {
      FeedReplay(keys);
      if (!keys.Empty()) return true;
    }
    double deadline_ms = timeout_ms >= 0 ? PageNow() + timeout_ms : -1;
    for (;;) {
      TakeTypedKeys(keys);
      if (!keys.Empty()) return true;
      RefreshText(screen);
      double wait_ms = screen.picture ? 1000 : CursorBlinkMs;
      if (deadline_ms >= 0) {
        double left_ms = deadline_ms - PageNow();
        if (left_ms <= 0) return false;
        wait_ms = std::min(wait_ms, std::ceil(left_ms));
      }
      PageWaitForInput(static_cast<int>(wait_ms));
      throttle_.Shown();
    }
  }

  void YieldToPage() {
    PageYield();
    throttle_.Shown();
  }

  // One key at a time, as the headless host hands over a script.
  void FeedReplay(KeySink& keys) {
    if (next_replay_ < replay_codes_.size()) {
      uint8_t code = replay_codes_[next_replay_++];
      if (code == 0 && next_replay_ < replay_codes_.size()) {
        keys.ScanKey(replay_codes_[next_replay_++]);
      } else {
        keys.Key(code);
      }
    }
    if (next_replay_ >= replay_codes_.size()) replaying_ = false;
  }

  // Only the link's keys handed over so far stay part of the run.
  void StopReplay() {
    replaying_ = false;
    empty_polls_left_ = 0;
    keys_ = KeysThrough(keys_, next_replay_);
  }

  // The keys typed since the last call, which end a replay; those beyond the queue's room
  // are dropped.
  void TakeTypedKeys(KeySink& keys) {
    if (typed_.empty()) return;
    if (replaying_) StopReplay();
    while (!typed_.empty()) {
      KeyStroke key = typed_.front();
      typed_.pop_front();
      if (keys.Room() == 0) continue;
      keys.Take(key);
      keys_.push_back(key);
    }
  }

  static bool CursorShown() { return CursorShownAt(static_cast<long long>(PageNow())); }

  // Shows the text screen again when it or the cursor changed.
  void RefreshText(const ShownScreen& screen) {
    if (image_.Outdated(screen, CursorShown())) Show(screen);
  }

  // The window's image of the screen, its ARGB pixels turned into the canvas's RGBA bytes.
  void Show(const ShownScreen& screen) {
    image_.Draw(screen, CursorShown());
    std::vector<uint32_t>& pixels = image_.Pixels();
    for (uint32_t& pixel : pixels) {
      pixel = (pixel & 0xFF00FF00) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
    }
    PageShow(pixels.data(), screen.picture ? 1 : 0);
  }

  bool screen_whole_ = false;
  bool save_when_shown_ = false;
  std::vector<uint8_t> replay_codes_;
  std::size_t next_replay_ = 0;
  bool replaying_ = false;
  int empty_polls_left_ = 0;
  std::deque<KeyStroke> typed_;
  std::vector<KeyStroke> keys_;  // every key queued for the program, the link's first
  // Counts from the page's last turn, which shows the canvas.
  PresentThrottle throttle_;
  ScreenImage image_;
};

// Global for the C exports, which the page calls between the program's steps: the host
// that takes their keys, the text of the last link handed to the page, and after the program
// ended (its machine gone) the last picture's link and file.
WebHost* host = nullptr;
std::string link_query;
PictureFile last_picture;

}  // namespace

// Called by the page for each key press; returns what the page does with it: 0 leave it to
// the browser, 1 taken by the program, 2 switch full screen.
extern "C" EMSCRIPTEN_KEEPALIVE int WebKeyDown(const char* key, const char* code, int flags) {
  WebKeyPress press{key,
                    code,
                    (flags & 1) != 0,
                    (flags & 2) != 0,
                    (flags & 4) != 0,
                    (flags & 8) != 0,
                    (flags & 16) != 0,
                    (flags & 32) != 0};
  WebKeyAction action = TranslateWebKey(press);
  switch (action.kind) {
    case WebKeyAction::Kind::Browser:
      return 0;
    case WebKeyAction::Kind::FullScreen:
      return 2;
    case WebKeyAction::Kind::Program:
      if (host != nullptr) {
        for (const KeyStroke& typed : action.keys) host->Type(typed);
      }
      return 1;
  }
  return 0;
}

// A key from one of the page's buttons: a character.
extern "C" EMSCRIPTEN_KEEPALIVE void WebTypeCharacter(int code) {
  if (host != nullptr) host->Type(KeyStroke::Character(static_cast<uint8_t>(code)));
}

// The query of a link to the picture on the screen; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebLinkQuery() {
  if (host != nullptr) link_query = host->LinkQuery();
  return link_query.c_str();
}

// "Save picture" from the page.
extern "C" EMSCRIPTEN_KEEPALIVE void WebSavePicture() {
  if (host != nullptr) {
    host->SaveWhenShown();
  } else {
    SavePicture(last_picture);
  }
}

// The width of the largest crisp 4:3 area for the picture in an area of that many device
// pixels (the height is three quarters of it).
extern "C" EMSCRIPTEN_KEEPALIVE int WebFitWidth(int width, int height) {
  return FitPicture(width, height).width;
}

int main() {
  char* query = PageQueryText();
  PageRun run = ParsePageQuery(query);
  std::free(query);
  PageLinkBounds(LinkBoundsText().c_str());
  if (!run.error.empty()) {
    PageBadLink(run.error.c_str());
    run = PageRun{};
  }
  Machine machine;
  MachineScope bound(machine);
  if (run.seed) UseFixedSeed(*run.seed);
  RunSettings settings{run.every_ms, true};
  WebHost web_host(std::move(run));
  host = &web_host;
  SetHost(&web_host);
  int exit_code = RunProgram(settings);
  // The link and the picture stay valid for the last picture, which stays on the canvas
  // after the machine is gone.
  link_query = web_host.LinkQuery();
  last_picture = PictureOnScreen(web_host.PictureTexts());
  host = nullptr;
  std::fflush(stdout);
  std::fflush(stderr);
  PageEnded(exit_code);
  return exit_code;
}
