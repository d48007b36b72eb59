#include "hosts/terminal/detail/kitty_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "hosts/terminal/detail/terminal_images.h"
#include "platform/rgb.h"
#include "tests/tools/tool_support.h"

namespace {

// Covers lengths of 0, 1 and 2 bytes over a multiple of three, hence every kind of padding. The
// last case has bytes above 127, which would go wrong if they were sign-extended, and reaches the
// digit '/'.
TEST(Base64Test, EncodesEachLengthWithItsPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(text.data()), text.size()), expected) << text;
  }
}

struct KittyCommand {
  std::string keys;
  std::string payload;
};

// Splits a stream of kitty graphics commands (ESC _ G keys ; payload ESC \); any other byte
// fails the test.
std::vector<KittyCommand> SplitCommands(const std::string& stream) {
  std::vector<KittyCommand> commands;
  std::size_t at = 0;
  while (at < stream.size()) {
    EXPECT_EQ(stream.compare(at, 3, "\x1b_G"), 0) << "at " << at;
    std::size_t end = stream.find("\x1b\\", at);
    EXPECT_NE(end, std::string::npos);
    // Without this break, end + 2 would wrap round to 1 and the loop would scan the same stream
    // again.
    if (end == std::string::npos) break;
    std::string body = stream.substr(at + 3, end - at - 3);
    std::size_t semicolon = body.find(';');
    // A command without a semicolon is all keys: substr(0, npos) takes the whole body.
    commands.push_back({body.substr(0, semicolon),
                        semicolon == std::string::npos ? "" : body.substr(semicolon + 1)});
    at = end + 2;
  }
  return commands;
}

TEST(KittyImageTest, SendsThePngInPiecesThatTheTerminalJoins) {
  // Sizes around the piece limit of 4096 base64 characters (3072 bytes).
  for (std::size_t size :
       {std::size_t{10}, std::size_t{3072}, std::size_t{3073}, std::size_t{20000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> png(size);
    // The bytes need not form a real PNG, as this test only looks at how they are cut up. The
    // factor 7 is odd, so the larger sizes run through all 256 byte values.
    for (std::size_t i = 0; i < size; ++i) png[i] = static_cast<uint8_t>(i * 7);
    std::vector<KittyCommand> commands =
        SplitCommands(EncodeKittyData("f=100", png, {3, 640, 400}));
    ASSERT_FALSE(commands.empty());
    // Base64 length without padding, rounded up to whole pieces: 3072 bytes give 4096 characters
    // and 1 piece, 3073 give 4097 and 2, 20000 give 26666 and 7.
    std::size_t pieces = (size * 4 / 3 + 4095) / 4096;
    ASSERT_EQ(commands.size(), std::max<std::size_t>(pieces, 1));
    std::string joined;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      bool last = i + 1 == commands.size();
      EXPECT_LE(commands[i].payload.size(), 4096U);
      // Whole groups of four characters in all but the last piece leave padding possible only at
      // the very end.
      if (!last) {
        EXPECT_EQ(commands[i].payload.size() % 4, 0U);
      }
      // The first command carries the picture's keys, and m=1 only if more follows; later ones
      // carry nothing but m, where m=0 marks the last.
      if (i == 0) {
        EXPECT_EQ(commands[i].keys.rfind("a=T,f=100,q=2,C=1,i=3,w=640,h=400", 0), 0U)
            << commands[i].keys;
        EXPECT_EQ(commands[i].keys.find("m=1") != std::string::npos, !last);
      } else {
        EXPECT_EQ(commands[i].keys, last ? "m=0" : "m=1");
      }
      joined += commands[i].payload;
    }
    EXPECT_EQ(joined, Base64(png.data(), png.size()));
  }
}

// The placement's offsets in the cursor's cell, which centre the image, only where there are.
TEST(KittyImageTest, PlacesTheImageInsideTheCursorsCell) {
  const std::vector<uint8_t> data(10, 1);
  const struct {
    KittyPlacement placement;
    const char* keys;
  } cases[] = {
      {{1, 1000, 750, 4, 9}, "a=T,f=100,q=2,C=1,i=1,w=1000,h=750,X=4,Y=9"},
      {{1, 1000, 750, 0, 9}, "a=T,f=100,q=2,C=1,i=1,w=1000,h=750,Y=9"},
      {{1, 1000, 750, 4, 0}, "a=T,f=100,q=2,C=1,i=1,w=1000,h=750,X=4"},
      {{1, 1000, 750}, "a=T,f=100,q=2,C=1,i=1,w=1000,h=750"},
  };
  for (const auto& c : cases) {
    std::vector<KittyCommand> commands = SplitCommands(EncodeKittyData("f=100", data, c.placement));
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].keys, c.keys);
  }
}

