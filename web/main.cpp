// The browser program: its main and the C exports that the page calls; its host is
// web/web_host.h.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "hosts/common/window_layout.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "web/web_host.h"
#include "web/web_keys.h"
#include "web/web_page.h"

// The page's side of the program, in web/page.js: `Module.page`.
// clang-format off
EM_JS(char*, PageQueryText, (), {
  var text = location.search;
  var size = lengthBytesUTF8(text) + 1;
  var copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});
EM_JS(void, PageLinkBounds, (const char* text), { Module.page.linkBounds(UTF8ToString(text)); });
EM_JS(void, PageStarted, (int link_has_picture), { Module.page.started(link_has_picture); });
EM_JS(void, PageBadLink, (const char* problem), { Module.page.badLink(UTF8ToString(problem)); });
EM_JS(void, PageEnded, (int exit_code), { Module.page.ended(exit_code); });
EM_JS(void, PageWaitForRestart, (), {
  Asyncify.handleSleep(function(wakeUp) { Module.page.waitForRestart(wakeUp); });
});
// clang-format on

namespace {

// Global for the C exports, which the page calls between the program's steps: the host
// that takes their keys, the text of the last link handed to the page, after the program
// ended (its machine gone) the last picture's link and file, the run's slideshow and the text
// chunks of a picture file the page opens.
WebHost* PageHost = nullptr;
std::string LastLinkQuery;
PictureFile LastPicture;
std::optional<int> SlideshowEveryMs;
bool SlideshowRecolour = false;
PngTexts OpenedTexts;
std::string OpenedQuery;

// One run of the page: the link in the address, the program on a machine of its own until it
// ends or the page asks for another run (`restart`). Returns the exit code.
int RunPage(bool& restart) {
  char* query = PageQueryText();
  PageRun run = ParsePageQuery(query);
  std::free(query);
  PageStarted(run.error.empty() && !run.keys.empty() ? 1 : 0);
  PageLinkBounds(LinkBoundsText().c_str());
  if (!run.error.empty()) {
    PageBadLink(run.error.c_str());
    run = PageRun{};
  }
  SlideshowEveryMs = run.every_ms;
  SlideshowRecolour = run.recolour;
  Machine machine;
  MachineScope bound(machine);
  RunSettings settings = SettingsOfRun(run);
  WebHost web_host(std::move(run));
  PageHost = &web_host;
  SetHost(&web_host);
  int exit_code = RunProgram(settings);
  restart = web_host.Restarting();
  // The link and the picture stay valid for the last picture, which stays on the canvas
  // after the machine is gone.
  LastLinkQuery = web_host.LinkQuery();
  LastPicture = PictureOnScreen(web_host.PictureTexts());
  PageHost = nullptr;
  std::fflush(stdout);
  std::fflush(stderr);
  return exit_code;
}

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
      if (PageHost != nullptr) {
        for (const KeyStroke& typed : action.keys) PageHost->Type(typed);
      }
      return 1;
  }
  return 0;
}

// A key from one of the page's buttons: a character.
extern "C" EMSCRIPTEN_KEEPALIVE void WebTypeCharacter(int code) {
  if (PageHost != nullptr) PageHost->Type(KeyStroke::Character(static_cast<uint8_t>(code)));
}

// The query of a link to the picture on the screen; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebLinkQuery() {
  if (PageHost != nullptr) LastLinkQuery = PageHost->LinkQuery();
  return LastLinkQuery.c_str();
}

// "Save picture" from the page.
extern "C" EMSCRIPTEN_KEEPALIVE void WebSavePicture() {
  if (PageHost != nullptr) {
    PageHost->SaveWhenShown();
  } else {
    SavePicture(LastPicture);
  }
}

// The width of the largest crisp 4:3 area for the picture in an area of that many device
// pixels (the height is three quarters of it).
extern "C" EMSCRIPTEN_KEEPALIVE int WebFitWidth(int width, int height) {
  return FitPicture(width, height).width;
}

// Another run from the page's address (which the page has changed): the program ends at
// its next step and starts again. After the end the page starts the run itself.
extern "C" EMSCRIPTEN_KEEPALIVE void WebRestart() {
  if (PageHost != nullptr) PageHost->Restart();
}

// One text chunk of a picture file that the page opens: its keyword and text, bytes as in
// the file.
extern "C" EMSCRIPTEN_KEEPALIVE void WebPictureText(const char* keyword, int keyword_size,
                                                    const char* text, int text_size) {
  OpenedTexts.emplace_back(std::string(keyword, static_cast<std::size_t>(keyword_size)),
                           std::string(text, static_cast<std::size_t>(text_size)));
}

// The picture file `name` that the page opened, with the text chunks handed over since the
// last call, or `problem` (not empty) when it is no whole PNG file: the query of its
// picture's link (starting with '?'), or else one line naming the file and what is wrong.
// Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebPictureQuery(const char* name, const char* problem) {
  PictureFileLink link =
      PictureFileQuery(name, problem, OpenedTexts, SlideshowEveryMs, SlideshowRecolour);
  OpenedTexts.clear();
  OpenedQuery = link.error.empty() ? link.query : link.error;
  return OpenedQuery.c_str();
}

// Runs the page's address, again whenever the page asks for another; after the program
// ended the page may ask for one too (going back to an earlier picture).
int main() {
  for (;;) {
    bool restart = false;
    int exit_code = RunPage(restart);
    if (!restart) {
      PageEnded(exit_code);
      PageWaitForRestart();
    }
  }
}
