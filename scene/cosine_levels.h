// The terrain's stripe levels, Trunc(cos(angle) * 32 + 32), for angles that grow by a fixed
// step from column to column, found without the library's cosine for nearly every angle and
// always equal to that formula.
#pragma once

// The cosine and sine are carried from one angle to the next by a rotation through the step;
// the carried cosine decides the level unless the level lies within a hair of a whole number,
// where the library's cosine decides. An angle off the expected one starts the rotation
// afresh from it, so every result is the formula's whatever the angles are.
class CosineLevels {
 public:
  // For angles first_angle + n x step, n = 0, 1, 2...
  CosineLevels(double first_angle, double step);

  // The level, 0..64, of the next angle.
  int Next(double angle);

 private:
  void Restart(double angle);

  double step_;
  double step_cos_;
  double step_sin_;
  double start_angle_ = 0;
  int steps_ = 0;
  double cos_ = 0;
  double sin_ = 0;
};
