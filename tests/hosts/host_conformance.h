// The host conformance suite's parts that every build of it shares: the fixture and its
// checks' stand-ins for the key queue and the screen, and the rig that gives a host its fake
// input. Each build supplies its rigs (MakeRig) and instantiates the suite for them.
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

// A screen to show: a picture of bands through a grey ramp, and the title's text screen.
struct TestScreens {
  TestScreens();
  ShownScreen Picture() const { return {true, indices.data(), &dac, &text}; }
  ShownScreen Text() const { return {false, indices.data(), &dac, &text}; }

  std::array<uint8_t, ScreenWidth * ScreenHeight> indices{};
  std::array<DacColor, NumDacEntries> dac{};
  TextScreen text{};
};

// Typing that goes on while the test waits in the host; it is over once destroyed.
class Typing {
 public:
  virtual ~Typing() = default;
};

// What the suite needs of a host beyond the seam: a way to type, to end the input, and to
// tell when the host has taken what was sent.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual std::unique_ptr<Host> Open(PresentClock& clock) = 0;
  // A key with a character, as a user types it.
  virtual void Type(uint8_t code) = 0;
  // Types the key only once the host has taken in everything sent before, while the test
  // waits in the host.
  virtual std::unique_ptr<Typing> TypeOnceTaken(uint8_t code) = 0;
  // Input that wakes the host but is no key; false when the host has no such input.
  virtual bool SendNonKey() = 0;
  // Whether the host has taken in everything sent so far.
  virtual bool InputTaken() = 0;
  // No key can come any more; false when the host's input never ends.
  virtual bool EndInput() = 0;
  // Whether Wait lets time pass (a host may keep no time).
  virtual bool KeepsTime() const = 0;
  // Whether Tick shows the screen at all.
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
