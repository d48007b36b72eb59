#include "hosts/terminal/detail/terminal_dither.h"

#include <algorithm>
#include <limits>

namespace {

// The levels of the 6 x 6 x 6 cube that starts at palette number 16, and the grey ramp of
// 24 steps that follows it at 232.
constexpr std::array<int, 6> CubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int CubeStart = 16;
constexpr int GreyStart = 232;
constexpr int BasicColours = 16;
constexpr int PaletteColours = 256;
// The VGA's 16 text colours, which the Linux console shows and most terminals come close to.
constexpr std::array<Rgb, BasicColours> BasicRgb = {{
    {0, 0, 0},
    {170, 0, 0},
    {0, 170, 0},
    {170, 85, 0},
    {0, 0, 170},
    {170, 0, 170},
    {0, 170, 170},
    {170, 170, 170},
    {85, 85, 85},
    {255, 85, 85},
    {85, 255, 85},
    {255, 255, 85},
    {85, 85, 255},
    {255, 85, 255},
    {85, 255, 255},
    {255, 255, 255},
}};

// The candidates of a mix: the palette's colours nearest the colour mixed. In xterm the dark
// sky of seed 1 came out within CIE76 4.71 of the 24-bit picture with the nearest 32 and 48,
// 5.68 with 20; each candidate more costs time.
constexpr std::size_t Candidates = 32;
// Passes that choose each place of a mix again with the others in place.
constexpr int RefiningPasses = 1;

// A 4 x 4 ordered (Bayer) threshold matrix: consecutive thresholds lie far apart.
constexpr int Thresholds[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// XYZ (D65) relative to the white point: linear in the light, so a mix's XYZ is the average of
// its colours'; the places of a mix are ordered by its Y, the luminance.
Xyz XyzOf(LinearRgb colour) {
  return Xyz{
      (0.4124564F * colour.red + 0.3575761F * colour.green + 0.1804375F * colour.blue) / 0.95047F,
      0.2126729F * colour.red + 0.7151522F * colour.green + 0.0721750F * colour.blue,
      (0.0193339F * colour.red + 0.1191920F * colour.green + 0.9503041F * colour.blue) / 1.08883F};
}

// CIELAB's curve of a component relative to white, from a table: a mix is measured hundreds
// of times, and a cube root each time would make the mixes of a picture take milliseconds.
// Between the table's points the curve is interpolated, within 0.001 of CIELAB's lightness.
constexpr int CurveSteps = 4096;

using CurveTable = std::array<float, CurveSteps + 2>;

const CurveTable& LabCurve() {
  static const CurveTable curve = [] {
    CurveTable values{};
    for (int step = 0; step <= CurveSteps + 1; ++step) {
      // The curve of ToLab, through a grey of that luminance.
      float y = static_cast<float>(step) / CurveSteps;
      values[static_cast<std::size_t>(step)] =
          (LabOfLinear(LinearRgb{y, y, y}).lightness + 16.0F) / 116.0F;
    }
    return values;
  }();
  return curve;
}

inline float LabCurveOf(const CurveTable& curve, float t) {
  float at = std::clamp(t, 0.0F, 1.0F) * CurveSteps;
  auto step = static_cast<std::size_t>(at);
  float fraction = at - static_cast<float>(step);
  return curve[step] + (curve[step + 1] - curve[step]) * fraction;
}

Xyz Add(const Xyz& first, const Xyz& second, float times) {
  return Xyz{first.x + second.x * times, first.y + second.y * times, first.z + second.z * times};
}

// CIELAB of a colour in XYZ relative to the white point, with the curve from the table.
inline Lab LabOfXyz(const CurveTable& curve, const Xyz& colour) {
  float fx = LabCurveOf(curve, colour.x);
  float fy = LabCurveOf(curve, colour.y);
  float fz = LabCurveOf(curve, colour.z);
  return Lab{116.0F * fy - 16.0F, 500.0F * (fx - fy), 200.0F * (fy - fz)};
}

}  // namespace

Rgb PaletteColourRgb(int index) {
  if (index < BasicColours) return BasicRgb[static_cast<std::size_t>(std::max(index, 0))];
  if (index < GreyStart) {
    int cube = index - CubeStart;
    return Rgb{static_cast<uint8_t>(CubeLevels[static_cast<std::size_t>(cube / 36)]),
               static_cast<uint8_t>(CubeLevels[static_cast<std::size_t>(cube / 6 % 6)]),
               static_cast<uint8_t>(CubeLevels[static_cast<std::size_t>(cube % 6)])};
  }
  auto level = static_cast<uint8_t>(8 + 10 * (std::min(index, PaletteColours - 1) - GreyStart));
  return Rgb{level, level, level};
}

PaletteDither::PaletteDither(int colours, const PaletteAnswers& answers) {
  std::vector<int> numbers;
  if (colours == BasicColours) {
    for (int number = 0; number < BasicColours; ++number) numbers.push_back(number);
  } else {
    for (int number = CubeStart; number < PaletteColours; ++number) numbers.push_back(number);
    for (int number = 0; number < BasicColours; ++number) {
      if (answers[static_cast<std::size_t>(number)]) numbers.push_back(number);
    }
  }
  for (int number : numbers) {
    auto n = static_cast<std::size_t>(number);
    Rgb colour = answers[n] ? *answers[n] : PaletteColourRgb(number);
    colour_of_[n] = colour;
    bool repeated = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return colour_of_[entry.number] == colour;
    });
    if (repeated) continue;
    entries_.push_back(Entry{static_cast<uint8_t>(number), XyzOf(ToLinear(colour)), ToLab(colour)});
  }
}

