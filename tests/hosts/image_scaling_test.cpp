#include "hosts/common/image_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/hosts/pitched_image.h"
#include "tests/widened.h"

namespace {

TEST(ImageScalingTest, PicturePixelsAreTheirDacColours) {
  std::array<DacColor, NumDacEntries> dac{};
  for (int i = 0; i < NumDacEntries; ++i) {
    dac[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i % 64),
                                        static_cast<uint8_t>((i / 4) % 64),
                                        static_cast<uint8_t>(63 - i % 64)};
  }
  std::vector<uint8_t> indices(ScreenWidth * ScreenHeight);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<uint8_t>(i * 7 + i / 640);
  Image image;
  DrawPictureImage(indices.data(), dac, image.pixels.data(), Pitch);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const DacColor& colour = dac[indices[static_cast<std::size_t>(y * ScreenWidth + x)]];
      const auto [red, green, blue] = Widened(colour);
      const uint32_t expected = Opaque | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
      ASSERT_EQ(image.At(x, y), expected) << x << "," << y;
    }
    for (int x = ScreenWidth; x < Pitch; ++x) ASSERT_EQ(image.At(x, y), Untouched);
  }
}

// An image whose every pixel differs from its neighbours, so a pixel taken from the wrong
// place shows.
std::vector<uint32_t> NumberedImage(uint32_t salt) {
  std::vector<uint32_t> image(static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = Opaque | (static_cast<uint32_t>(i) ^ salt);
  return image;
}

struct Output {
  int width;
  int height;
  std::vector<uint32_t> pixels =
      std::vector<uint32_t>(static_cast<std::size_t>(width) * height, Untouched);
  uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The output sizes the window meets: the screen's own, twice it (the usual window), a
// full screen with bars, and sizes between once and twice it that scale by fractions.
constexpr struct {
  int width;
  int height;
} OutputSizes[] = {{640, 480}, {1280, 960}, {1920, 1080}, {1000, 750}, {643, 517}, {1279, 959}};

TEST(ImageScalingTest, EveryOutputPixelShowsItsImagePixelAndTheBarsAreLeftAlone) {
  std::vector<uint32_t> image = NumberedImage(0);
  for (const auto& size : OutputSizes) {
    Output output{size.width, size.height};
    PictureRect fit = FitPicture(size.width, size.height);
    ScaleImage(image.data(), fit, fit, output.pixels.data(), output.width);
    for (int y = 0; y < output.height; ++y) {
      for (int x = 0; x < output.width; ++x) {
        bool inside = x >= fit.x && x < fit.x + fit.width && y >= fit.y && y < fit.y + fit.height;
        uint32_t expected = inside ? image[static_cast<std::size_t>(
                                         (y - fit.y) * ScreenHeight / fit.height * ScreenWidth +
                                         (x - fit.x) * ScreenWidth / fit.width)]
                                   : Untouched;
        ASSERT_EQ(output.At(x, y), expected)
            << size.width << "x" << size.height << " " << x << "," << y;
      }
    }
  }
}

// Scaling only the part that changed must give what scaling the whole new image gives: a
// box rounded too small leaves old pixels at its edges, one rounded too large is wasted.
TEST(ImageScalingTest, ScalingTheChangedBoxEqualsScalingTheWholeImage) {
  const ImageBox changes[] = {
      {0, 0, ScreenWidth, ScreenHeight},  // a whole new picture
      {8, 456, 16, 480},                  // the cursor's cell on the last row
      {632, 0, 640, 1},                   // the last pixel column of the first row
      {317, 201, 318, 202},               // one pixel
      {0, 239, ScreenWidth, 241},         // two rows
  };
  std::vector<uint32_t> before = NumberedImage(0);
  for (const ImageBox& change : changes) {
    std::vector<uint32_t> after = before;
    for (int y = change.top; y < change.bottom; ++y) {
      for (int x = change.left; x < change.right; ++x) after[y * ScreenWidth + x] ^= 0xFFFFFF;
    }
    ASSERT_EQ(ChangedBox(after.data(), before.data()), change);
    for (const auto& size : OutputSizes) {
      PictureRect fit = FitPicture(size.width, size.height);
      Output updated{size.width, size.height};
      ScaleImage(before.data(), fit, fit, updated.pixels.data(), updated.width);
      PictureRect part = ScaledBox(fit, change);
      ScaleImage(after.data(), fit, part, updated.pixels.data(), updated.width);
      Output whole{size.width, size.height};
      ScaleImage(after.data(), fit, fit, whole.pixels.data(), whole.width);
      ASSERT_EQ(updated.pixels, whole.pixels) << size.width << "x" << size.height;
      // No wider than the output pixels of the box and the one column and row each side
      // that rounding may share.
      EXPECT_LE(part.width, (change.right - change.left) * fit.width / ScreenWidth + 2);
      EXPECT_LE(part.height, (change.bottom - change.top) * fit.height / ScreenHeight + 2);
    }
  }
}

TEST(ImageScalingTest, SameImagesHaveNoChangedBox) {
  std::vector<uint32_t> image = NumberedImage(0);
  ImageBox box = ChangedBox(image.data(), image.data());
  EXPECT_TRUE(box.Empty());
  PictureRect fit = FitPicture(1280, 960);
  PictureRect part = ScaledBox(fit, box);
  EXPECT_EQ(part.width * part.height, 0);
}

// Sharp scaling's sizes: by a quarter, by two and a half (1920 x 1200 full screen), and
// sizes whose scale is no simple fraction.
constexpr struct {
  int width;
  int height;
} SharpSizes[] = {{800, 600}, {1600, 1200}, {1000, 750}, {1283, 962}};

// How much of output position `output` (of an axis `length` long showing `size` image
// pixels) image pixel `pixel` covers, as a share of the output pixel.
double Covered(int output, int pixel, int size, int length) {
  double begin = static_cast<double>(output) * size / length;
  double end = static_cast<double>(output + 1) * size / length;
  double overlap = std::min(end, pixel + 1.0) - std::max(begin, static_cast<double>(pixel));
  return std::max(overlap, 0.0) * length / size;
}

TEST(ImageScalingTest, SharpPixelsAreTheImagePixelsTheyCoverInProportion) {
  std::vector<uint32_t> image = NumberedImage(0x5A3C1E);
  for (const auto& size : SharpSizes) {
    Output output{size.width, size.height};
    PictureRect fit{0, 0, size.width, size.height};
    ScaleImageSharp(image.data(), fit, fit, output.pixels.data(), output.width);
    int blended = 0;
    for (int y = 0; y < output.height; ++y) {
      int row = y * ScreenHeight / size.height;
      for (int x = 0; x < output.width; ++x) {
        int column = x * ScreenWidth / size.width;
        double channels[3] = {0, 0, 0};
        bool inside_one = Covered(x, column, ScreenWidth, size.width) > 0.999 &&
                          Covered(y, row, ScreenHeight, size.height) > 0.999;
        for (int j = row; j <= std::min(row + 1, ScreenHeight - 1); ++j) {
          for (int i = column; i <= std::min(column + 1, ScreenWidth - 1); ++i) {
            double share =
                Covered(x, i, ScreenWidth, size.width) * Covered(y, j, ScreenHeight, size.height);
            uint32_t pixel = image[static_cast<std::size_t>(j * ScreenWidth + i)];
            for (int c = 0; c < 3; ++c) channels[c] += share * ((pixel >> (8 * c)) & 0xFF);
          }
        }
        uint32_t got = output.At(x, y);
        if (inside_one) {
          ASSERT_EQ(got, image[static_cast<std::size_t>(row * ScreenWidth + column)])
              << size.width << "x" << size.height << " " << x << "," << y;
          continue;
        }
        ++blended;
        for (int c = 0; c < 3; ++c) {
          ASSERT_NEAR((got >> (8 * c)) & 0xFF, channels[c], 2.0)
              << size.width << "x" << size.height << " " << x << "," << y << " channel " << c;
        }
      }
    }
    // One output column or row in a few lies on a border between image pixels.
    EXPECT_GT(blended, size.width * size.height / 10) << size.width << "x" << size.height;
  }
}

TEST(ImageScalingTest, SharpScalingByWholeNumbersIsNearestNeighbour) {
  std::vector<uint32_t> image = NumberedImage(7);
  for (int scale : {1, 2, 3}) {
    PictureRect fit{0, 0, ScreenWidth * scale, ScreenHeight * scale};
    Output sharp{fit.width, fit.height};
    Output nearest{fit.width, fit.height};
    ScaleImageSharp(image.data(), fit, fit, sharp.pixels.data(), sharp.width);
    ScaleImage(image.data(), fit, fit, nearest.pixels.data(), nearest.width);
    EXPECT_EQ(sharp.pixels, nearest.pixels) << scale;
  }
}

TEST(ImageScalingTest, SharpScalingOfTheChangedPartEqualsScalingTheWholeImage) {
  const ImageBox changes[] = {
      {0, 0, 1, 1}, {639, 479, 640, 480}, {317, 201, 318, 202}, {0, 239, ScreenWidth, 241}};
  std::vector<uint32_t> before = NumberedImage(0);
  for (const ImageBox& change : changes) {
    std::vector<uint32_t> after = before;
    for (int y = change.top; y < change.bottom; ++y) {
      for (int x = change.left; x < change.right; ++x) after[y * ScreenWidth + x] ^= 0xFFFFFF;
    }
    for (const auto& size : SharpSizes) {
      OutputScaling scaling{{0, 0, size.width, size.height}, true};
      Output updated{size.width, size.height};
      ScaleImage(before.data(), scaling, scaling.fit, updated.pixels.data(), updated.width);
      ScaleImage(after.data(), scaling, ScaledPart(scaling, change), updated.pixels.data(),
                 updated.width);
      Output whole{size.width, size.height};
      ScaleImage(after.data(), scaling, scaling.fit, whole.pixels.data(), whole.width);
      ASSERT_EQ(updated.pixels, whole.pixels)
          << size.width << "x" << size.height << " change at " << change.left << "," << change.top;
    }
  }
}

// Sharp where the picture is filled by choice and not by whole numbers; a window's own
// filling stays nearest-neighbour.
TEST(ImageScalingTest, OnlyFilledOutputsOfFractionalScaleAreSharp) {
  using enum PictureScaling;
  struct SharpCase {
    PictureScaling scaling;
    bool filled_by_default;
    int width;
    int height;
    bool sharp;
  } cases[] = {
      {Default, true, 1920, 1200, true},  {Default, false, 1000, 750, false},
      {Fit, false, 1000, 750, true},      {Fit, true, 1280, 960, false},
      {Integer, true, 1920, 1200, false}, {Default, true, 640, 480, false},
      {Default, true, 320, 240, false},   {Fit, false, 1920, 1440, false},
  };
  for (const SharpCase& c : cases) {
    EXPECT_EQ(ScalingOfOutput(c.scaling, c.filled_by_default, c.width, c.height).sharp, c.sharp)
        << static_cast<int>(c.scaling) << " " << c.filled_by_default << " " << c.width << "x"
        << c.height;
  }
}

}  // namespace
