// --size: the screen as a picture of a size of its own, as a wallpaper of that screen. `cover`
// scales it at 4:3 to cover the size and crops what lies outside evenly; `contain` shows it
// whole with black bars. Where the scale is a whole number and nothing is left for bars, the
// file is the indexed screen in exact blocks, cropped; otherwise the full screen's sharp
// scaling, in RGB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/png_file.h"
#include "hosts/common/window_layout.h"
#include "platform/screen.h"

enum class PictureFit { Cover, Contain };

struct OutputSize {
  int width = 0;
  int height = 0;
  PictureFit fit = PictureFit::Cover;
  friend bool operator==(const OutputSize&, const OutputSize&) = default;
};

// The most pixels of a picture of its own size (three bytes each while it is encoded).
constexpr int64_t MaxSizedPixels = int64_t{8192} * 8192;

// "1920x1080" into a size; nullopt when it is not two whole numbers of 1 ... MaxPictureSide
// joined by an 'x'.
std::optional<OutputSize> ParseSize(std::string_view text);
// The size as ParseSize reads it, "1920x1080", and the fit's name, "cover" or "contain".
std::string SizeText(const OutputSize& size);
std::string_view FitName(PictureFit fit);
// The one line naming what keeps the screen from being shown at the size, empty when nothing
// does: the picture is never shrunk, so `cover` needs a width of 640 or a height of 480 at
// least and `contain` both, and a size holds at most MaxSizedPixels.
std::string SizeProblem(const OutputSize& size);

// Where the screen goes in an output of the size, at 4:3 and centred: the rectangle it covers
// (reaching past the output on two sides for `cover`), and the whole number it is enlarged by
// when it fills the output in exact blocks (0 when it does not).
struct SizedLayout {
  PictureRect fit;
  int blocks;
};
SizedLayout LayoutOfSize(const OutputSize& size);

// The screen's indices and DAC at the size: the indexed screen cropped where the layout has
// blocks, else an RGB picture whose rows are scaled sharply from `image`, which it fills
// with the screen's ARGB pixels and which must outlive the picture.
PngPicture SizedPicture(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                        const OutputSize& size, std::vector<uint32_t>& image);
// The RGB bytes of row `y` of a picture (3 bytes a pixel), for outputs that take no PNG.
void RgbRowOf(const PngPicture& picture, int y, uint8_t* rgb);
int PictureWidth(const PngPicture& picture);
int PictureHeight(const PngPicture& picture);
