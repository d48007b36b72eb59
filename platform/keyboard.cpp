// The key queue. It holds what a real keyboard buffer would, but larger: keys typed while
// a picture is drawn are all kept, up to MaxQueuedKeys codes; beyond that new keys are
// dropped, as a full keyboard buffer drops them.
#include "platform/keyboard.h"

#include <deque>

#include "platform/hosts/host.h"
#include "platform/run_record.h"
#include "platform/trace.h"

namespace {

constexpr std::size_t MaxQueuedKeys = 4096;
std::deque<uint8_t> queue;

}  // namespace

bool KeyWaiting() {
  if (queue.empty()) ActiveHost().PollInput();
  bool waiting = !queue.empty();
  TraceCall("KeyWaiting", {waiting ? 1 : 0});
  return waiting;
}

uint8_t ReadKey() {
  ActiveHost().Present();
  while (queue.empty()) ActiveHost().WaitForKey();
  uint8_t code = queue.front();
  queue.pop_front();
  RecordKeyRead(code);
  TraceCall("ReadKey", {code});
  return code;
}

void QueueKey(uint8_t code) {
  if (queue.size() < MaxQueuedKeys) queue.push_back(code);
}

void QueueScanKey(uint8_t scan_code) {
  if (queue.size() + 2 <= MaxQueuedKeys) {
    queue.push_back(0);
    queue.push_back(scan_code);
  }
}

bool KeyQueueEmpty() {
  return queue.empty();
}

void ClearKeyQueue() {
  queue.clear();
}
