/*
 * Checks how a 640 by 480 screen becomes a picture of a requested size: the size's text form, the
 * sizes that are refused, where the screen lands, and the resulting pixels. The first tests are
 * tables over pure functions. The fixture builds an artificial screen and DAC, passes them to
 * SizedPicture and reads rows back as RGB, whichever of the two picture kinds came out. The last
 * test takes its rectangle from LayoutOfSize, so when the layout test fails too, look at that one
 * first.
 */
#include "tools/landscape_render/sized_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "platform/rgb.h"

namespace {

TEST(SizedPictureTest, SizesAreTwoWholeNumbersJoinedByAnX) {
  EXPECT_EQ(ParseSize("1920x1080"), (OutputSize{1920, 1080, PictureFit::Cover}));
  EXPECT_EQ(ParseSize("1x16384"), (OutputSize{1, 16384, PictureFit::Cover}));
  // Near misses of the accepted form: a missing or zero number, a leading zero, a capital X, a
  // sign, a space, an exponent or a third number. 16385 is one past the largest side accepted
  // above.
  for (const char* bad : {"1920", "x1080", "1920x", "0x480", "01920x1080", "1920X1080", "16385x10",
                          "-1x5", "1920x1080x3", " 1920x1080", "1e3x5", "1920x+1080", ""}) {
    EXPECT_EQ(ParseSize(bad), std::nullopt) << bad;
  }
  // The text leaves the fit out, which is why failure messages below add FitName.
  EXPECT_EQ(SizeText({1366, 768, PictureFit::Contain}), "1366x768");
}

TEST(SizedPictureTest, APictureIsNeverShrunk) {
  // Cover needs only one side to reach the screen's own: 640x200 passes on its width and 300x480
  // on its height, while 639x479 misses both. Contain needs both sides, so 1024x479 fails by one
  // row. The last two rows show a bound on the picture as a whole, since 8192x8193 is refused
  // although each side is below 16384.
  struct Case {
    OutputSize size;
    bool good;
  } cases[] = {
      {{640, 480, PictureFit::Cover}, true},     {{640, 200, PictureFit::Cover}, true},
      {{300, 480, PictureFit::Cover}, true},     {{639, 479, PictureFit::Cover}, false},
      {{640, 480, PictureFit::Contain}, true},   {{1024, 479, PictureFit::Contain}, false},
      {{639, 1000, PictureFit::Contain}, false}, {{8192, 8192, PictureFit::Cover}, true},
      {{8192, 8193, PictureFit::Cover}, false},
  };
  for (const Case& c : cases) {
    // An empty problem text means that the size can be used.
    EXPECT_EQ(SizeProblem(c.size).empty(), c.good) << SizeText(c.size) << FitName(c.size.fit);
  }
}

// Where the screen goes: cover reaches past the size evenly on two sides, contain leaves
// even bars; blocks where the scale is whole and nothing is left for bars.
TEST(SizedPictureTest, LayoutCoversOrContainsAtFourToThree) {
  // For 1920x1080 cover, the width asks for scale 3 and the height for 2.25. The larger wins,
  // giving 1920x1440, and the 360 extra rows are split into 180 above and 180 below, hence y =
  // -180. Contain takes 2.25 instead: 1440x1080 with bars of 240 at the sides. Sides that do not
  // come out whole are rounded up, as 1366 * 480 / 640 = 1024.5 becomes 1025.
  struct Case {
    OutputSize size;
    PictureRect fit;
    // The whole-number scale, or 0 when there is none. 1280x1024 contain has scale 2 but also
    // bars, so it expects 0 as well.
    int blocks;
  } cases[] = {
      {{1920, 1080, PictureFit::Cover}, {0, -180, 1920, 1440}, 3},
      {{1920, 1200, PictureFit::Cover}, {0, -120, 1920, 1440}, 3},
      {{2560, 1440, PictureFit::Cover}, {0, -240, 2560, 1920}, 4},
      {{3840, 2160, PictureFit::Cover}, {0, -360, 3840, 2880}, 6},
      {{1080, 1920, PictureFit::Cover}, {-740, 0, 2560, 1920}, 4},
      {{640, 200, PictureFit::Cover}, {0, -140, 640, 480}, 1},
      {{1366, 768, PictureFit::Cover}, {0, -128, 1366, 1025}, 0},
      {{1280, 1024, PictureFit::Cover}, {-43, 0, 1366, 1025}, 0},
      {{1920, 1080, PictureFit::Contain}, {240, 0, 1440, 1080}, 0},
      {{1280, 1024, PictureFit::Contain}, {0, 32, 1280, 960}, 0},
      {{2560, 1920, PictureFit::Contain}, {0, 0, 2560, 1920}, 4},
  };
  for (const Case& c : cases) {
    SizedLayout layout = LayoutOfSize(c.size);
    std::string shown = SizeText(c.size) + " " + std::string(FitName(c.size.fit));
    EXPECT_EQ(layout.fit, c.fit) << shown;
    EXPECT_EQ(layout.blocks, c.blocks) << shown;
    // Cover covers, contain fits.
    bool covers = layout.fit.x <= 0 && layout.fit.y <= 0 &&
                  layout.fit.x + layout.fit.width >= c.size.width &&
                  layout.fit.y + layout.fit.height >= c.size.height;
    bool fits = layout.fit.x >= 0 && layout.fit.y >= 0 &&
                layout.fit.x + layout.fit.width <= c.size.width &&
                layout.fit.y + layout.fit.height <= c.size.height;
    EXPECT_TRUE(c.size.fit == PictureFit::Cover ? covers : fits) << shown;
  }
}

// A screen whose every pixel can be predicted, with the colours its indices should give. `image_`
// is a member so that it outlives the pictures made with it.
class SizedScreenTest : public ::testing::Test {
 protected:
  SizedScreenTest() : pixels_(static_cast<std::size_t>(ScreenWidth) * ScreenHeight) {
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        // Neighbours across and down always get different indices, so a picture shifted by one
        // pixel does not go unnoticed. The cast keeps the low eight bits: x = 40, y = 0 gives 280,
        // stored as 24.
        pixels_[static_cast<std::size_t>(y * ScreenWidth + x)] =
            static_cast<uint8_t>((x * 7) ^ (y * 13));
      }
    }
    for (int i = 0; i < NumDacEntries; ++i) {
      // Each entry is a different colour with channels from 0 to 63: the first channel holds the
      // low six bits of the index and the second the high six. Entry 5 is {5, 1, 15}.
      dac_[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i % 64),
                                           static_cast<uint8_t>(i / 4),
                                           static_cast<uint8_t>((i * 3) % 64)};
    }
    // Must follow the loop above, or the expected colours would come from an empty DAC.
    colours_ = DacToRgb(dac_);
  }
  // The colour expected at a screen pixel. The coordinates are not checked, so callers must keep
  // them on the screen.
  Rgb ScreenColour(int x, int y) const {
    return colours_[pixels_[static_cast<std::size_t>(y * ScreenWidth + x)]];
  }
  std::vector<Rgb> Row(const PngPicture& picture, int y) const {
    // RgbRowOf writes through a bare pointer, so the buffer needs its three bytes per pixel before
    // the call.
    std::vector<uint8_t> bytes(3 * static_cast<std::size_t>(PictureWidth(picture)));
    RgbRowOf(picture, y, bytes.data());
    std::vector<Rgb> row;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
      row.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return row;
  }

  std::vector<uint8_t> pixels_;
  std::array<DacColor, NumDacEntries> dac_{};
  std::array<Rgb, NumDacEntries> colours_{};
  std::vector<uint32_t> image_;
};

