// The host conformance suite's rig for the page's host, built by emscripten and run under
// node: the page's script is faked by page_fake.js, which wakes the host from its waits,
// types the keys queued for a wait and counts the host's draws on the canvas. Keys typed on
// the page reach the host between the program's steps, as the rig's Type does. The page's
// input never ends (closing the page ends the program with it), so the check of the end of
// input leaves the page out.
#include <emscripten.h>

#include "tests/hosts/host_conformance.h"
#include "web/web_host.h"

// clang-format off
EM_JS(void, FakePageQueueInput, (int code, int delay_ms), {
  Module.page.queueInput(code, delay_ms);
});
EM_JS(void, FakePageDropInput, (), { Module.page.dropInput(); });
EM_JS(int, FakePageInputsQueued, (), { return Module.page.inputsQueued(); });
EM_JS(int, FakePageSuspensions, (), { return Module.page.suspensions; });
EM_JS(int, FakePageShows, (), { return Module.page.shows; });
// clang-format on

namespace {

// A queued wake-up that types nothing.
constexpr int NoKey = -1;

// Global for the C export that the fake page types through, as the page's own exports are.
WebHost* PageHost = nullptr;

// A key the fake page types later, unless the typing is over first.
class LaterTyping final : public Typing {
 public:
  ~LaterTyping() override { FakePageDropInput(); }
};

class PageRig final : public Rig {
 public:
  ~PageRig() override { PageHost = nullptr; }

  std::unique_ptr<Host> Open(PresentClock& clock) override {
    auto host = std::make_unique<WebHost>(PageRun{}, clock);
    PageHost = host.get();
    return host;
  }
  void Type(uint8_t code) override { PageHost->Type(KeyStroke::Character(code)); }
  // Typed at the wait after those queued before: the host takes one wake-up per wait.
  std::unique_ptr<Typing> TypeOnceTaken(uint8_t code) override {
    FakePageQueueInput(code, 0);
    return std::make_unique<Typing>();
  }
  std::unique_ptr<Typing> TypeLater(uint8_t code, std::chrono::milliseconds delay) override {
    FakePageQueueInput(code, static_cast<int>(delay.count()));
    return std::make_unique<LaterTyping>();
  }
  // A wake-up without a key, as the page's timer gives at the end of a wait.
  bool SendNonKey() override {
    FakePageQueueInput(NoKey, 0);
    return true;
  }
  bool InputTaken() override { return FakePageInputsQueued() == 0; }
  bool EndInput() override { return false; }
  // The page's canvas draws.
  long Output() override { return FakePageShows(); }
  bool KeepsTime() const override { return true; }
  bool TickShows() const override { return false; }
};

}  // namespace

// The fake page's key press.
extern "C" EMSCRIPTEN_KEEPALIVE void FakePageTypeCharacter(int code) {
  if (PageHost != nullptr) PageHost->Type(KeyStroke::Character(static_cast<uint8_t>(code)));
}

// The page's build leaves the drawing calls without the stack switching's bookkeeping on the
// promise that Tick never suspends: however long the program draws, and while a link's keys
// are replayed, Tick gives the page no turn.
TEST(PageHost, TickNeverSuspends) {
  auto machine = std::make_unique<Machine>();
  MachineScope bound(*machine);
  FakePresentClock clock;
  TestScreens screens;
  RecordingSink keys;
  PageRun replay;
  replay.keys = {KeyStroke::Character('n'), KeyStroke::Character('c')};
  for (const PageRun& run : {PageRun{}, replay}) {
    WebHost host(run, clock);
    int before = FakePageSuspensions();
    for (int i = 0; i < 200; ++i) {
      clock.Advance(std::chrono::milliseconds(5));
      host.Tick(screens.Picture(), keys);
    }
    EXPECT_EQ(FakePageSuspensions(), before) << run.keys.size() << " keys replayed";
  }
}

std::unique_ptr<Rig> MakeRig(const std::string& name) {
  if (name == "page") return std::make_unique<PageRig>();
  return nullptr;
}
