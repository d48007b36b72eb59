// landscape_icons: renders one picture with a fixed seed on the headless host and writes
// square crops of it, box-scaled, as RGB PNG files: OUT/<N>x<N>/apps/landscape.png.
//   landscape_icons SEED OUT SIZE...
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/headless.h"
#include "picture/progress.h"
#include "platform/graphics.h"
#include "platform/key_stroke.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

constexpr int Channels = 3;

// Rows follow each other without padding, so pixel (x, y) starts at (y * size + x) * Channels.
// Both the scaling and the PNG rows count on this.
struct Image {
  int size = 0;
  std::vector<uint8_t> rgb;  // size * size * Channels
};

// The shown picture below the progress strip, as a centred square of 8-bit RGB.
Image SquareCrop() {
  Image image;
  // ProgressStripBottom is the strip's last row, so the picture starts one row below it. The side
  // is the height that is left, and the columns beyond it are cut off in equal parts left and
  // right.
  image.size = ScreenHeight - (ProgressStripBottom + 1);
  int left = (ScreenWidth - image.size) / 2;
  int top = ProgressStripBottom + 1;
  const auto& dac = Dac();
  image.rgb.reserve(static_cast<std::size_t>(image.size * image.size * Channels));
  for (int y = 0; y < image.size; ++y) {
    for (int x = 0; x < image.size; ++x) {
      // The screen holds palette indices, so each pixel's colour is looked up in the DAC as it
      // stands after the run.
      DacColor colour = dac[PixelAt(left + x, top + y)];
      image.rgb.push_back(WidenComponent(colour.red));
      image.rgb.push_back(WidenComponent(colour.green));
      image.rgb.push_back(WidenComponent(colour.blue));
    }
  }
  return image;
}

// How much of source pixel `s` (of `from` pixels) falls into target pixel `t` (of `to`).
double Coverage(int s, int t, int from, int to) {
  double start = static_cast<double>(t) * from / to;
  double end = static_cast<double>(t + 1) * from / to;
  // Scaling 10 pixels to 4, target 1 spans 2.5 to 5: source 2 counts 0.5, sources 3 and 4 count 1
  // each. For a pixel outside the span the difference is zero or negative, which the return turns
  // into 0.
  double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
  return overlap > 0 ? overlap : 0;
}

// Each target pixel is the area-weighted mean of the source pixels under it.
Image BoxScale(const Image& source, int size) {
  Image target;
  target.size = size;
  target.rgb.resize(static_cast<std::size_t>(size * size * Channels));
  double scale = static_cast<double>(source.size) / size;
  for (int ty = 0; ty < size; ++ty) {
    int sy0 = static_cast<int>(ty * scale);
    // The last row is included in the loop. Scaling 10 to 5, target 0 visits rows 0 to 2, and row
    // 2 has coverage 0, which does no harm. For target 4 the product is 10, one past the end, so
    // it is held at row 9.
    int sy1 = std::min(source.size - 1, static_cast<int>((ty + 1) * scale));
    for (int tx = 0; tx < size; ++tx) {
      int sx0 = static_cast<int>(tx * scale);
      int sx1 = std::min(source.size - 1, static_cast<int>((tx + 1) * scale));
      double sum[Channels] = {};
      double weight = 0;
      for (int sy = sy0; sy <= sy1; ++sy) {
        double wy = Coverage(sy, ty, source.size, size);
        for (int sx = sx0; sx <= sx1; ++sx) {
          double w = wy * Coverage(sx, tx, source.size, size);
          const uint8_t* pixel =
              &source.rgb[static_cast<std::size_t>((sy * source.size + sx) * Channels)];
          for (int c = 0; c < Channels; ++c) sum[c] += w * pixel[c];
          // The weights are summed as they are used, so that dividing by them gives a true mean
          // whatever rounding the coverages carry; an area of one colour keeps that colour.
          weight += w;
        }
      }
      uint8_t* out = &target.rgb[static_cast<std::size_t>((ty * size + tx) * Channels)];
      for (int c = 0; c < Channels; ++c)
        out[c] = static_cast<uint8_t>(std::lround(sum[c] / weight));
    }
  }
  return target;
}

bool WriteRgbPng(const std::string& file_name, const Image& image) {
  std::FILE* file = std::fopen(file_name.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // An error inside libpng jumps back here with a value other than 0 and falls through to the
  // cleanup. `written` is set after the last call that can jump, so it is still false then.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.size),
                 static_cast<png_uint_32>(image.size), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.size; ++y) {
      png_write_row(png, &image.rgb[static_cast<std::size_t>(y * image.size * Channels)]);
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // The file is closed first, whether or not the picture was written. Closing also flushes the
  // last bytes, so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: landscape_icons SEED OUT SIZE...\n");
    return 2;
  }
  Machine machine;
  // Stays bound to the end of main, past the run and the crop: Dac and PixelAt are called without
  // naming a machine.
  MachineScope bound(machine);
  // The title's key, then Esc once the picture is shown.
  HeadlessHost host({KeyStroke::Character('x'), KeyStroke::Character(key::Escape)});
  SetHost(&host);
  int exit_code = RunProgram(RunSettings::Seeded(static_cast<uint32_t>(std::stoul(argv[1]))));
  // A run can end with code 0 without having started the graphics; then there is no picture to
  // crop.
  if (exit_code != 0 || !GraphicsStarted()) return 1;

  Image picture = SquareCrop();
  // The sizes start at the third argument. Each is scaled from the full crop, not from the size
  // before it, so their order does not matter.
  for (int i = 3; i < argc; ++i) {
    int size = std::stoi(argv[i]);
    std::filesystem::path folder = std::filesystem::path(argv[2]) /
                                   (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(folder);
    std::string file_name = (folder / "landscape.png").string();
    // The first file that fails ends the program; sizes written before it stay on the disk.
    if (!WriteRgbPng(file_name, BoxScale(picture, size))) {
      std::fprintf(stderr, "landscape_icons: cannot write %s\n", file_name.c_str());
      return 1;
    }
  }
  return 0;
}
