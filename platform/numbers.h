// Conversions between the real arithmetic of the stages and the integers they draw with.
#pragma once

// Converts a real value to an integer by rounding toward zero (-18.6 gives -18).
// The only real-to-integer conversion the program uses.
constexpr int Trunc(double value) {
  return static_cast<int>(value);
}
