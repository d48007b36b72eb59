#include "scene/cosine_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/numbers.h"

namespace {

int FormulaLevel(double angle) {
  return Trunc(std::cos(angle) * 32 + 32);
}

// The terrain's angles, (z + 20) / scale_z + x / scale_x column by column, for its smallest,
// largest and some middle stripe scales, over every row it can draw.
TEST(CosineLevelsTest, EqualTheFormulaForTheTerrainsAngles) {
  struct Scales {
    int x;
    int z;
  };
  for (Scales scales : {Scales{8, 160}, Scales{71, 199}, Scales{8, 199}, Scales{37, 173}}) {
    for (int z = -20; z >= -254; --z) {
      double row = (z + 20) / double(scales.z);
      CosineLevels levels(row + -100 / double(scales.x), 1.0 / scales.x);
      for (int x = -100; x <= 100; ++x) {
        double angle = row + x / double(scales.x);
        ASSERT_EQ(levels.Next(angle), FormulaLevel(angle))
            << "scales " << scales.x << ", " << scales.z << " at " << x << ", " << z;
      }
    }
  }
}

// Steps that land on every angle where the formula's level changes (cos(angle) = (k - 32) /
// 32), over several turns, and on the neighbouring doubles of each: the carried cosine
// differs from the library's in its last places, so these are where a level could differ.
TEST(CosineLevelsTest, EqualTheFormulaAtAndBesideEveryStepOfTheLevel) {
  constexpr double Step = 1.0 / 64;
  for (int k = 0; k <= 64; ++k) {
    double edge = std::acos((k - 32) / 32.0);
    for (int turn = -2; turn <= 2; ++turn) {
      for (double centre : {edge + turn * 2 * M_PI, -edge + turn * 2 * M_PI}) {
        std::vector<double> beside{centre};
        for (double below = centre, above = centre; beside.size() < 13;) {
          below = std::nextafter(below, -INFINITY);
          above = std::nextafter(above, INFINITY);
          beside.push_back(below);
          beside.push_back(above);
        }
        for (double angle : beside) {
          double first = angle - 40 * Step;
          CosineLevels levels(first, Step);
          for (int n = 0; n < 40; ++n) levels.Next(first + n * Step);
          ASSERT_EQ(levels.Next(angle), FormulaLevel(angle)) << "angle " << angle;
        }
      }
    }
  }
}

// Angles that do not follow the step, and runs far longer than a row.
TEST(CosineLevelsTest, EqualTheFormulaForAnglesOffTheirStepAndForLongRuns) {
  struct Run {
    double first;
    double step;
    std::vector<double> angles;
  };
  std::vector<Run> runs = {
      {0.0, 0.1, {0.0, 0.1, 0.5, 0.6, -3.0, 0.7, 1e3, 1e3 + 0.1, 1e15, 0.0}},
      {1.0, 0.25, {1.0, 1.25 + 1e-6, 1.5 + 2e-6, 2.0, 1.0, 1.25}},
      {M_PI, -0.5, {M_PI, M_PI - 0.5, M_PI - 1.0, M_PI, M_PI - 0.5}},
  };
  Run long_run{-40.0, 1.0 / 113, {}};
  for (int n = 0; n < 10000; ++n) long_run.angles.push_back(long_run.first + n * long_run.step);
  runs.push_back(long_run);
  for (const Run& run : runs) {
    CosineLevels levels(run.first, run.step);
    for (double angle : run.angles) {
      ASSERT_EQ(levels.Next(angle), FormulaLevel(angle))
          << "angle " << angle << " in the run from " << run.first;
    }
  }
}

}  // namespace
