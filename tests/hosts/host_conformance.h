// The host conformance suite's parts that every build of it shares: the fixture and its
// checks' stand-ins for the key queue and the screen, and the rig that gives a host its fake
// input and counts its real output. Each build supplies its rigs (MakeRig); the suite is
// instantiated for the hosts of conformance_hosts.txt that the build runs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/pacing.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "tests/fake_present_clock.h"

// The key queue's stand-in: records the codes it is handed, up to the queue's 15 keys.
class RecordingSink final : public KeySink {
 public:
  void Key(uint8_t code) override {
    if (Room() > 0) codes.push_back(code);
  }
  void ScanKey(uint8_t scan_code) override {
    if (Room() > 0) {
      codes.push_back(0);
      codes.push_back(scan_code);
    }
  }
  int Room() const override { return 15 - static_cast<int>(codes.size()); }
  bool Empty() const override { return codes.empty(); }

  std::vector<uint8_t> codes;
};

// Screens to show: a picture of bands through a ramp of red, and the title's text screen.
// Change makes both differ from what they were, the picture in every pixel's colour, so that
// a host that puts out only what changed still has to put out a whole picture.
struct TestScreens {
  TestScreens();
  ShownScreen Picture() const { return {true, indices.data(), &dac, &text}; }
  ShownScreen Text() const { return {false, indices.data(), &dac, &text}; }
  void Change();
  // Draws the screens of the changes so far.
  void Paint();

  std::array<uint8_t, ScreenWidth * ScreenHeight> indices{};
  std::array<DacColor, NumDacEntries> dac{};
  TextScreen text{};
  int changes = 0;
};

// Typing that goes on while the test waits in the host; it is over once destroyed.
class Typing {
 public:
  virtual ~Typing() = default;
};

// What the suite needs of a host beyond the seam: a way to type, to end the input, to tell
// when the host has taken what was sent, and to count what the host really put out.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual std::unique_ptr<Host> Open(PresentClock& clock) = 0;
  // A key with a character, as a user types it.
  virtual void Type(uint8_t code) = 0;
  // Types the key only once the host has taken in everything sent before, while the test
  // waits in the host.
  virtual std::unique_ptr<Typing> TypeOnceTaken(uint8_t code) = 0;
  // Types the key after `delay` while the test waits in the host, unless the typing is over
  // (destroyed) first.
  virtual std::unique_ptr<Typing> TypeLater(uint8_t code, std::chrono::milliseconds delay) = 0;
  // Input that wakes the host but is no key; false when the host has no such input.
  virtual bool SendNonKey() = 0;
  // Whether the host has taken in everything sent so far.
  virtual bool InputTaken() = 0;
  // No key can come any more; false when the host's input never ends.
  virtual bool EndInput() = 0;
  // What the host has put out so far, counted where it goes out (the rig says in what unit):
  // whatever the host wrote before the call is counted.
  virtual long Output() = 0;

  // What a host leaves out by its stated limits (its header says so):
  // whether it reads keys at all,
  virtual bool TakesKeys() const { return true; }
  // whether it shows the text screen,
  virtual bool ShowsText() const { return true; }
  // whether Wait lets time pass,
  virtual bool KeepsTime() const = 0;
  // and whether Tick shows the screen.
  virtual bool TickShows() const = 0;
};

// The rig of the host of that name; nullptr when this build has no such host.
std::unique_ptr<Rig> MakeRig(const std::string& name);

// Polls a condition until it holds or a deadline far beyond any contract passed; whether it
// held.
bool WaitUntil(const std::function<bool()>& condition);

// The instances' names: the hosts'.
std::string HostName(const testing::TestParamInfo<std::string>& host);

class HostConformance : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The run's state that a host reads (the run record for its end line, whether graphics
  // started), for the hosts it outlives.
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  MachineScope bound_{*machine_};
  FakePresentClock clock_;
  TestScreens screens_;
  RecordingSink keys_;
  std::unique_ptr<Rig> rig_;
  std::unique_ptr<Host> host_;
};
