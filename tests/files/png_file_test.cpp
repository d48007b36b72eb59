/*
 * Writes pictures as PNG files or PNG data, reads them back with the test tools' reader and
 * compares size, colour type, pixels, palette and texts with what went in. The fixture owns one
 * screen picture, its palette, its texts and a scratch folder, and the tests of indexed pictures
 * vary scale, part or file name around it. Other tests give RGB rows through a callback, which the
 * writer calls for the pixels. The failure tests look at the folder afterwards as well as at the
 * message, because a refused write must leave nothing behind.
 */
#include "files/png_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/tool_support.h"
#include "tests/widened.h"

namespace {

// A picture in which every index and every 6-bit component value occurs, and no row or
// column repeats its neighbour, so a swapped row, column or component shows.
class PngFileTest : public ::testing::Test {
 protected:
  // Because 7 is odd, 256 neighbouring pixels of a row run through all 256 indices. The x / 256
  // term keeps the row from repeating after that: pixel (0, 0) is 0, while pixel (256, 0) is 1792
  // + 0 + 1, which is 1 in a byte.
  PngFileTest() {
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        pixels_.push_back(static_cast<uint8_t>(x * 7 + y * 13 + x / 256));
      }
    }
    // Each component takes all 64 values by a different rule, so swapped components show. Entry
    // 63, for example, is red 63, green 318 % 64 = 62 and blue 63 - 15 = 48.
    for (int i = 0; i < NumDacEntries; ++i) {
      dac_[static_cast<std::size_t>(i)] =
          DacColor{static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5 + 3) % 64),
                   static_cast<uint8_t>(63 - i / 4)};
    }
  }
  // The result points into the fixture's own pixels and palette and copies neither, so it is valid
  // while the fixture lives and pixels_ is not resized. Scale and part keep their defaults, which
  // give the whole 640 x 480 screen.
  ScreenPicture Picture() const { return {pixels_.data(), &dac_}; }

  std::vector<uint8_t> pixels_;
  std::array<DacColor, NumDacEntries> dac_{};
  PngTexts texts_{{"Seed", "1234"}, {"Keys", "x<F1>c"}};
  ScratchFolder folder_;
};

