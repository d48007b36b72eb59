#include "hosts/terminal/detail/sixel.h"

#include <algorithm>
#include <cassert>
#include <charconv>

#include "hosts/terminal/detail/cielab.h"

namespace {

constexpr int SixelRows = 6;
// A sixel's bits are its six rows, top first, offset by '?' (no bit set).
constexpr char EmptySixel = '?';
// A run of the same sixel longer than this is shorter as a repeat ("!count" and the sixel).
constexpr int ShortestRepeat = 4;
// A colour as sixel defines it: its three percentages as one number, a place in tables of
// every one of them.
constexpr int PercentLevels = 101;
constexpr int SixelColourKeys = PercentLevels * PercentLevels * PercentLevels;
constexpr uint16_t NoRegister = 0xFFFF;
// Rows scaled at once while the colours are counted.
constexpr int CountedRows = 64;

// The percentage of each 8-bit component.
struct PercentTable {
  std::array<uint8_t, 256> of{};
  constexpr PercentTable() {
    for (int component = 0; component < 256; ++component) {
      of[static_cast<std::size_t>(component)] = static_cast<uint8_t>((component * 100 + 127) / 255);
    }
  }
};
constexpr PercentTable Percents;

int KeyOf(uint32_t argb) {
  const auto& of = Percents.of;
  return (of[(argb >> 16) & 0xFF] * PercentLevels + of[(argb >> 8) & 0xFF]) * PercentLevels +
         of[argb & 0xFF];
}

int KeyOf(Rgb colour) {
  return KeyOf(uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue);
}

Rgb RgbOf(uint32_t argb) {
  return Rgb{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
             static_cast<uint8_t>(argb)};
}

void AppendNumber(int value, std::string& out) {
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void AppendRun(char sixel, int count, std::string& out) {
  if (count >= ShortestRepeat) {
    out += '!';
    AppendNumber(count, out);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One register's sixels of a band: "#register", then runs of equal sixels, after `margin`
// empty ones. Columns after the register's last are left out, since the band's next register
// starts over at its left.
void AppendRegisterRow(std::size_t reg, const uint8_t* columns, std::size_t width, int margin,
                       std::string& out) {
  out += '#';
  AppendNumber(static_cast<int>(reg), out);
  std::size_t end = width;
  while (end > 0 && columns[end - 1] == 0) --end;
  std::size_t x = 0;
  while (x < end) {
    std::size_t run_end = x + 1;
    while (run_end < end && columns[run_end] == columns[x]) ++run_end;
    int count = static_cast<int>(run_end - x);
    if (columns[x] == 0) {
      count += margin;
    } else if (margin > 0) {
      AppendRun(EmptySixel, margin, out);
    }
    margin = 0;
    AppendRun(static_cast<char>(EmptySixel + columns[x]), count, out);
    x = run_end;
  }
}

}  // namespace

int SixelPercent(uint8_t component) {
  return Percents.of[component];
}

bool SameSixelColour(const Rgb& first, const Rgb& second) {
  return KeyOf(first) == KeyOf(second);
}

std::vector<SixelColour> CountSixelColours(const ScaledScreen& screen,
                                           const std::array<DacColor, NumDacEntries>& dac) {
  const ImageArea& area = screen.Area();
  std::vector<uint32_t> counts(SixelColourKeys, 0);
  std::vector<int> keys;
  std::vector<uint32_t> first_pixel;
  std::vector<uint32_t> rows(static_cast<std::size_t>(area.width) * CountedRows);
  for (int top = 0; top < area.height; top += CountedRows) {
    int count = std::min(CountedRows, area.height - top);
    screen.Rows(top, count, rows.data());
    uint32_t last = 0;
    int last_key = -1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(area.width) * count; ++i) {
      // Neighbours are mostly alike: the key of the last one is kept.
      if (rows[i] != last || last_key < 0) {
        last = rows[i];
        last_key = KeyOf(last);
        if (counts[static_cast<std::size_t>(last_key)] == 0) {
          keys.push_back(last_key);
          first_pixel.push_back(last);
        }
      }
      ++counts[static_cast<std::size_t>(last_key)];
    }
  }
  std::vector<bool> own(SixelColourKeys, false);
  for (const Rgb& colour : DacToRgb(dac)) own[static_cast<std::size_t>(KeyOf(colour))] = true;
  std::vector<SixelColour> colours;
  colours.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto key = static_cast<std::size_t>(keys[i]);
    colours.push_back(SixelColour{RgbOf(first_pixel[i]), counts[key], own[key]});
  }
  return colours;
}

namespace {

// Whether a mix looks like one of the DAC's colours: within the just noticeable difference.
bool LooksOwn(const Lab& mix, const std::vector<Lab>& own) {
  constexpr float JustNoticeable = 2.3F;
  for (const Lab& colour : own) {
    if (SquaredColourDifference(mix, colour) < JustNoticeable * JustNoticeable) return true;
  }
  return false;
}

// Own colours first, then by pixels; ties by the percentages, so the order is the same
// whatever order the colours came in.
bool KeptBefore(const SixelColour& a, const SixelColour& b) {
  if (a.own != b.own) return a.own;
  if (a.pixels != b.pixels) return a.pixels > b.pixels;
  return KeyOf(a.colour) < KeyOf(b.colour);
}

}  // namespace

SixelRegisters::SixelRegisters(std::vector<SixelColour> colours, int available)
    : register_of_(SixelColourKeys, NoRegister) {
  available = std::clamp(available, 1, int{NoRegister});
  std::sort(colours.begin(), colours.end(), KeptBefore);
  // A mix that looks like one of the own colours takes the register of the nearest kept
  // colour: at the edges of a ramp's close colours most mixes do, and a register of their
  // own would cost a run of sixels each, for nothing seen.
  std::vector<Lab> own;
  for (const SixelColour& colour : colours) {
    if (colour.own) own.push_back(ToLab(colour.colour));
  }
  auto mixes = colours.begin() + static_cast<std::ptrdiff_t>(own.size());
  auto unseen = std::stable_partition(mixes, colours.end(), [&own](const SixelColour& colour) {
    return !LooksOwn(ToLab(colour.colour), own);
  });
  std::size_t kept = std::min(static_cast<std::size_t>(unseen - colours.begin()),
                              static_cast<std::size_t>(available));
  std::vector<Lab> kept_colours;
  for (std::size_t i = 0; i < kept; ++i) {
    register_of_[static_cast<std::size_t>(KeyOf(colours[i].colour))] = static_cast<uint16_t>(i);
    colours_.push_back(colours[i].colour);
    kept_colours.push_back(ToLab(colours[i].colour));
  }
  for (std::size_t i = kept; i < colours.size(); ++i) {
    Lab colour = ToLab(colours[i].colour);
    std::size_t nearest = 0;
    float nearest_difference = SquaredColourDifference(colour, kept_colours[0]);
    for (std::size_t k = 1; k < kept; ++k) {
      float difference = SquaredColourDifference(colour, kept_colours[k]);
      if (difference < nearest_difference) {
        nearest = k;
        nearest_difference = difference;
      }
    }
    register_of_[static_cast<std::size_t>(KeyOf(colours[i].colour))] =
        static_cast<uint16_t>(nearest);
  }
}

int SixelRegisters::Of(Rgb colour) const {
  return register_of_[static_cast<std::size_t>(KeyOf(colour))];
}

std::string EncodeSixel(const ScaledScreen& screen, const SixelRegisters& registers) {
  const ImageArea& area = screen.Area();
  assert(area.left >= 0 && area.top >= 0);
  std::string out = "\x1bP0;1;0q\"1;1;";
  AppendNumber(area.left + area.width, out);
  out += ';';
  AppendNumber(area.top + area.height, out);
  const std::vector<Rgb>& colours = registers.Colours();
  for (std::size_t index = 0; index < colours.size(); ++index) {
    const Rgb& colour = colours[index];
    out += '#';
    AppendNumber(static_cast<int>(index), out);
    out += ";2;";
    AppendNumber(SixelPercent(colour.red), out);
    out += ';';
    AppendNumber(SixelPercent(colour.green), out);
    out += ';';
    AppendNumber(SixelPercent(colour.blue), out);
  }

  auto width = static_cast<std::size_t>(area.width);
  // The band's rows of the scaled screen; the six bits of each column of a band, per
  // register, and the registers the band uses.
  std::vector<uint32_t> rows(width * SixelRows);
  std::vector<uint8_t> bits(colours.size() * width);
  std::vector<bool> in_band(colours.size());
  std::vector<std::size_t> band_registers;
  // The rows of the top margin are bands of nothing, the pixels of the left one are empty
  // sixels before each register's first.
  int height = area.top + area.height;
  for (int band_top = 0; band_top < height; band_top += SixelRows) {
    if (band_top > 0) out += '-';
    int first = std::max(band_top, area.top);
    int end = std::min(band_top + SixelRows, height);
    if (first >= end) continue;
    screen.Rows(first - area.top, end - first, rows.data());
    uint32_t last = 0;
    std::size_t last_reg = 0;
    bool known = false;
    for (int y = first; y < end; ++y) {
      const uint32_t* row = &rows[static_cast<std::size_t>(y - first) * width];
      auto bit = static_cast<uint8_t>(1U << (y - band_top));
      for (std::size_t x = 0; x < width; ++x) {
        if (!known || row[x] != last) {
          last = row[x];
          last_reg = static_cast<std::size_t>(registers.Of(RgbOf(last)));
          known = true;
        }
        bits[last_reg * width + x] |= bit;
        if (!in_band[last_reg]) {
          in_band[last_reg] = true;
          band_registers.push_back(last_reg);
        }
      }
    }
    std::sort(band_registers.begin(), band_registers.end());
    for (std::size_t reg : band_registers) {
      if (reg != band_registers.front()) out += '$';
      AppendRegisterRow(reg, &bits[reg * width], width, area.left, out);
      std::fill_n(&bits[reg * width], width, uint8_t{0});
      in_band[reg] = false;
    }
    band_registers.clear();
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeSixelPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, ImageArea area,
                               int available) {
  ScaledScreen screen(pixels, dac, area);
  SixelRegisters registers(CountSixelColours(screen, dac), available);
  return EncodeSixel(screen, registers);
}
