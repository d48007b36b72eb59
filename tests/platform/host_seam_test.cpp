// What crosses the seam: the platform hands the active host the screen as it is now and
// the key queue as its key sink, at every call that shows or takes in input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "tests/support.h"

namespace {

// Notes each call and what it was handed; the key test types `typed` into the sink.
class RecordingHost : public Host {
 public:
  // The text and DAC in the screen are held by address, so a test that looks through them later
  // sees their contents at that time, not at the time of the call.
  struct Call {
    std::string name;
    ShownScreen screen;
  };

  void Present(const ShownScreen& screen, KeySink&) override {
    calls.push_back({"Present", screen});
  }
  void Tick(const ShownScreen& screen, KeySink&) override { calls.push_back({"Tick", screen}); }
  void PollInput(const ShownScreen& screen, KeySink& keys) override {
    calls.push_back({"PollInput", screen});
    // Room is read before anything is typed, so it tells the space in the queue as it was handed
    // over.
    room_seen = keys.Room();
    for (uint8_t code : typed) keys.Key(code);
    if (scan_typed != 0) keys.ScanKey(scan_typed);
    // What was typed is cleared, so a second poll adds no keys.
    typed.clear();
    scan_typed = 0;
  }
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int) override {
    calls.push_back({"WaitForKey", screen});
    empty_seen = keys.Empty();
    // Answers at once, so a ReadKey on an empty queue returns 'w' instead of waiting.
    keys.Key('w');
    return true;
  }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Wait(int, const ShownScreen& screen, KeySink&) override {
    calls.push_back({"Wait", screen});
  }

  std::vector<Call> calls;
  std::vector<uint8_t> typed;
  uint8_t scan_typed = 0;
  int room_seen = -1;
  bool empty_seen = false;
};

class HostSeamTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, so that a host it installs is replaced by this one and not the
    // other way round.
    PlatformTest::SetUp();
    SetHost(&host_);
  }
  RecordingHost host_;
};

// Text and DAC are compared by address: the host must be handed the platform's own objects, not
// copies.
void ExpectScreenNow(const RecordingHost::Call& call) {
  EXPECT_EQ(call.screen.picture, GraphicsStarted()) << call.name;
  EXPECT_EQ(call.screen.text, &Text()) << call.name;
  EXPECT_EQ(call.screen.indices, Framebuffer()) << call.name;
  EXPECT_EQ(call.screen.dac, &Dac()) << call.name;
}

TEST_F(HostSeamTest, EveryCallIsHandedTheScreenAsItIsNow) {
  WriteText("hello");
  ReadKey();  // Present, then WaitForKey
  Wait(5);
  ASSERT_EQ(host_.calls.size(), 3u);
  for (const auto& call : host_.calls) {
    EXPECT_FALSE(call.screen.picture) << call.name;
    ExpectScreenNow(call);
  }
  EXPECT_EQ(host_.calls[0].screen.text->At(1, 1), 'h');
  host_.calls.clear();
  StartGraphics();
  KeyWaiting();
  Wait(5);
  // Only a lower limit, one call each for KeyWaiting and Wait, so further calls are allowed.
  ASSERT_GE(host_.calls.size(), 2u);
  for (const auto& call : host_.calls) {
    EXPECT_TRUE(call.screen.picture) << call.name;
    ExpectScreenNow(call);
  }
}

TEST_F(HostSeamTest, KeysPutIntoTheSinkAreTheKeysRead) {
  host_.typed = {'a', 'b'};
  host_.scan_typed = scan::F1;
  EXPECT_TRUE(KeyWaiting());
  // The queue is still empty here and has room for 15 codes. The keys typed next take four of
  // them, as F1 goes in as 0 and its scan code.
  EXPECT_EQ(host_.room_seen, 15);
  const uint8_t expected[] = {'a', 'b', 0, scan::F1};
  for (uint8_t code : expected) EXPECT_EQ(ReadKey(), code);
  EXPECT_FALSE(KeyWaiting());
  // With the queue used up, ReadKey has to turn to WaitForKey, which notes the empty sink and
  // types the 'w'.
  EXPECT_EQ(ReadKey(), 'w');
  EXPECT_TRUE(host_.empty_seen);
}

TEST_F(HostSeamTest, DrawingHandsTheHostTicks) {
  StartGraphics();
  host_.calls.clear();
  // Stops at the first call from the host side. The limit turns a missing tick into a failed test
  // instead of an endless loop.
  for (int i = 0; i < 100'000 && host_.calls.empty(); ++i) PutPixel(1, 1, 2);
  ASSERT_FALSE(host_.calls.empty());
  EXPECT_EQ(host_.calls[0].name, "Tick");
  ExpectScreenNow(host_.calls[0]);
}

// A polygon that later calls paint over is not rasterized, or only down to a row, but counts
// towards the host's ticks as FillPoly does.
TEST_F(HostSeamTest, CoveredPolygonsWriteNothingAndTickTheHostAsFillPolyDoes) {
  StartGraphics();
  const PointType triangle[3] = {{10, 10}, {50, 10}, {10, 50}};
  SetFillStyle(SolidFill, 9);
  SetColor(9);
  struct Case {
    void (*fill)(int, const PointType*);
    uint8_t pixel_above;  // at row 20
    uint8_t pixel_below;  // at row 40
  } cases[] = {
      {FillCoveredPoly, 0, 0},
      {[](int n, const PointType* points) { FillPartlyCoveredPoly(n, points, 30); }, 9, 0},
      {FillPoly, 9, 9},
  };
  std::vector<std::size_t> ticks;
  for (const Case& c : cases) {
    host_.calls.clear();
    for (int i = 0; i < 640; ++i) c.fill(3, triangle);
    ticks.push_back(host_.calls.size());
    EXPECT_EQ(PixelAt(20, 20), c.pixel_above);
    EXPECT_EQ(PixelAt(12, 40), c.pixel_below);
  }
  EXPECT_EQ(ticks, (std::vector<std::size_t>{10, 10, 10}));
  EXPECT_EQ(CoveredPolyCount(), 640u);
}

}  // namespace
