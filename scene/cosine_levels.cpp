// The stripe levels by a rotation, checked against its error bound.
#include "scene/cosine_levels.h"

#include <cmath>

#include "platform/numbers.h"

namespace {

// How far an angle may lie from first_angle + n x step and still be carried: the terrain's
// angles, sums of rounded quotients, lie within about 1e-14 of it.
constexpr double AngleTolerance = 1e-9;
// Each rotation adds a few units in the last place to the carried cosine; restarting after
// this many keeps its error below 1e-12.
constexpr int MaxSteps = 1024;
// The carried level differs from the formula's by at most 32 x (1e-12 + AngleTolerance) and a
// few roundings; any level this close to a whole number is decided by the library.
constexpr double LevelTolerance = 1e-6;

int FormulaLevel(double cosine) {
  return Trunc(cosine * 32 + 32);
}

}  // namespace

CosineLevels::CosineLevels(double first_angle, double step)
    : step_(step), step_cos_(std::cos(step)), step_sin_(std::sin(step)) {
  Restart(first_angle);
}

void CosineLevels::Restart(double angle) {
  start_angle_ = angle;
  steps_ = 0;
  cos_ = std::cos(angle);
  sin_ = std::sin(angle);
}

int CosineLevels::Next(double angle) {
  if (steps_ == MaxSteps || std::fabs(angle - (start_angle_ + steps_ * step_)) > AngleTolerance) {
    Restart(angle);
  }
  double level = cos_ * 32 + 32;
  int below = Trunc(level - LevelTolerance);
  int result = below == Trunc(level + LevelTolerance) ? below : FormulaLevel(std::cos(angle));
  double next_cos = cos_ * step_cos_ - sin_ * step_sin_;
  sin_ = sin_ * step_cos_ + cos_ * step_sin_;
  cos_ = next_cos;
  ++steps_;
  return result;
}
