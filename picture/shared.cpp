#include "picture/shared.h"

DacColor SunColor{};
int16_t Progress = 0;

void ResetPictureState() {
  SunColor = DacColor{};
  Progress = 0;
}
