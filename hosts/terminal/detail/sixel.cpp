#include "hosts/terminal/detail/sixel.h"

#include <algorithm>
#include <cassert>
#include <charconv>

#include "hosts/terminal/detail/terminal_screen.h"

namespace {

constexpr int SixelRows = 6;
// A sixel's bits are its six rows, top first, offset by '?' (no bit set).
constexpr char EmptySixel = '?';
// A run of the same sixel longer than this is shorter as a repeat ("!count" and the sixel).
constexpr int ShortestRepeat = 4;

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

// One register's sixels of a band: "#register", then runs of equal sixels. Columns after
// the register's last are left out, since the band's next register starts over at its left.
void AppendRegisterRow(std::size_t reg, const uint8_t* columns, std::size_t width,
                       std::string& out) {
  out += '#';
  AppendNumber(static_cast<int>(reg), out);
  std::size_t end = width;
  while (end > 0 && columns[end - 1] == 0) --end;
  std::size_t x = 0;
  while (x < end) {
    std::size_t run_end = x + 1;
    while (run_end < end && columns[run_end] == columns[x]) ++run_end;
    AppendRun(static_cast<char>(EmptySixel + columns[x]), static_cast<int>(run_end - x), out);
    x = run_end;
  }
}

}  // namespace

int SixelPercent(uint8_t component) {
  return (component * 100 + 127) / 255;
}

bool SameSixelColour(const Rgb& first, const Rgb& second) {
  return SixelPercent(first.red) == SixelPercent(second.red) &&
         SixelPercent(first.green) == SixelPercent(second.green) &&
         SixelPercent(first.blue) == SixelPercent(second.blue);
}

SixelRegisters AssignSixelRegisters(const uint8_t* pixels,
                                    const std::array<Rgb, NumDacEntries>& colours, int width,
                                    int height, int available) {
  assert(available >= 1);
  std::array<int, NumDacEntries> pixel_counts{};
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * ScreenWidth;
    for (int x = 0; x < width; ++x) ++pixel_counts[row[x]];
  }
  // The used entries by the colour they define (the first entry of each stands for it), with
  // the pixels of all its entries.
  std::array<int, NumDacEntries> first_of{};
  std::vector<int> colour_entries;
  std::vector<int> colour_counts;
  for (int index = 0; index < NumDacEntries; ++index) {
    int count = pixel_counts[static_cast<std::size_t>(index)];
    if (count == 0) continue;
    const Rgb& colour = colours[static_cast<std::size_t>(index)];
    std::size_t same = 0;
    while (same < colour_entries.size() &&
           !SameSixelColour(colours[static_cast<std::size_t>(colour_entries[same])], colour)) {
      ++same;
    }
    if (same == colour_entries.size()) {
      colour_entries.push_back(index);
      colour_counts.push_back(0);
    }
    colour_counts[same] += count;
    first_of[static_cast<std::size_t>(index)] = static_cast<int>(same);
  }
  // The colours, most used first (ties by their first entry).
  std::vector<std::size_t> order(colour_entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&colour_counts](std::size_t a, std::size_t b) {
    return colour_counts[a] > colour_counts[b];
  });
  // The most used colours keep a register each, so the colours that cover most of the picture
  // stay exact; every other colour shares the register of the kept colour closest to it.
  std::size_t kept = std::min(order.size(), static_cast<std::size_t>(available));
  SixelRegisters registers;
  std::vector<uint8_t> register_of_colour(order.size());
  std::vector<Lab> kept_colours;
  for (std::size_t i = 0; i < kept; ++i) {
    const Rgb& colour = colours[static_cast<std::size_t>(colour_entries[order[i]])];
    register_of_colour[order[i]] = static_cast<uint8_t>(i);
    registers.colours.push_back(colour);
    kept_colours.push_back(ToLab(colour));
  }
  for (std::size_t i = kept; i < order.size(); ++i) {
    Lab colour = ToLab(colours[static_cast<std::size_t>(colour_entries[order[i]])]);
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < kept; ++k) {
      if (ColourDifference(colour, kept_colours[k]) <
          ColourDifference(colour, kept_colours[nearest])) {
        nearest = k;
      }
    }
    register_of_colour[order[i]] = static_cast<uint8_t>(nearest);
  }
  for (int index = 0; index < NumDacEntries; ++index) {
    if (pixel_counts[static_cast<std::size_t>(index)] == 0) continue;
    registers.register_of[static_cast<std::size_t>(index)] =
        register_of_colour[static_cast<std::size_t>(first_of[static_cast<std::size_t>(index)])];
  }
  return registers;
}

std::string EncodeSixel(const uint8_t* pixels, const SixelRegisters& registers, SixelArea area) {
  assert(area.scale >= 1 && area.width >= 0 && area.height >= 0);
  assert(area.width <= ScreenWidth * area.scale && area.height <= ScreenHeight * area.scale);
  std::string out = "\x1bP0;1;0q\"1;1;";
  AppendNumber(area.width, out);
  out += ';';
  AppendNumber(area.height, out);
  for (std::size_t index = 0; index < registers.colours.size(); ++index) {
    const Rgb& colour = registers.colours[index];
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
  auto scale = static_cast<std::size_t>(area.scale);
  // The six bits of each column of one band, per register, and the registers the band uses.
  std::vector<uint8_t> bits(registers.colours.size() * width);
  std::vector<bool> in_band(registers.colours.size());
  std::vector<std::size_t> band_registers;
  for (int band_top = 0; band_top < area.height; band_top += SixelRows) {
    int band_rows = std::min(SixelRows, area.height - band_top);
    for (int row = 0; row < band_rows; ++row) {
      const uint8_t* screen_row =
          pixels + static_cast<std::ptrdiff_t>((band_top + row) / area.scale) * ScreenWidth;
      auto bit = static_cast<uint8_t>(1U << row);
      for (std::size_t x = 0; x < width; ++x) {
        std::size_t reg = registers.register_of[screen_row[x / scale]];
        bits[reg * width + x] |= bit;
        if (!in_band[reg]) {
          in_band[reg] = true;
          band_registers.push_back(reg);
        }
      }
    }
    std::sort(band_registers.begin(), band_registers.end());
    if (band_top > 0) out += '-';
    for (std::size_t reg : band_registers) {
      if (reg != band_registers.front()) out += '$';
      AppendRegisterRow(reg, &bits[reg * width], width, out);
      std::fill_n(&bits[reg * width], width, uint8_t{0});
      in_band[reg] = false;
    }
    band_registers.clear();
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeSixelPicture(const uint8_t* pixels,
                               const std::array<DacColor, NumDacEntries>& dac, SixelArea area,
                               int available) {
  int screen_width = (area.width + area.scale - 1) / area.scale;
  int screen_height = (area.height + area.scale - 1) / area.scale;
  SixelRegisters registers =
      AssignSixelRegisters(pixels, DacToRgb(dac), screen_width, screen_height, available);
  return EncodeSixel(pixels, registers, area);
}
