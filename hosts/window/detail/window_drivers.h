// Which of SDL's drivers reach a device: SDL falls back to drivers that show or sound
// nothing when no display or sound device can be reached.
#pragma once

// Whether `driver` shows or sounds nothing; such a driver counts only when asked for by name
// in SDL's own `variable`.
bool DriverIsInvisible(const char* driver, const char* variable);
