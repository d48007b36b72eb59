// terminal_colours: measures how the terminal host's palette mappings keep a picture's
// colours. For fixed seeds it averages each picture into half-block cells as the terminal
// host does, maps them to the 256-colour palette (the nearest colour in RGB, the first
// mapping; in CIELAB, the second; dithered, the terminal host's) and to the 16 basic colours
// (nearest; dithered), and prints the mean CIE76 difference to the 24-bit cells, cell by cell
// and blurred over about a cell (a Gaussian of one half cell, in linear light, as the xterm
// test measures screenshots), and the distinct colours per picture. With --side-by-side FILE
// it also writes the cells of the first seed as a PNG: 24-bit, then each mapping in turn.
// It also gives the bytes the terminal host writes for a whole picture at each depth.
//
//   terminal_colours [--seeds N] [--size COLUMNSxROWS] [--side-by-side FILE]
// Run from the folder of the driver file.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hosts/headless.h"
#include "hosts/terminal/detail/terminal_dither.h"
#include "hosts/terminal/detail/terminal_screen.h"
#include "platform/console_internal.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

constexpr int CellScale = 8;  // screen pixels per half-block pixel in the side-by-side PNG

// The former mapping: the nearest cube level per component, or the grey ramp when that is
// nearer in RGB.
uint8_t NearestByRgb(Rgb colour) {
  constexpr int Levels[] = {0, 95, 135, 175, 215, 255};
  auto step = [&](int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(Levels[i] - value) < std::abs(Levels[best] - value)) best = i;
    }
    return best;
  };
  auto distance = [&](int red, int green, int blue) {
    int dr = colour.red - red;
    int dg = colour.green - green;
    int db = colour.blue - blue;
    return dr * dr + dg * dg + db * db;
  };
  int red = step(colour.red);
  int green = step(colour.green);
  int blue = step(colour.blue);
  int mean = (colour.red + colour.green + colour.blue) / 3;
  int grey = std::clamp((mean - 8 + 5) / 10, 0, 23);
  int level = 8 + 10 * grey;
  if (distance(level, level, level) < distance(Levels[red], Levels[green], Levels[blue])) {
    return static_cast<uint8_t>(232 + grey);
  }
  return static_cast<uint8_t>(16 + 36 * red + 6 * green + blue);
}

struct Mapping {
  Mapping(const char* mapping_name, std::function<uint8_t(Rgb, int, int)> number_of)
      : name(mapping_name), map(std::move(number_of)) {}

  const char* name;
  // The palette number of half-block pixel (x, y) showing a colour, and the colour of a number.
  std::function<uint8_t(Rgb, int, int)> map;
  std::function<Rgb(uint8_t)> colour = PaletteColourRgb;
  double difference_sum = 0;
  double blurred_sum = 0;
  long cells = 0;
  std::vector<int> distinct;  // per picture
};

// The cells in linear light, blurred by a Gaussian of one half cell (half a cell's height, a
// cell's width), as colours mix from afar.
std::vector<LinearRgb> Blurred(const std::vector<Rgb>& cells, PictureSize size) {
  constexpr int Radius = 3;
  float weights[2 * Radius + 1];
  for (int i = -Radius; i <= Radius; ++i) weights[i + Radius] = std::exp(-0.5F * i * i);
  std::vector<LinearRgb> linear;
  linear.reserve(cells.size());
  for (Rgb cell : cells) linear.push_back(ToLinear(cell));
  for (bool across : {true, false}) {
    std::vector<LinearRgb> next(linear.size());
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        LinearRgb sum{0, 0, 0};
        float weight_sum = 0;
        for (int i = -Radius; i <= Radius; ++i) {
          int xx = across ? x + i : x;
          int yy = across ? y : y + i;
          if (xx < 0 || yy < 0 || xx >= size.width || yy >= size.height) continue;
          const LinearRgb& at = linear[static_cast<std::size_t>(yy * size.width + xx)];
          float weight = weights[i + Radius];
          sum = LinearRgb{sum.red + weight * at.red, sum.green + weight * at.green,
                          sum.blue + weight * at.blue};
          weight_sum += weight;
        }
        next[static_cast<std::size_t>(y * size.width + x)] =
            LinearRgb{sum.red / weight_sum, sum.green / weight_sum, sum.blue / weight_sum};
      }
    }
    linear = next;
  }
  return linear;
}

// The cells of the first picture of a seed, the title's key typed ahead.
std::vector<Rgb> PictureCells(uint32_t seed, PictureSize size) {
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host({KeyStroke::Character('x')});
  std::vector<Rgb> cells;
  host.OnPresent([&] {
    if (GraphicsStarted()) cells = AveragePicture(Framebuffer(), Dac(), size);
  });
  SetHost(&host);
  RunProgram(RunSettings::Seeded(seed));
  return cells;
}

