// The key queue. It holds what the PC's BIOS keyboard buffer held: MaxQueuedKeys keys, a key
// without a character taking one place for its two codes. Keys typed while the buffer is
// full are dropped, as the BIOS dropped them, so a held key stops repeating soon after it
// is let go.
#include "platform/keyboard.h"

#include <array>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/trace.h"

namespace {

constexpr std::size_t MaxQueuedKeys = 15;

KeyQueueState& Keys() {
  return CurrentMachine().keys;
}

bool NothingWaiting() {
  return Keys().queue.empty() && !Keys().scan_code_waiting;
}

class QueueSink final : public KeySink {
 public:
  void Key(uint8_t code) override { QueueKey(code); }
  void ScanKey(uint8_t scan_code) override { QueueScanKey(scan_code); }
  int Room() const override { return KeyQueueRoom(); }
  bool Empty() const override { return NothingWaiting(); }
};

// The unshifted character of a key and its scan code with Alt held (Alt+1 ... Alt+= have
// codes of their own).
struct AltKey {
  uint8_t character;
  uint8_t scan_code;
};

constexpr std::array<AltKey, 47> AltKeys{{
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},  {'g', 34},  {'h', 35},
    {'j', 36},  {'k', 37},  {'l', 38},  {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},
    {'n', 49},  {'m', 50},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125},
    {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131}, {'[', 26},  {']', 27},
    {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43}, {',', 51},  {'.', 52},  {'/', 53},
}};

// Takes the next code, the second of a key without a character first.
uint8_t TakeKey() {
  KeyQueueState& keys = Keys();
  uint8_t code;
  if (keys.scan_code_waiting) {
    keys.scan_code_waiting = false;
    code = keys.waiting_scan_code;
  } else {
    KeyStroke key = keys.queue.front();
    keys.queue.pop_front();
    code = key.has_scan_code ? 0 : key.code;
    keys.scan_code_waiting = key.has_scan_code;
    keys.waiting_scan_code = key.code;
  }
  TraceCall("ReadKey", code);
  return code;
}

}  // namespace

bool KeyWaiting() {
  if (NothingWaiting()) ActiveHost().PollInput(ScreenToShow(), KeyQueue());
  bool waiting = !NothingWaiting();
  TraceCall("KeyWaiting", waiting ? 1 : 0);
  return waiting;
}

uint8_t ReadKey() {
  ActiveHost().Present(ScreenToShow(), KeyQueue());
  while (NothingWaiting()) ActiveHost().WaitForKey(ScreenToShow(), KeyQueue(), WaitWithoutLimit);
  return TakeKey();
}

uint8_t ReadKeyOrStep(int every_ms, uint8_t step_code) {
  ActiveHost().Present(ScreenToShow(), KeyQueue());
  while (NothingWaiting()) {
    if (!ActiveHost().WaitForKey(ScreenToShow(), KeyQueue(), every_ms)) QueueKey(step_code);
  }
  return TakeKey();
}

void QueueKey(uint8_t code) {
  if (Keys().queue.size() < MaxQueuedKeys) Keys().queue.push_back(KeyStroke::Character(code));
}

void QueueScanKey(uint8_t scan_code) {
  if (Keys().queue.size() < MaxQueuedKeys) Keys().queue.push_back(KeyStroke::Scan(scan_code));
}

int KeyQueueRoom() {
  return static_cast<int>(MaxQueuedKeys - Keys().queue.size());
}

bool KeyQueueEmpty() {
  return NothingWaiting();
}

KeySink& KeyQueue() {
  static QueueSink sink;
  return sink;
}

uint8_t AltScanCode(uint8_t character) {
  for (const AltKey& key : AltKeys) {
    if (key.character == character) return key.scan_code;
  }
  return 0;
}
