/*
 * Traces each call first, then hands it to the active host, Wait with the screen and key queue.
 */
#include "platform/speaker.h"

#include "platform/host.h"
#include "platform/trace.h"

void ToneOn(int tone_hz) {
  TraceCall("ToneOn", tone_hz);
  ActiveHost().ToneOn(tone_hz);
}

void ToneOff() {
  TraceCall("ToneOff");
  ActiveHost().ToneOff();
}

void Wait(int wait_ms) {
  TraceCall("Wait", wait_ms);
  ActiveHost().Wait(wait_ms, ScreenToShow(), KeyQueue());
}