TEST_F(SizedScreenTest, WholeNumberCoverIsTheIndexedScreenCropped) {
  PngPicture picture = SizedPicture(pixels_.data(), dac_, {1920, 1080, PictureFit::Cover}, image_);
  // Stops the test here on the wrong kind, because std::get would throw.
  ASSERT_TRUE(std::holds_alternative<ScreenPicture>(picture));
  const auto& screen = std::get<ScreenPicture>(picture);
  EXPECT_EQ(screen.scale, 3);
  EXPECT_EQ(screen.left, 0);
  // The layout's y of -180 seen from the other side: 180 of the 1440 scaled rows are cut off above
  // the picture.
  EXPECT_EQ(screen.top, 180);
  EXPECT_EQ(screen.width, 1920);
  EXPECT_EQ(screen.height, 1080);
  // Its RGB rows, as the bare X server gets them, are the blocks' colours.
  for (int y : {0, 1, 2, 539, 1079}) {
    std::vector<Rgb> row = Row(picture, y);
    for (int x = 0; x < 1920; ++x) {
      // Undoes the crop, then the scale. Rows 0, 1 and 2 all show screen row 60, and row 1079
      // shows (1079 + 180) / 3 = 419.
      ASSERT_EQ(row[static_cast<std::size_t>(x)], ScreenColour(x / 3, (y + 180) / 3))
          << x << "," << y;
    }
  }
}

