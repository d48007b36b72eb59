/*
 * Turns an indexed screen into a picture of a requested size. The size text is parsed and checked
 * against the limits on pixels and shrinking; the layout then picks one of two forms, the indexed
 * pixels enlarged in whole blocks or RGB rows scaled one by one as they are asked for. The
 * functions at the end read the sides and rows of either form. Both forms point into memory the
 * caller owns, which must stay unchanged while the picture is in use.
 */
#include "tools/landscape_render/sized_picture.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "hosts/common/image_scaling.h"
#include "platform/rgb.h"

namespace {

std::optional<int> ParseSide(std::string_view text) {
  int value = 0;
  // Five characters at most keep the number well inside an int.
  if (text.empty() || text.size() > 5 || text.front() == '0') return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is no digit, so the "60x2" left from "800x60x2" is
  // refused here. A minus sign does parse and falls to the range check below.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > MaxPictureSide) return std::nullopt;
  return value;
}

// Rounded up: the least n with n * divisor >= value.
int DivideUp(int64_t value, int64_t divisor) {
  return static_cast<int>((value + divisor - 1) / divisor);
}

// The screen at 4:3 covering the output, centred: 1920 x 1440 of 1920 x 1080, 180 rows
// above it and 180 below.
PictureRect CoverPicture(int output_width, int output_height) {
  // The height decides when 4:3 at that height is wider than the output. For 1000 x 1000, 1000 *
  // 640 / 480 rounds up to a width of 1334, and that to a height of 1001; rounding down could
  // leave an edge uncovered.
  int width = std::max(output_width, DivideUp(int64_t{output_height} * ScreenWidth, ScreenHeight));
  int height = DivideUp(int64_t{width} * ScreenHeight, ScreenWidth);
  // An odd surplus is cropped at the right or bottom: 1001 rows for 1000 give a top of -1 / 2 = 0.
  return {-(width - output_width) / 2, -(height - output_height) / 2, width, height};
}

void ArgbToRgb(const uint32_t* argb, int count, uint8_t* rgb) {
  for (int x = 0; x < count; ++x) {
    rgb[3 * x] = static_cast<uint8_t>(argb[x] >> 16);
    rgb[3 * x + 1] = static_cast<uint8_t>(argb[x] >> 8);
    rgb[3 * x + 2] = static_cast<uint8_t>(argb[x]);
  }
}

}  // namespace

std::optional<OutputSize> ParseSize(std::string_view text) {
  std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  auto width = ParseSide(text.substr(0, cross));
  auto height = ParseSide(text.substr(cross + 1));
  if (!width || !height) return std::nullopt;
  return OutputSize{*width, *height, PictureFit::Cover};
}