TEST(KittyImageTest, DeletesOnlyItsOwnImageQuietly) {
  std::vector<KittyCommand> commands = SplitCommands(DeleteKittyImage(7));
  ASSERT_EQ(commands.size(), 1U);
  EXPECT_EQ(commands[0].keys, "a=d,d=I,q=2,i=7");
}

// The keys of a command (a=T,f=100,...) by name.
std::map<std::string, std::string> KeysOf(const std::string& keys) {
  std::map<std::string, std::string> values;
  std::size_t at = 0;
  while (at < keys.size()) {
    // The last pair has no comma after it, so npos is cut to the end of the string; at then passes
    // the end and the loop stops.
    std::size_t comma = std::min(keys.find(',', at), keys.size());
    std::string pair = keys.substr(at, comma - at);
    std::size_t equals = pair.find('=');
    values[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
    at = comma + 1;
  }
  return values;
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char digit : text) {
    if (digit == '=') break;
    std::size_t value = digits.find(digit);
    EXPECT_NE(value, std::string::npos) << digit;
    // Six bits are added per digit and a byte is taken off once eight are there. For "Zg==", 25
    // and 32 give 1632 with 12 bits, and 1632 >> 4 is 102, 'f'. Older bits left in the group are
    // dropped by the cast.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(group >> bits));
    }
  }
  return bytes;
}

// What a kitty terminal shows of the image in `stream`: the placement's width x height pixels
// from the top left, row by row, decoded from the PNG file or the compressed RGB pixels.
struct ShownImage {
  std::string format;
  int png_colour_type = -1;  // 3 indexed, 2 RGB
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

ShownImage DecodePng(const std::vector<uint8_t>& data, ShownImage shown) {
  std::optional<PngImage> png = ReadPngData(data);
  EXPECT_TRUE(png);
  if (!png) return shown;
  shown.png_colour_type = png->colour_type;
  EXPECT_GE(png->width, static_cast<uint32_t>(shown.width));
  EXPECT_GE(png->height, static_cast<uint32_t>(shown.height));
  for (int y = 0; y < shown.height && y < static_cast<int>(png->height); ++y) {
    for (int x = 0; x < shown.width && x < static_cast<int>(png->width); ++x) {
      std::size_t at = (static_cast<std::size_t>(y) * png->width + x) * png->channels;
      if (png->channels == 3) {
        shown.pixels.push_back({png->pixels[at], png->pixels[at + 1], png->pixels[at + 2]});
        continue;
      }
      const auto& colour = png->palette.at(png->pixels[at]);
      shown.pixels.push_back({colour[0], colour[1], colour[2]});
    }
  }
  return shown;
}

// Raw pixels carry no size of their own, so s and v must equal the placement exactly; nothing is
// cropped here.
ShownImage DecodeRgb(const std::vector<uint8_t>& data,
                     const std::map<std::string, std::string>& keys, ShownImage shown) {
  EXPECT_EQ(keys.at("o"), "z");
  EXPECT_EQ(keys.at("s"), std::to_string(shown.width));
  EXPECT_EQ(keys.at("v"), std::to_string(shown.height));
  std::vector<uint8_t> rgb(static_cast<std::size_t>(shown.width) * shown.height * 3);
  // Holds the buffer's room going in and the bytes written coming out: too much data fails
  // uncompress, too little fails the size check.
  uLongf size = rgb.size();
  EXPECT_EQ(uncompress(rgb.data(), &size, data.data(), data.size()), Z_OK);
  EXPECT_EQ(size, rgb.size());
  for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
    shown.pixels.push_back({rgb[at], rgb[at + 1], rgb[at + 2]});
  }
  return shown;
}

ShownImage DecodeImage(const std::string& stream) {
  std::vector<KittyCommand> commands = SplitCommands(stream);
  ShownImage shown;
  if (commands.empty()) return shown;
  std::map<std::string, std::string> keys = KeysOf(commands[0].keys);
  shown.format = keys["f"];
  shown.width = std::stoi(keys["w"]);
  shown.height = std::stoi(keys["h"]);
  std::string payload;
  // Joined before decoding, since FromBase64 stops at the first '='.
  for (const KittyCommand& command : commands) payload += command.payload;
  std::vector<uint8_t> data = FromBase64(payload);
  if (shown.format == "100") return DecodePng(data, shown);
  EXPECT_EQ(shown.format, "24");
  return DecodeRgb(data, keys, shown);
}

