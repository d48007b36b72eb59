/*
 * Connects the program's blocking host calls to a page that runs while the program is suspended.
 * Keys arrive through Type and stay in typed_ until Present, PollInput, WaitForKey or Wait moves
 * them to the program's queue and records them in keys_, from which links and picture texts are
 * built. While link keys are left and nothing is typed, PollInput and WaitForKey draw on replay_
 * instead. After each suspension EndIfRestarting runs first, since the page may have asked for a
 * restart meanwhile.
 */
#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "hosts/common/window_image.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/random.h"
#include "platform/rgb.h"

// The page's side of the host, in web/page.js: `Module.page`.
// clang-format off
EM_JS(void, PageShow, (const uint32_t* pixels, int graphics), {
  Module.page.show(HEAPU8, pixels, graphics);
});
EM_JS(void, PagePresented, (const char* link, const char* address, const char* name, int kind), {
  Module.page.presented(UTF8ToString(link), UTF8ToString(address), UTF8ToString(name), kind);
});
// Returns only once the page calls wakeUp. Type and Restart can run in between, so typed_ and
// restarting_ may have changed by then.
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
// The slices are copies, so the page's bytes outlive the PictureFile. Their lengths are fixed: the
// caller must supply 307200 indices and 768 palette bytes, or the copy runs on into other heap
// data.
EM_JS(void, PageSavePicture, (const uint8_t* indices, const uint8_t* palette, const char* texts), {
  Module.page.savePicture(HEAPU8.slice(indices, indices + 640 * 480),
                          HEAPU8.slice(palette, palette + 768), UTF8ToString(texts));
});
// clang-format on

namespace {

// The title polls for a key with this pause in between (browsers make it at least 1 ms).
constexpr int IdlePollSleepMs = 1;

}  // namespace

PictureFile PictureOnScreen(std::string texts) {
  PictureFile file{
      {Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight}, {}, std::move(texts)};
  // Colour n fills bytes 3n to 3n + 2, so colour 5 starts at byte 15.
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

RunSettings SettingsOfRun(const PageRun& run) {
  RunSettings settings{run.every_ms, true, run.seed};
  settings.recolour = run.recolour;
  return settings;
}

// Members are initialised in the order of their declaration, not of this list: replay_ must stay
// declared before keys_, which moves the link's keys out of `run`.
WebHost::WebHost(PageRun run, PresentClock& clock)
    : every_ms_(run.every_ms),
      recolour_(run.recolour),
      step_(KeyStroke::Character(SettingsOfRun(run).StepCode())),
      replay_(run.keys, run.title_draws),
      keys_(std::move(run.keys)),
      throttle_(clock) {}

void WebHost::Present(const ShownScreen& screen, KeySink& keys) {
  // Comes first because a typed key ends the replay, and the KeysLeft tests below must already see
  // that.
  TakeTypedKeys(keys);
  // Between a link's pictures the browser paints only at the page's turns, which draw the
  // canvas themselves.
  if (!(replay_.KeysLeft() && screen.picture)) Show(screen);
  screen_whole_ = true;
  if (screen.picture) {
    // What the page's address does with it: nothing while the link's keys are replayed; the
    // link's picture takes the link's place; the user's is a new one.
    const RunRecord& record = CurrentRunRecord();
    int kind = replay_.KeysLeft() ? 0 : UsersPicture(record) ? 2 : 1;
    PagePresented(LinkQuery().c_str(), AddressQuery().c_str(), PictureName(record).c_str(), kind);
  }
  // The flag is cleared before saving, so several requests made during one drawing give one file.
  if (save_when_shown_) {
    save_when_shown_ = false;
    SavePicture(PictureOnScreen(PictureTexts()));
  }
}

void WebHost::Tick(const ShownScreen&, KeySink&) {}

// Does nothing while the program still has a key queued. In a replay each call makes one key test;
// otherwise it sleeps briefly and looks again, so that a key pressed during the sleep is delivered
// by this same call.
void WebHost::PollInput(const ShownScreen& screen, KeySink& keys) {
  if (!keys.Empty()) return;
  if (replay_.KeysLeft() && typed_.empty()) {
    replay_.KeyTest(keys);
    // A long title replay still lets the page run now and then.
    if (throttle_.FrameDue()) YieldToPage();
    return;
  }
  TakeTypedKeys(keys);
  if (!keys.Empty()) return;
  RefreshText(screen);
  PageSleep(IdlePollSleepMs);
  EndIfRestarting();
  throttle_.Shown();
  TakeTypedKeys(keys);
}

bool WebHost::WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) {
  bool key_came = TakeNextKey(screen, keys, timeout_ms);
  // The program types the step itself, after this call.
  if (!key_came) keys_.push_back(step_);
  screen_whole_ = false;
  return key_came;
}

void WebHost::SaveWhenShown() {
  if (screen_whole_) {
    SavePicture(PictureOnScreen(PictureTexts()));
  } else {
    save_when_shown_ = true;
  }
}

void WebHost::ToneOn(int tone_hz) {
  if (!replay_.KeysLeft()) PageToneOn(std::max(tone_hz, 0));
}

void WebHost::ToneOff() {
  PageToneOff();
}

void WebHost::Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) {
  // Tested before the typed keys are taken: a key typed during a replay waits for a later call,
  // and this wait is still skipped.
  if (replay_.KeysLeft()) return;
  TakeTypedKeys(keys);
  Show(screen);
  // A timer may fire a little before its time (node's by up to a millisecond): the wait
  // sleeps again until its end has passed.
  double end_ms = PageNow() + wait_ms;
  for (double left_ms = wait_ms; left_ms > 0; left_ms = end_ms - PageNow()) {
    // Rounded up because the page sleeps whole milliseconds: with 0.4 ms left it sleeps 1 ms,
    // where 0 would make the loop spin.
    PageSleep(static_cast<int>(std::ceil(left_ms)));
    EndIfRestarting();
  }
  throttle_.Shown();
}