// Sharp scaling: an output pixel that lies in one screen pixel shows it; one across a border
// lies between the colours it covers, channel by channel. Bars are black.
TEST_F(SizedScreenTest, OtherSizesAreScaledSharplyBetweenBlackBars) {
  // One cropped size, one with bars at the sides and one with bars above and below: 1000x900 holds
  // a 1000x750 screen between bars of 75 rows.
  const OutputSize sizes[] = {{1366, 768, PictureFit::Cover},
                              {1920, 1080, PictureFit::Contain},
                              {1000, 900, PictureFit::Contain}};
  for (const OutputSize& size : sizes) {
    std::string shown = SizeText(size) + " " + std::string(FitName(size.fit));
    PngPicture picture = SizedPicture(pixels_.data(), dac_, size, image_);
    ASSERT_TRUE(std::holds_alternative<RgbPicture>(picture)) << shown;
    EXPECT_EQ(PictureWidth(picture), size.width);
    EXPECT_EQ(PictureHeight(picture), size.height);
    PictureRect fit = LayoutOfSize(size).fit;
    int inside = 0;
    int wrong = 0;
    for (int y = 0; y < size.height; y += 7) {
      std::vector<Rgb> row = Row(picture, y);
      for (int x = 0; x < size.width; ++x) {
        const Rgb& shown_colour = row[static_cast<std::size_t>(x)];
        if (x < fit.x || x >= fit.x + fit.width || y < fit.y || y >= fit.y + fit.height) {
          // Mismatches are counted and checked once per size, so a broken scaler does not print a
          // failure for each pixel.
          wrong += !(shown_colour == Rgb{0, 0, 0});
          continue;
        }
        // The screen pixels the output pixel covers, in 1 / fit-length units.
        long long left = static_cast<long long>(x - fit.x) * ScreenWidth;
        long long top = static_cast<long long>(y - fit.y) * ScreenHeight;
        int first_column = static_cast<int>(left / fit.width);
        // The - 1 keeps a pixel that ends exactly on a border out of the next column. At a width
        // of 1440, pixel 1 spans 640 to 1279 and stays in column 0, while pixel 2 spans 1280 to
        // 1919 and touches columns 0 and 1.
        int last_column = static_cast<int>((left + ScreenWidth - 1) / fit.width);
        int first_row = static_cast<int>(top / fit.height);
        int last_row = static_cast<int>((top + ScreenHeight - 1) / fit.height);
        last_column = std::min(last_column, ScreenWidth - 1);
        last_row = std::min(last_row, ScreenHeight - 1);
        if (first_column == last_column && first_row == last_row) {
          ++inside;
          wrong += !(shown_colour == ScreenColour(first_column, first_row));
          continue;
        }
        // Takes the lowest and highest value of one channel over the covered screen pixels. Any
        // blend of them must lie in that range, so the test does not depend on the exact weights
        // or rounding.
        auto between = [&](uint8_t Rgb::*channel) {
          uint8_t low = 255;
          uint8_t high = 0;
          for (int row_index = first_row; row_index <= last_row; ++row_index) {
            for (int column = first_column; column <= last_column; ++column) {
              uint8_t value = ScreenColour(column, row_index).*channel;
              low = std::min(low, value);
              high = std::max(high, value);
            }
          }
          uint8_t value = shown_colour.*channel;
          return value >= low && value <= high;
        };
        wrong += !(between(&Rgb::red) && between(&Rgb::green) && between(&Rgb::blue));
      }
    }
    EXPECT_EQ(wrong, 0) << shown;
    // Only every seventh row is read, hence the 7. At least a tenth of those pixels must lie
    // within one screen pixel, or a blurred picture could pass on the range check alone. For
    // 1366x768 that means more than 14986.
    EXPECT_GT(inside, size.width * size.height / 7 / 10) << shown;
  }
}

}  // namespace
