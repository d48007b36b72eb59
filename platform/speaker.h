// The speaker and the millisecond wait.
#pragma once

void ToneOn(int tone_hz);
void ToneOff();
// Returns after wait_ms milliseconds; the screen is shown meanwhile.
void Wait(int wait_ms);
