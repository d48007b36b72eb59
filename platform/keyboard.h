// The key queue: codes typed before they are read wait here in the order typed, up to 15
// keys as in the PC's BIOS buffer; keys typed beyond that are dropped.
#pragma once

#include <cstdint>

// True when a key code is waiting; takes in what the host has received; never waits.
bool KeyWaiting();
// Waits until a key code is waiting, takes it and returns it.
uint8_t ReadKey();
// As ReadKey, but when no key has come `every_ms` after the screen was presented, takes
// `step_code` as if it had been typed (the run record counts it as a key).
uint8_t ReadKeyOrStep(int every_ms, uint8_t step_code);

// For hosts: a key with a character.
void QueueKey(uint8_t code);
// For hosts: a key without a character, queued as 0 followed by its scan code.
void QueueScanKey(uint8_t scan_code);
// For hosts: how many more keys the queue takes before it drops them.
int KeyQueueRoom();
bool KeyQueueEmpty();

// The PC BIOS scan code of Alt held with the key of this unshifted character (a lower-case
// letter, a digit or one of - = [ ] ; ' ` \ , . /); 0: none.
uint8_t AltScanCode(uint8_t character);

// Character codes with a meaning to the program, and the PC BIOS scan codes of the keys
// without a character.
namespace key {
constexpr uint8_t Backspace = 8;
constexpr uint8_t Tab = 9;
constexpr uint8_t Enter = 13;
constexpr uint8_t Escape = 27;
constexpr uint8_t Space = 32;
constexpr uint8_t UpperC = 67;
constexpr uint8_t LowerC = 99;
constexpr uint8_t LowerN = 110;
// What a slideshow types when no key came in time: a new landscape, or new colours for the
// landscape on the screen.
constexpr uint8_t SlideshowStep = LowerN;
constexpr uint8_t RecolourStep = LowerC;
}  // namespace key

namespace scan {
constexpr uint8_t F1 = 59;  // F1 ... F10 are 59 ... 68
constexpr uint8_t F10 = 68;
constexpr uint8_t F11 = 133;
constexpr uint8_t F12 = 134;
constexpr uint8_t Home = 71;
constexpr uint8_t Up = 72;
constexpr uint8_t PageUp = 73;
constexpr uint8_t Left = 75;
constexpr uint8_t Right = 77;
// With Alt held: the hosts' steps through the pictures.
constexpr uint8_t AltLeft = 155;
constexpr uint8_t AltRight = 157;
constexpr uint8_t End = 79;
constexpr uint8_t Down = 80;
constexpr uint8_t PageDown = 81;
constexpr uint8_t Insert = 82;
constexpr uint8_t Delete = 83;
}  // namespace scan
