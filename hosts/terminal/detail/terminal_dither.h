// The fixed colours of a terminal's palette, as the terminal answered them or as they stand by
// default, and a picture's half-block pixels dithered to them: each colour becomes a mix of
// eight of the palette's colours whose average, mixed as light mixes and compared in CIELAB,
// looks most like it, and each pixel shows the one of the mix that its place in a 4 x 4
// ordered threshold matrix picks. A pixel depends on its colour and its place alone, so a
// picture changed in a few pixels changes in those cells only, and a colour the palette has
// comes out as it is (cells of one such colour stay blanks). Pure and deterministic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/terminal/detail/cielab.h"
#include "platform/rgb.h"
#include "platform/screen.h"

// A colour in CIE XYZ (D65) relative to the white point: linear in the light, as colours mix.
struct Xyz {
  float x;
  float y;
  float z;
};

// The terminal's palette entries as it answered an OSC 4 query of each; none where it did not.
using PaletteAnswers = std::array<std::optional<Rgb>, NumDacEntries>;

// The standard colour of palette number `index` of a 256-colour terminal (16-255: the
// 6 x 6 x 6 cube and the grey ramp as xterm sets them; 0-15: the VGA's 16 colours).
Rgb PaletteColourRgb(int index);

class PaletteDither {
 public:
  // How many places a mix has, and so how many levels a pattern of its colours has.
  static constexpr int MixSize = 8;
  using Mix = std::array<uint8_t, MixSize>;

  // A terminal of 256 colours (`colours` 256): the numbers 16-255 as answered, else the
  // standard cube and grey ramp, and 0-15 only where answered, since their default colours
  // differ between terminals. A terminal of 16 colours (`colours` 16): 0-15 as answered, else
  // as the VGA shows them. Numbers of one colour count once, the first in that order.
  explicit PaletteDither(int colours, const PaletteAnswers& answers = {});

  // The palette number that half-block pixel (x, y) of a picture shows for `colour`.
  uint8_t Number(Rgb colour, int x, int y);
  // The mix of `colour`: palette numbers from the darkest to the brightest.
  Mix MixOf(Rgb colour) const;
  // The colour the terminal shows for a palette number of this palette.
  Rgb ColourOf(uint8_t number) const { return colour_of_[number]; }
  // The place in a mix that half-block pixel (x, y) takes: every place twice in each 4 x 4
  // block, far apart.
  static int PlaceAt(int x, int y);

 private:
  struct Entry {
    uint8_t number;
    Xyz xyz;
    Lab lab;
  };
  // Recently mixed colours: a picture repeats few colours many times.
  struct CachedMix {
    uint32_t rgb_plus_one = 0;
    Mix mix{};
  };
  static constexpr std::size_t CacheSize = 16384;

  std::vector<Entry> entries_;
  std::array<Rgb, NumDacEntries> colour_of_{};
  std::vector<CachedMix> cache_;
};
