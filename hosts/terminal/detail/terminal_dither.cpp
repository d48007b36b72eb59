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

// The candidates of a mix: the palette's colours nearest the colour mixed. More add little
// (the nearest 32 of 240 keep the figures of all of them within 0.1) and cost time.
constexpr std::size_t Candidates = 32;
// Passes that choose each place of a mix again with the others in place.
constexpr int RefiningPasses = 2;

// A 4 x 4 ordered (Bayer) threshold matrix: consecutive thresholds lie far apart.
constexpr int Thresholds[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

float Luminance(LinearRgb colour) {
  return 0.2126F * colour.red + 0.7152F * colour.green + 0.0722F * colour.blue;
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
    LinearRgb linear = ToLinear(colour);
    entries_.push_back(
        Entry{static_cast<uint8_t>(number), linear, LabOfLinear(linear), Luminance(linear)});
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
  std::array<std::size_t, MixSize> chosen{};
  LinearRgb sum{0.0F, 0.0F, 0.0F};
  for (int place = 0; place < MixSize; ++place) {
    float share = 1.0F / static_cast<float>(place + 1);
    float best_difference = std::numeric_limits<float>::max();
    std::size_t best = nearest.front().second;
    for (std::size_t k = 0; k < count; ++k) {
      const LinearRgb& candidate = entries_[nearest[k].second].linear;
      LinearRgb average{(sum.red + candidate.red) * share, (sum.green + candidate.green) * share,
                        (sum.blue + candidate.blue) * share};
      float difference = SquaredColourDifference(goal, LabOfLinear(average));
      if (difference < best_difference) {
        best_difference = difference;
        best = nearest[k].second;
      }
    }
    chosen[static_cast<std::size_t>(place)] = best;
    sum.red += entries_[best].linear.red;
    sum.green += entries_[best].linear.green;
    sum.blue += entries_[best].linear.blue;
  }
  // The first places were chosen without the later ones: each is chosen again with all the
  // others in place, while that brings the mix closer.
  constexpr float Share = 1.0F / MixSize;
  for (int pass = 0; pass < RefiningPasses; ++pass) {
    for (std::size_t& place : chosen) {
      LinearRgb others{sum.red - entries_[place].linear.red,
                       sum.green - entries_[place].linear.green,
                       sum.blue - entries_[place].linear.blue};
      float best_difference = std::numeric_limits<float>::max();
      for (std::size_t k = 0; k < count; ++k) {
        const LinearRgb& candidate = entries_[nearest[k].second].linear;
        LinearRgb average{(others.red + candidate.red) * Share,
                          (others.green + candidate.green) * Share,
                          (others.blue + candidate.blue) * Share};
        float difference = SquaredColourDifference(goal, LabOfLinear(average));
        if (difference < best_difference) {
          best_difference = difference;
          place = nearest[k].second;
        }
      }
      sum = LinearRgb{others.red + entries_[place].linear.red,
                      others.green + entries_[place].linear.green,
                      others.blue + entries_[place].linear.blue};
    }
  }
  std::stable_sort(chosen.begin(), chosen.end(), [&](std::size_t first, std::size_t second) {
    return entries_[first].luminance < entries_[second].luminance;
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