void WebHost::Type(const KeyStroke& key) {
  if (typed_.size() < static_cast<std::size_t>(MaxHeldBack)) typed_.push_back(key);
}

void WebHost::Restart() {
  restarting_ = true;
}

void WebHost::EndIfRestarting() const {
  if (restarting_) EndProgram(0);
}

std::string WebHost::LinkQuery() const {
  const RunRecord& record = CurrentRunRecord();
  // No codes read means the title is still shown. Further on, a run outside PageQuery's bounds
  // gives an empty string, which AddressQuery replaces with the slideshow's query.
  if (record.codes.empty()) return "?seed=" + std::to_string(LastSeed());
  return PageQuery(record.seed, record.title_draws, PictureKeys(record), every_ms_, recolour_)
      .value_or("");
}

std::string WebHost::AddressQuery() const {
  std::string link = LinkQuery();
  return link.empty() ? SlideshowQuery(every_ms_, recolour_) : link;
}

std::string WebHost::PictureTexts() const {
  const RunRecord& record = CurrentRunRecord();
  if (record.codes.empty()) return "";
  return PictureTextLines(record.seed, record.title_draws, PictureKeys(record),
                          RecordedPictures(record));
}

std::vector<KeyStroke> WebHost::PictureKeys(const RunRecord& record) const {
  // Keys are recorded when queued, which can be before the program reads them, so the list is cut
  // by the number of pictures recorded.
  return KeysThrough(keys_, static_cast<std::size_t>(RecordedPictures(record)));
}

// The first TypedCount() entries of keys_ are the link's. If they make 3 codes, a record of 3
// codes is still the link's picture and a fourth code makes it the user's.
bool WebHost::UsersPicture(const RunRecord& record) const {
  std::size_t link_codes = 0;
  for (std::size_t i = 0; i < replay_.TypedCount(); ++i) {
    link_codes += static_cast<std::size_t>(keys_[i].CodeCount());
  }
  return record.codes.size() > link_codes;
}

bool WebHost::TakeNextKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) {
  if (replay_.KeysLeft() && typed_.empty()) {
    replay_.KeyWait(keys);
    if (!keys.Empty()) {
      // After the link's last key the picture stays on the canvas, even when that key ends
      // the run.
      if (replay_.KeysLeft()) {
        YieldWhenDrawingDue(screen);
      } else {
        Show(screen);
      }
      return true;
    }
  }
  double deadline_ms = timeout_ms >= 0 ? PageNow() + timeout_ms : -1;
  for (;;) {
    // Keys are taken before the deadline is tested, so a key that arrives just as time runs out
    // wins over the time-out.
    TakeTypedKeys(keys);
    if (!keys.Empty()) return true;
    RefreshText(screen);
    // Wakes at intervals even without input, on a text screen often enough to blink the cursor.
    // With a picture and a time-out of 2500 ms the waits are about 1000, 1000 and 500 ms.
    double wait_ms = screen.picture ? 1000 : CursorBlinkMs;
    if (deadline_ms >= 0) {
      double left_ms = deadline_ms - PageNow();
      if (left_ms <= 0) return false;
      wait_ms = std::min(wait_ms, std::ceil(left_ms));
    }
    PageWaitForInput(static_cast<int>(wait_ms));
    EndIfRestarting();
    throttle_.Shown();
  }
}

void WebHost::YieldWhenDrawingDue(const ShownScreen& screen) {
  if (!throttle_.DrawingDue()) return;
  // Taken before Show, so that the time spent converting and painting is reported to the throttle
  // as well.
  PresentClock::TimePoint start = throttle_.Now();
  Show(screen);
  PageYield();
  EndIfRestarting();
  throttle_.ShownSince(start);
}

void WebHost::YieldToPage() {
  PageYield();
  EndIfRestarting();
  throttle_.Shown();
}

void WebHost::StopReplay() {
  // With 10 link keys of which 4 were handed over, keys_ shrinks to 4 and the user's key becomes
  // the fifth.
  keys_.resize(replay_.TypedCount());
  replay_.Stop();
}

void WebHost::TakeTypedKeys(KeySink& keys) {
  if (typed_.empty()) return;
  // Must precede the loop: StopReplay cuts keys_ and would remove keys appended before it.
  if (replay_.KeysLeft()) StopReplay();
  while (!typed_.empty()) {
    KeyStroke key = typed_.front();
    typed_.pop_front();
    // A key without room is dropped from typed_ and not recorded, so keys_ holds only what the
    // queue took.
    if (keys.Room() == 0) continue;
    keys.Take(key);
    keys_.push_back(key);
  }
}

bool WebHost::CursorShown() {
  return CursorShownAt(static_cast<long long>(PageNow()));
}

void WebHost::RefreshText(const ShownScreen& screen) {
  if (image_.Outdated(screen, CursorShown())) Show(screen);
}

void WebHost::Show(const ShownScreen& screen) {
  image_.Draw(screen, CursorShown());
  std::vector<uint32_t>& pixels = image_.Pixels();
  for (uint32_t& pixel : pixels) {
    // Swaps red and blue and keeps alpha and green: 0xFF123456 becomes 0xFF563412, which lies in
    // little-endian memory as 12 34 56 FF. The swap is done in place, so Draw has to write every
    // pixel afresh; one left over would be swapped back.
    pixel = (pixel & 0xFF00FF00) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
  }
  PageShow(pixels.data(), screen.picture ? 1 : 0);
}