std::string SizeText(const OutputSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string_view FitName(PictureFit fit) {
  return fit == PictureFit::Cover ? "cover" : "contain";
}

std::string SizeProblem(const OutputSize& size) {
  if (int64_t{size.width} * size.height > MaxSizedPixels) {
    return "--size " + SizeText(size) + ": at most " + std::to_string(MaxSizedPixels) + " pixels";
  }
  bool wide_enough = size.width >= ScreenWidth;
  bool high_enough = size.height >= ScreenHeight;
  // Cover uses the larger of the two scales, so one long enough side will do: 640 x 100 keeps the
  // screen's own scale and crops rows.
  if (size.fit == PictureFit::Cover && !wide_enough && !high_enough) {
    return "--size " + SizeText(size) +
           " would shrink the picture: cover needs a width of 640 or a height of 480 at least";
  }
  if (size.fit == PictureFit::Contain && (!wide_enough || !high_enough)) {
    return "--size " + SizeText(size) +
           " would shrink the picture: contain needs 640 x 480 at least";
  }
  return {};
}

SizedLayout LayoutOfSize(const OutputSize& size) {
  PictureRect fit = size.fit == PictureFit::Cover ? CoverPicture(size.width, size.height)
                                                  : FillPicture(size.width, size.height);
  // Both sides must be the same multiple of the screen: 1920 x 1440 gives 3 blocks, 1334 x 1001
  // gives 0. Bars make x or y positive and give 0 as well.
  bool whole = fit.width % ScreenWidth == 0 && fit.height == fit.width / ScreenWidth * ScreenHeight;
  bool filled = fit.x <= 0 && fit.y <= 0;
  return {fit, whole && filled ? fit.width / ScreenWidth : 0};
}

PngPicture SizedPicture(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                        const OutputSize& size, std::vector<uint32_t>& image) {
  SizedLayout layout = LayoutOfSize(size);
  if (layout.blocks != 0) {
    // The offsets are zero or negative here, so negated they are the columns and rows to skip, 0
    // and 180 for cover at 1920 x 1080. `image` stays untouched.
    return ScreenPicture{pixels,        &dac,       layout.blocks, -layout.fit.x,
                         -layout.fit.y, size.width, size.height};
  }
  image.resize(static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
  DrawPictureImage(pixels, dac, image.data(), ScreenWidth);
  const uint32_t* screen = image.data();
  PictureRect fit = layout.fit;
  int width = size.width;
  // The closure keeps a bare pointer into `image`, so resizing or redrawing that vector before the
  // last row is read would spoil the picture.
  return RgbPicture{
      size.width, size.height, [screen, fit, width](int y, uint8_t* rgb) {
        // Black comes first, so rows above or below the picture and the bars beside it need no
        // drawing of their own.
        std::memset(rgb, 0, 3 * static_cast<std::size_t>(width));
        if (y < fit.y || y >= fit.y + fit.height) return;
        // The row's part that shows the picture, scaled as row 0 of an output whose picture
        // starts `y` rows higher.
        int left = std::max(fit.x, 0);
        int right = std::min(fit.x + fit.width, width);
        std::vector<uint32_t> argb(static_cast<std::size_t>(right - left));
        PictureRect shifted{fit.x - left, fit.y - y, fit.width, fit.height};
        ScaleImageSharp(screen, shifted, {0, 0, right - left, 1}, argb.data(), right - left);
        ArgbToRgb(argb.data(), right - left, rgb + 3 * left);
      }};
}

int PictureWidth(const PngPicture& picture) {
  if (const auto* rgb = std::get_if<RgbPicture>(&picture)) return rgb->width;
  const auto& screen = std::get<ScreenPicture>(picture);
  return screen.width != 0 ? screen.width : ScreenWidth * screen.scale;
}

int PictureHeight(const PngPicture& picture) {
  if (const auto* rgb = std::get_if<RgbPicture>(&picture)) return rgb->height;
  const auto& screen = std::get<ScreenPicture>(picture);
  // The width is tested here too: a width of 0 marks the whole screen, uncropped, for both sides.
  return screen.width != 0 ? screen.height : ScreenHeight * screen.scale;
}

void RgbRowOf(const PngPicture& picture, int y, uint8_t* rgb) {
  if (const auto* sized = std::get_if<RgbPicture>(&picture)) {
    sized->row(y, rgb);
    return;
  }
  const auto& screen = std::get<ScreenPicture>(picture);
  std::array<Rgb, NumDacEntries> colours = DacToRgb(*screen.dac);
  // With a top of 180 and a scale of 3, output row 0 reads screen row 60 and row 1079 reads row
  // 419.
  const uint8_t* row =
      screen.pixels + static_cast<std::ptrdiff_t>((y + screen.top) / screen.scale) * ScreenWidth;
  int width = PictureWidth(picture);
  for (int x = 0; x < width; ++x) {
    const Rgb& colour = colours[row[(x + screen.left) / screen.scale]];
    rgb[3 * x] = colour.red;
    rgb[3 * x + 1] = colour.green;
    rgb[3 * x + 2] = colour.blue;
  }
}