TEST_F(PngFileTest, FileHoldsEveryPixelAndPaletteEntryExactly) {
  std::string error;
  ASSERT_TRUE(WritePngFile(folder_ / "p.png", Picture(), texts_, error)) << error;
  auto image = ReadPng(folder_ / "p.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 640u);
  EXPECT_EQ(image->height, 480u);
  EXPECT_EQ(image->bit_depth, 8);
  EXPECT_EQ(image->colour_type, 3);  // indexed
  EXPECT_EQ(image->pixels, pixels_);
  ASSERT_EQ(image->palette.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(image->palette[i], Widened(dac_[i])) << i;
  // Entry 63 has red 63, the highest 6-bit value, which must widen to a full 255 and not to 63 * 4
  // = 252. The literal holds this even if Widened, used in the loop above, had the same error as
  // the writer.
  EXPECT_EQ(image->palette[63][0], 255);
  EXPECT_EQ(image->texts,
            (std::map<std::string, std::string>{{"Seed", "1234"}, {"Keys", "x<F1>c"}}));
}

std::string FileBytes(const std::string& file_name) {
  std::ifstream file(file_name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The writer keeps its buffers from picture to picture: each picture written again after
// the other one gives the same bytes as the first time, and reads back as itself.
TEST_F(PngFileTest, EachFileHoldsOnlyItsOwnPicture) {
  // One index throughout compresses to far less than the fixture's picture, so bytes left over
  // from the larger file would show in the smaller one written after it.
  std::vector<uint8_t> plain(pixels_.size(), 9);
  ScreenPicture plain_picture{plain.data(), &dac_};
  const PngTexts plain_texts = {{"Seed", "5"}};
  std::string error;
  ASSERT_TRUE(WritePngFile(folder_ / "plain.png", plain_picture, plain_texts, error)) << error;
  ASSERT_TRUE(WritePngFile(folder_ / "rich.png", Picture(), texts_, error)) << error;
  ASSERT_TRUE(WritePngFile(folder_ / "plain-again.png", plain_picture, plain_texts, error))
      << error;
  ASSERT_TRUE(WritePngFile(folder_ / "rich-again.png", Picture(), texts_, error)) << error;
  EXPECT_EQ(FileBytes(folder_ / "plain-again.png"), FileBytes(folder_ / "plain.png"));
  EXPECT_EQ(FileBytes(folder_ / "rich-again.png"), FileBytes(folder_ / "rich.png"));
  // Guards the two comparisons above: if both pictures gave the same file, a stale buffer would go
  // unnoticed.
  EXPECT_NE(FileBytes(folder_ / "plain.png"), FileBytes(folder_ / "rich.png"));
  auto image = ReadPng(folder_ / "plain-again.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, plain);
  EXPECT_EQ(image->texts, (std::map<std::string, std::string>{{"Seed", "5"}}));
}

TEST_F(PngFileTest, FileReplacesAnOldOneWithTheUsualPermissionsAndNoTemporaryLeft) {
  std::ofstream(folder_ / "p.png") << "old";
  // The mask is set so that the expected mode does not depend on who runs the test: 0666 without
  // 022 is 0644.
  mode_t previous_mask = umask(022);
  std::string error;
  bool written = WritePngFile(folder_ / "p.png", Picture(), texts_, error);
  // The mask belongs to the whole process, so it is put back before the first ASSERT, which could
  // leave the test early.
  umask(previous_mask);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"p.png"});
  EXPECT_TRUE(ReadPng(folder_ / "p.png"));
  struct stat status;
  ASSERT_EQ(stat((folder_ / "p.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// Writes to /dev/full fail for lack of space. The stream goes straight to WritePng, because
// WritePngFile refuses a device by its kind, and the message comes without the "cannot write"
// prefix. The failure must be found inside WritePng, as fclose comes after the check.
TEST_F(PngFileTest, FullDeviceIsAnError) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::string error;
  EXPECT_FALSE(WritePng(full, Picture(), texts_, error));
  std::fclose(full);
  EXPECT_EQ(error, "No space left on device");
}

TEST_F(PngFileTest, UnwritableNamesFailAndLeaveNothingBehind) {
  std::filesystem::create_directory(folder_.Path() / "folder");
  std::ofstream(folder_ / "file") << "x";
  // In the expected messages / binds tighter than +, so the closing quote and the reason are
  // joined to the folder as if part of the name, and the opening quote is put in front last. The
  // name with an escape byte must be shown as $'...' with \033, so that the message sends no raw
  // control byte to a terminal.
  struct Case {
    std::string name;
    std::string error;
  } cases[] = {
      {folder_ / "missing/p.png", "'" + folder_ / "missing/p.png': No such file or directory"},
      {folder_ / "file/p.png", "'" + folder_ / "file/p.png': Not a directory"},
      {folder_ / "folder", "'" + folder_ / "folder': not a regular file"},
      {"/dev/full", "'/dev/full': not a regular file"},
      {folder_ / "missing/\x1B[2J.png",
       "$'" + folder_ / "missing/\\033[2J.png': No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WritePngFile(c.name, Picture(), texts_, error)) << c.name;
    EXPECT_EQ(error, "cannot write " + c.error);
  }
  EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"file", "folder"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() / "folder"));
  // A user with enough rights could replace the device by renaming a new file over it, so the test
  // makes sure it is still a device.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A new picture takes the first free name and never writes over what holds one: a file, a
// folder, a link (followed or not, to a file or to nothing).
TEST_F(PngFileTest, NewFileTakesTheFirstFreeNameAndReplacesNothing) {
  namespace fs = std::filesystem;
  // The target of the planted links. It lies in the same folder as the names, so a file created by
  // writing through a link to nothing would appear in Entries and fail the comparison.
  const std::string outside = folder_ / "outside";
  auto plain_file = [&](const std::string& name) { std::ofstream(name) << "old"; };
  struct Case {
    const char* what;
    std::function<void(const std::vector<std::string>& names)> plant;
    int chosen;  // index into the three names, or -1 for none
  } cases[] = {
      {"no name taken", [](const std::vector<std::string>&) {}, 0},
      {"a file", [&](const std::vector<std::string>& names) { plain_file(names[0]); }, 1},
      {"a folder", [](const std::vector<std::string>& names) { fs::create_directory(names[0]); },
       1},
      {"a link to nothing",
       [&](const std::vector<std::string>& names) { fs::create_symlink(outside, names[0]); }, 1},
      {"a link to a file",
       [&](const std::vector<std::string>& names) {
         plain_file(outside);
         fs::create_symlink(outside, names[0]);
       },
       1},
      {"two names",
       [&](const std::vector<std::string>& names) {
         plain_file(names[0]);
         fs::create_symlink(outside, names[1]);
       },
       2},
      {"every name",
       [&](const std::vector<std::string>& names) {
         for (const std::string& name : names) plain_file(name);
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so names taken by the case before do not count.
    fs::remove_all(folder_.Path());
    fs::create_directory(folder_.Path());
    std::vector<std::string> names = {folder_ / "s.png", folder_ / "s-2.png", folder_ / "s-3.png"};
    c.plant(names);
    std::vector<std::string> planted = folder_.Entries();
    std::string chosen, error;
    bool written = WriteNewPngFile(names, Picture(), texts_, chosen, error);
    EXPECT_EQ(written, c.chosen >= 0) << error;
    // The folder must end up with what was planted plus, on success, the chosen file; a leftover
    // temporary would make the lists differ.
    std::vector<std::string> expected = planted;
    if (c.chosen >= 0) {
      EXPECT_EQ(chosen, names[static_cast<std::size_t>(c.chosen)]);
      EXPECT_TRUE(ReadPng(chosen));
      expected.push_back(fs::path(chosen).filename().string());
      // The new name was added at the end but may belong earlier: "s-2.png" sorts before "s.png",
      // since '-' comes before '.'.
      std::sort(expected.begin(), expected.end());
    } else {
      EXPECT_EQ(error, "cannot write '" + names[0] + "': no free name: all 3 names exist");
    }
    EXPECT_EQ(folder_.Entries(), expected);
    if (fs::exists(outside)) {
      std::ifstream kept(outside);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    }
  }
}

// RGB images of any size, each row from its maker in order: every pixel exact, rows that
// repeat the one above (as scaling makes them) as well as rows that do not; sizes PNG does
// not take, or that the writer refuses, make nothing.
TEST(RgbPngTest, EveryPixelOfEverySizeExactly) {
  const struct {
    int width;
    int height;
  } sizes[] = {{1, 1}, {3, 2}, {1000, 750}, {4096, 4}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    // The 85 per channel sets red, green and blue apart. Pixel (1, 2) has red 3 + 7 + 0 + 1 = 11,
    // and so has pixel (1, 3), because y / 2 is 1 for both rows.
    auto pixel = [](int x, int y, int channel) {
      // Rows in pairs, so half of them repeat the row above.
      return static_cast<uint8_t>(x * 3 + (y / 2) * 7 + channel * 85 + x * (y / 2) % 11);
    };
    int next_row = 0;
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeRgbPng(
        size.width, size.height,
        [&](int y, uint8_t* row) {
          // Checks that rows are asked for from 0 upwards, once each; the comparison after the
          // call catches rows left out at the end.
          EXPECT_EQ(y, next_row++);
          for (int x = 0; x < size.width; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
              row[3 * x + channel] = pixel(x, y, channel);
            }
          }
        },
        png));
    EXPECT_EQ(next_row, size.height);
    std::optional<PngImage> image = ReadPngData(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colour_type, 2);  // RGB
    EXPECT_EQ(image->channels, 3);
    ASSERT_EQ(image->width, static_cast<uint32_t>(size.width));
    ASSERT_EQ(image->height, static_cast<uint32_t>(size.height));
    // Mismatches are counted and tested once, since the 1000 x 750 image alone has 2,250,000
    // values and a failure for each would bury the log.
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          std::size_t at = (static_cast<std::size_t>(y) * size.width + x) * 3 + channel;
          wrong += image->pixels[at] != pixel(x, y, channel);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // A zero width, a zero height, a negative width, and 65537, one more than 65536. The row maker
  // writes nothing, as no image is to come of it.
  for (auto [width, height] :
       {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 5}, std::pair{(1 << 16) + 1, 1}}) {
    std::vector<uint8_t> png;
    EXPECT_FALSE(EncodeRgbPng(
        width, height, [](int, uint8_t*) {}, png))
        << width << " x " << height;
  }
}

}  // namespace

// Parts of the enlarged screen: each pixel is the screen's pixel whose block holds it.
TEST_F(PngFileTest, PartOfTheEnlargedScreenIsItsBlocksCropped) {
  struct Case {
    int scale, left, top, width, height;
  };
  // The first two parts are centred vertically: at 3x the screen is 1440 rows high and (1440 -
  // 1080) / 2 is 180; at 4x it is 1920 and (1920 - 1440) / 2 is 240. In the third, column 0 is
  // enlarged column 7, the second half of block 3, and column 1 already belongs to block 4.
  const Case cases[] = {
      {3, 0, 180, 1920, 1080},  // a 1920 x 1080 screen covered at 3x
      {4, 0, 240, 2560, 1440},  // 2560 x 1440 at 4x
      {2, 7, 5, 1000, 401},     // a part starting inside a block
      {1, 100, 50, 1, 1},       // one pixel
  };
  for (const Case& c : cases) {
    ScreenPicture picture = Picture();
    picture.scale = c.scale;
    picture.left = c.left;
    picture.top = c.top;
    picture.width = c.width;
    picture.height = c.height;
    std::string error;
    ASSERT_TRUE(WritePngFile(folder_ / "part.png", picture, texts_, error)) << error;
    auto image = ReadPng(folder_ / "part.png");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, static_cast<uint32_t>(c.width));
    ASSERT_EQ(image->height, static_cast<uint32_t>(c.height));
    // Even a part of one pixel stays an indexed picture with the full palette of 256 entries.
    EXPECT_EQ(image->colour_type, 3);
    EXPECT_EQ(image->palette.size(), 256u);
    int differing = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // The division by scale must round down before the row is multiplied by ScreenWidth;
        // otherwise rows inside a block would land in the middle of a screen row.
        uint8_t shown = pixels_[static_cast<std::size_t>((y + c.top) / c.scale * ScreenWidth +
                                                         (x + c.left) / c.scale)];
        differing += image->pixels[static_cast<std::size_t>(y * c.width + x)] != shown;
      }
    }
    EXPECT_EQ(differing, 0) << c.scale << " " << c.width << "x" << c.height;
  }
}

TEST_F(PngFileTest, PartOutsideTheEnlargedScreenIsRefused) {
  // The numbers are scale, left, top, width and height. The first part ends at 1 + 1280 = 1281
  // where the screen at 2x is 1280 wide, and the last has 1441 rows where 3x gives 1440.
  const ScreenPicture parts[] = {
      {pixels_.data(), &dac_, 2, 1, 0, 1280, 960},   // one column past the right edge
      {pixels_.data(), &dac_, 1, 0, -1, 640, 480},   // above the top
      {pixels_.data(), &dac_, 3, 0, 0, 1920, 1441},  // one row past the bottom
  };
  for (const ScreenPicture& part : parts) {
    std::string error;
    EXPECT_FALSE(WritePngFile(folder_ / "bad.png", part, texts_, error));
    EXPECT_EQ(error, "cannot write '" + folder_ / "bad.png" + "': invalid part of the picture");
  }
  EXPECT_TRUE(folder_.Entries().empty());
}

// An RGB picture holds the bytes its rows give, in truecolour, with its texts.
TEST_F(PngFileTest, RgbPictureHoldsItsRowsExactly) {
  // Odd sizes give rows of 111 bytes, a multiple of neither 2 nor 4, so any padding of rows would
  // shift the pixels that follow.
  const int width = 37;
  const int height = 23;
  auto byte_at = [](int x, int y, int channel) {
    return static_cast<uint8_t>(x * 11 + y * 29 + channel * 101);
  };
  // The row maker refers to this test's local values, so the picture must not be used after the
  // test returns.
  RgbPicture picture{width, height, [&](int y, uint8_t* rgb) {
                       for (int x = 0; x < width; ++x) {
                         for (int channel = 0; channel < 3; ++channel) {
                           rgb[3 * x + channel] = byte_at(x, y, channel);
                         }
                       }
                     }};
  std::string error;
  ASSERT_TRUE(WritePngFile(folder_ / "rgb.png", picture, texts_, error)) << error;
  auto image = ReadPng(folder_ / "rgb.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->colour_type, 2);  // truecolour
  EXPECT_TRUE(image->palette.empty());
  ASSERT_EQ(image->pixels.size(), std::size_t{3} * width * height);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        differing += image->pixels[static_cast<std::size_t>(3 * (y * width + x) + channel)] !=
                     byte_at(x, y, channel);
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(image->texts.at("Keys"), "x<F1>c");
  // One pixel wider than the limit and one row high, so the width alone is the reason for refusal.
  RgbPicture too_wide{MaxPictureSide + 1, 1, picture.row};
  EXPECT_FALSE(WritePngFile(folder_ / "wide.png", too_wide, texts_, error));
}