void WriteSideBySide(const char* file_name, const std::vector<Rgb>& cells, PictureSize size,
                     const std::vector<Mapping>& mappings) {
  int panels = 1 + static_cast<int>(mappings.size());
  int width = panels * size.width * CellScale;
  int height = size.height * CellScale;
  std::vector<uint8_t> image(static_cast<std::size_t>(width * height * 3));
  for (int panel = 0; panel < panels; ++panel) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < size.width * CellScale; ++x) {
        Rgb colour = cells[static_cast<std::size_t>(y / CellScale * size.width + x / CellScale)];
        if (panel > 0) {
          const Mapping& mapping = mappings[static_cast<std::size_t>(panel - 1)];
          colour = mapping.colour(mapping.map(colour, x / CellScale, y / CellScale));
        }
        auto at = static_cast<std::size_t>((y * width + panel * size.width * CellScale + x) * 3);
        image[at] = colour.red;
        image[at + 1] = colour.green;
        image[at + 2] = colour.blue;
      }
    }
  }
  std::FILE* file = std::fopen(file_name, "wb");
  if (file == nullptr) {
    std::perror(file_name);
    std::exit(1);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "terminal_colours: cannot write %s\n", file_name);
    std::exit(1);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, &image[static_cast<std::size_t>(y * width * 3)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void PrintFigures(const char* name, double mean_difference, double blurred_difference,
                  std::vector<int> distinct) {
  std::sort(distinct.begin(), distinct.end());
  std::printf(
      "%-24s mean CIE76 %6.2f, blurred %6.2f   distinct colours per picture %4d to %4d, "
      "median %4d\n",
      name, mean_difference, blurred_difference, distinct.front(), distinct.back(),
      distinct[distinct.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 50;
  TerminalSize terminal{80, 25};
  const char* side_by_side = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--seeds") {
      seeds = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--size") {
      if (std::sscanf(argv[i + 1], "%dx%d", &terminal.columns, &terminal.rows) != 2) return 2;
    } else if (option == "--side-by-side") {
      side_by_side = argv[i + 1];
    } else {
      std::fprintf(stderr, "terminal_colours: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  PictureSize size = FitPicture(terminal);
  PaletteDither palette256(256);
  PaletteDither palette16(16);
  std::vector<Mapping> mappings = {
      {"256 colours, RGB", [](Rgb colour, int, int) { return NearestByRgb(colour); }},
      {"256 colours, CIELAB", [](Rgb colour, int, int) { return NearestPaletteColour(colour); }},
      {"256 colours, dithered",
       [&](Rgb colour, int x, int y) { return palette256.Number(colour, x, y); }},
      {"16 colours, CIELAB", [](Rgb colour, int, int) { return NearestBasicColour(colour); }},
      {"16 colours, dithered",
       [&](Rgb colour, int x, int y) { return palette16.Number(colour, x, y); }},
  };
  std::vector<int> true_distinct;
  // Bytes the terminal host writes for each whole picture, by colour depth.
  const std::pair<const char*, ColourDepth> depths[] = {{"24-bit", ColourDepth::TrueColour},
                                                        {"256 colours", ColourDepth::Palette256},
                                                        {"16 colours", ColourDepth::Palette16}};
  std::vector<double> bytes(std::size(depths), 0);
  for (int seed = 1; seed <= seeds; ++seed) {
    std::vector<Rgb> cells = PictureCells(static_cast<uint32_t>(seed), size);
    if (cells.empty()) {
      std::fprintf(stderr, "terminal_colours: no picture (is SVGA256.BGI here?)\n");
      return 1;
    }
    if (seed == 1 && side_by_side != nullptr) WriteSideBySide(side_by_side, cells, size, mappings);
    std::set<uint32_t> colours;
    for (Rgb cell : cells)
      colours.insert((uint32_t{cell.red} << 16) | (cell.green << 8) | cell.blue);
    true_distinct.push_back(static_cast<int>(colours.size()));
    for (std::size_t depth = 0; depth < std::size(depths); ++depth) {
      TerminalCanvas canvas(depths[depth].second);
      std::string out;
      canvas.DrawPicture(cells, size, terminal, out);
      bytes[depth] += static_cast<double>(out.size()) / seeds;
    }
    std::vector<LinearRgb> wanted = Blurred(cells, size);
    for (Mapping& mapping : mappings) {
      std::set<uint8_t> codes;
      std::vector<Rgb> shown;
      shown.reserve(cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) {
        uint8_t code = mapping.map(cells[i], static_cast<int>(i) % size.width,
                                   static_cast<int>(i) / size.width);
        codes.insert(code);
        shown.push_back(mapping.colour(code));
        mapping.difference_sum += ColourDifference(ToLab(cells[i]), ToLab(shown.back()));
        ++mapping.cells;
      }
      std::vector<LinearRgb> seen = Blurred(shown, size);
      for (std::size_t i = 0; i < seen.size(); ++i) {
        mapping.blurred_sum += ColourDifference(LabOfLinear(wanted[i]), LabOfLinear(seen[i]));
      }
      mapping.distinct.push_back(static_cast<int>(codes.size()));
    }
  }
  std::printf("seeds 1-%d, the first picture each, %d x %d cells (%d x %d half-block pixels)\n",
              seeds, terminal.columns, terminal.rows, size.width, size.height);
  PrintFigures("24-bit", 0, 0, true_distinct);
  for (const Mapping& mapping : mappings) {
    auto cells = static_cast<double>(mapping.cells);
    PrintFigures(mapping.name, mapping.difference_sum / cells, mapping.blurred_sum / cells,
                 mapping.distinct);
  }
  for (std::size_t depth = 0; depth < std::size(depths); ++depth) {
    std::printf("%-22s %8.0f bytes per whole picture on average\n", depths[depth].first,
                bytes[depth]);
  }
  return 0;
}