// A screen whose every index has a colour of its own, in a pattern that changes from pixel
// to pixel, so a pixel out of place or a wrong scale shows.
struct PatternedScreen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
  std::array<DacColor, NumDacEntries> dac{};
  PatternedScreen() {
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        // The sum wraps at 256; pixel (4, 2) gets 1 + 14 + 3 = 18.
        pixels[y * ScreenWidth + x] = static_cast<uint8_t>(x / 3 + y * 7 + (x * y) % 5);
      }
    }
    for (int index = 0; index < NumDacEntries; ++index) {
      // The low six bits go into the first component and the top two into the second, which keeps
      // all 256 colours distinct within the DAC's range of 0 to 63. Index 200 becomes 8, 3, 56.
      dac[index] = DacColor{static_cast<uint8_t>(index & 63), static_cast<uint8_t>(index >> 6),
                            static_cast<uint8_t>((index * 7) & 63)};
    }
  }
};

// Every shown pixel is the scaled screen's, on every `step`-th row and column.
void ExpectScreenScaled(const ShownImage& shown, const PatternedScreen& screen, ImageArea area,
                        int step = 1) {
  ASSERT_EQ(shown.width, area.width);
  ASSERT_EQ(shown.height, area.height);
  ASSERT_EQ(shown.pixels.size(), static_cast<std::size_t>(area.width) * area.height);
  ScaledScreen scaled(screen.pixels.data(), screen.dac, area);
  std::vector<uint32_t> row(static_cast<std::size_t>(area.width));
  int wrong = 0;
  for (int y = 0; y < area.height; y += step) {
    scaled.Rows(y, 1, row.data());
    for (int x = 0; x < area.width; x += step) {
      uint32_t pixel = row[static_cast<std::size_t>(x)];
      Rgb wanted{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                 static_cast<uint8_t>(pixel)};
      if (!(shown.pixels[static_cast<std::size_t>(y) * area.width + x] == wanted)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The indexed PNG at whole multiples of the screen, the RGB PNG off them, and the RGB
// pixels, each showing the scaled screen; sent as the host sends it: the shorter of a PNG and
// the RGB pixels up to the screen's size, the PNG above it.
TEST(KittyImageTest, ShowsTheScreenAsTheTerminalsSpaceScalesIt) {
  struct Case {
    TerminalSize terminal;
    ImageArea area;
  };
  // Cells of 8 x 16 pixels; two rows stay free below the image.
  const Case cases[] = {
      {{80, 25}, {490, 367, 3, 0}},     // shrunk
      {{80, 32}, {640, 480}},           // 1x
      {{200, 62}, {1280, 960}},         // 2x
      {{200, 60}, {1237, 927, 5, 0}},   // sharp
      {{250, 95}, {1984, 1488, 0, 0}},  // sharp
  };
  PatternedScreen screen;
  for (const auto& [terminal, expected_area] : cases) {
    SCOPED_TRACE(std::to_string(terminal.columns) + "x" + std::to_string(terminal.rows));
    ImageArea area = PlaceImage(terminal, {8, 16}, std::nullopt).area;
    ASSERT_EQ(area, expected_area);
    bool whole = WholeScale(area) > 0;
    std::string png = whole ? EncodeKittyPng(screen.pixels.data(), screen.dac, area, 5)
                            : EncodeKittyRgbPng(screen.pixels.data(), screen.dac, area, 5);
    std::string rgb = EncodeKittyRgb(screen.pixels.data(), screen.dac, area, 5);
    ShownImage from_png = DecodeImage(png);
    EXPECT_EQ(from_png.format, "100");
    EXPECT_EQ(from_png.png_colour_type, whole ? 3 : 2);
    ExpectScreenScaled(from_png, screen, area);
    ShownImage from_rgb = DecodeImage(rgb);
    EXPECT_EQ(from_rgb.format, "24");
    ExpectScreenScaled(from_rgb, screen, area);
    EXPECT_EQ(KeysOf(SplitCommands(rgb)[0].keys)["i"], "5");
    if (!whole) {
      EXPECT_TRUE(EncodeKittyPng(screen.pixels.data(), screen.dac, area, 5).empty());
    }

    std::string sent = EncodeKittyPicture(screen.pixels.data(), screen.dac, area, 5);
    const std::string& shorter = rgb.size() < png.size() ? rgb : png;
    EXPECT_EQ(sent, area.width <= ScreenWidth ? shorter : png);
  }
}

// The PNG writer takes scales up to MaxPictureScale; beyond it the RGB pixels show the
// picture, so a kitty terminal never gets an empty image.
TEST(KittyImageTest, BeyondThePngWritersLargestScaleTheRgbPixelsShowThePicture) {
  PatternedScreen screen;
  int scale = MaxPictureScale + 1;
  ImageArea area{ScreenWidth * scale, ScreenHeight * scale};
  ASSERT_TRUE(EncodeKittyPng(screen.pixels.data(), screen.dac, area, 5).empty());
  ShownImage shown = DecodeImage(EncodeKittyPicture(screen.pixels.data(), screen.dac, area, 5));
  EXPECT_EQ(shown.format, "24");
  ExpectScreenScaled(shown, screen, area, 7);
}

}  // namespace