int PaletteDither::PlaceAt(int x, int y) {
  return Thresholds[y & 3][x & 3] * MixSize / 16;
}

// Each place takes the colour that brings the average of the places so far closest to the
// colour in CIELAB, the average taken in linear light; then the places are ordered by
// luminance, so the matrix spreads the mix's darker and brighter colours evenly. A colour of
// the palette is its own nearest at every place.
PaletteDither::Mix PaletteDither::MixOf(Rgb colour) const {
  Lab goal = ToLab(colour);
  std::vector<std::pair<float, std::size_t>> nearest;
  nearest.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    nearest.emplace_back(SquaredColourDifference(goal, entries_[i].lab), i);
  }
  std::size_t count = std::min(Candidates, nearest.size());
  std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(count),
                    nearest.end());
  Mix mix{};
  // A colour of the palette is its own mix.
  if (nearest.front().first == 0.0F) {
    mix.fill(entries_[nearest.front().second].number);
    return mix;
  }
  const CurveTable& curve = LabCurve();
  // How far the average of `sum` and a candidate, each 1 / `places` of it, is from the colour.
  auto difference_with = [&](const Xyz& sum, const Xyz& candidate, float places) {
    float share = 1.0F / places;
    return SquaredColourDifference(
        goal, LabOfXyz(curve, Xyz{(sum.x + candidate.x) * share, (sum.y + candidate.y) * share,
                                  (sum.z + candidate.z) * share}));
  };
  std::array<std::size_t, MixSize> chosen{};
  Xyz sum{0.0F, 0.0F, 0.0F};
  for (int place = 0; place < MixSize; ++place) {
    float best_difference = std::numeric_limits<float>::max();
    std::size_t best = nearest.front().second;
    for (std::size_t k = 0; k < count; ++k) {
      float difference =
          difference_with(sum, entries_[nearest[k].second].xyz, static_cast<float>(place + 1));
      if (difference < best_difference) {
        best_difference = difference;
        best = nearest[k].second;
      }
    }
    chosen[static_cast<std::size_t>(place)] = best;
    sum = Add(sum, entries_[best].xyz, 1.0F);
  }
  // The first places were chosen without the later ones: each is chosen again with all the
  // others in place, where that brings the mix closer.
  for (int pass = 0; pass < RefiningPasses; ++pass) {
    for (std::size_t& place : chosen) {
      Xyz others = Add(sum, entries_[place].xyz, -1.0F);
      float best_difference = std::numeric_limits<float>::max();
      for (std::size_t k = 0; k < count; ++k) {
        float difference = difference_with(others, entries_[nearest[k].second].xyz, MixSize);
        if (difference < best_difference) {
          best_difference = difference;
          place = nearest[k].second;
        }
      }
      sum = Add(others, entries_[place].xyz, 1.0F);
    }
  }
  std::stable_sort(chosen.begin(), chosen.end(), [&](std::size_t first, std::size_t second) {
    return entries_[first].xyz.y < entries_[second].xyz.y;
  });
  for (int place = 0; place < MixSize; ++place) {
    mix[static_cast<std::size_t>(place)] = entries_[chosen[static_cast<std::size_t>(place)]].number;
  }
  return mix;
}

uint8_t PaletteDither::Number(Rgb colour, int x, int y) {
  uint32_t rgb = (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
  if (cache_.empty()) cache_.resize(CacheSize);
  CachedMix& cached = cache_[(rgb * 2654435761U) >> 18];
  if (cached.rgb_plus_one != rgb + 1) {
    cached.rgb_plus_one = rgb + 1;
    cached.mix = MixOf(colour);
  }
  return cached.mix[static_cast<std::size_t>(PlaceAt(x, y))];
}
