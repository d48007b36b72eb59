// The active host, and the null host that stands in until one is set: it shows nothing,
// keeps no time and has no keys, so a run without a host ends at its first key read.
#include "platform/host.h"

#include "platform/exit.h"
#include "platform/machine.h"

namespace {

class NullHost final : public Host {
 public:
  void Present(const ShownScreen&, KeySink&) override {}
  void Tick(const ShownScreen&, KeySink&) override {}
  void PollInput(const ShownScreen&, KeySink& keys) override { EndWithoutKeys(keys); }
  // With a time-out it times out at once.
  bool WaitForKey(const ShownScreen&, KeySink& keys, int timeout_ms) override {
    if (timeout_ms < 0) EndWithoutKeys(keys);
    return !keys.Empty();
  }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Wait(int, const ShownScreen&, KeySink&) override {}

 private:
  // No key can come: a key test or a key read would wait for ever.
  static void EndWithoutKeys(const KeySink& keys) {
    if (keys.Empty()) EndProgram(0);
  }
};

}  // namespace

void SetHost(Host* host) {
  CurrentMachine().host = host;
}

Host& ActiveHost() {
  // Stateless, so one serves every machine.
  static NullHost stand_in;
  Host* active = CurrentMachine().host;
  return active != nullptr ? *active : stand_in;
}
