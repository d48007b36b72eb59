// The smallest host, for the next one to start from: it keeps the host seam's contract with
// keys from standard input (one byte a key) and hands each showing of the screen to an output
// of its caller's (the conformance suite counts them). Copy these two files, put the real
// output where Show hands the screen on and the input where TakeInput reads; the conformance
// suite (tests/hosts/host_conformance.cpp) runs this host too, so it keeps compiling and
// keeping the contract.
#pragma once

#include <functional>
#include <utility>

#include "hosts/common/pacing.h"
#include "platform/host.h"

class SkeletonHost final : public Host {
 public:
  // Where a showing of the screen goes.
  using Output = std::function<void(const ShownScreen&)>;

  explicit SkeletonHost(Output output, PresentClock& clock = SteadyClock())
      : output_(std::move(output)), throttle_(clock) {}

  void Present(const ShownScreen& screen, KeySink& keys) override;
  void Tick(const ShownScreen& screen, KeySink& keys) override;
  void PollInput(const ShownScreen& screen, KeySink& keys) override;
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override;
  // A host without sound leaves the tone out.
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override;

 private:
  void Show(const ShownScreen& screen);
  // Waits up to timeout_ms (-1: without end) for input and queues the keys that came; ends
  // the program when the input has ended.
  void TakeInput(int timeout_ms, KeySink& keys);

  Output output_;
  PresentThrottle throttle_;
};
