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
    if (end == std::string::npos) break;
    std::string body = stream.substr(at + 3, end - at - 3);
    std::size_t semicolon = body.find(';');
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
    for (std::size_t i = 0; i < size; ++i) png[i] = static_cast<uint8_t>(i * 7);
    std::vector<KittyCommand> commands =
        SplitCommands(EncodeKittyData("f=100", png, {3, 640, 400}));
    ASSERT_FALSE(commands.empty());
    std::size_t pieces = (size * 4 / 3 + 4095) / 4096;
    ASSERT_EQ(commands.size(), std::max<std::size_t>(pieces, 1));
    std::string joined;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      bool last = i + 1 == commands.size();
      EXPECT_LE(commands[i].payload.size(), 4096U);
      if (!last) {
        EXPECT_EQ(commands[i].payload.size() % 4, 0U);
      }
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
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

ShownImage DecodePng(const std::vector<uint8_t>& data, ShownImage shown) {
  std::optional<PngImage> png = ReadPngData(data);
  EXPECT_TRUE(png);
  if (!png) return shown;
  EXPECT_GE(png->width, static_cast<uint32_t>(shown.width));
  EXPECT_GE(png->height, static_cast<uint32_t>(shown.height));
  for (int y = 0; y < shown.height && y < static_cast<int>(png->height); ++y) {
    for (int x = 0; x < shown.width && x < static_cast<int>(png->width); ++x) {
      const auto& colour = png->palette.at(png->pixels[y * png->width + x]);
      shown.pixels.push_back({colour[0], colour[1], colour[2]});
    }
  }
  return shown;
}

ShownImage DecodeRgb(const std::vector<uint8_t>& data,
                     const std::map<std::string, std::string>& keys, ShownImage shown) {
  EXPECT_EQ(keys.at("o"), "z");
  EXPECT_EQ(keys.at("s"), std::to_string(shown.width));
  EXPECT_EQ(keys.at("v"), std::to_string(shown.height));
  std::vector<uint8_t> rgb(static_cast<std::size_t>(shown.width) * shown.height * 3);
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
        pixels[y * ScreenWidth + x] = static_cast<uint8_t>(x / 3 + y * 7 + (x * y) % 5);
      }
    }
    for (int index = 0; index < NumDacEntries; ++index) {
      dac[index] = DacColor{static_cast<uint8_t>(index & 63), static_cast<uint8_t>(index >> 6),
                            static_cast<uint8_t>((index * 7) & 63)};
    }
  }
};

// Every shown pixel is the DAC colour of the screen pixel that the scale puts there.
void ExpectScreenScaled(const ShownImage& shown, const PatternedScreen& screen, SixelArea area) {
  ASSERT_EQ(shown.width, area.width);
  ASSERT_EQ(shown.height, area.height);
  ASSERT_EQ(shown.pixels.size(), static_cast<std::size_t>(area.width) * area.height);
  std::array<Rgb, NumDacEntries> colours = DacToRgb(screen.dac);
  int wrong = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      uint8_t index = screen.pixels[(y / area.scale) * ScreenWidth + x / area.scale];
      if (!(shown.pixels[y * area.width + x] == colours[index])) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(KittyImageTest, ShowsTheScreenAtTheScaleThatFitsTheTerminal) {
  struct Case {
    TerminalSize terminal;
    SixelArea area;
  };
  // Cells of 8 x 16 pixels; two rows stay free below the image.
  const Case cases[] = {
      {{80, 25}, {1, 640, 368}},     // 1x cut to the terminal
      {{100, 40}, {1, 640, 480}},    // 1x
      {{170, 60}, {1, 640, 480}},    // wide enough for 2x, not tall enough
      {{200, 70}, {2, 1280, 960}},   // 2x
      {{250, 95}, {3, 1920, 1440}},  // 3x
  };
  PatternedScreen screen;
  for (const auto& [terminal, expected_area] : cases) {
    SCOPED_TRACE(std::to_string(terminal.columns) + "x" + std::to_string(terminal.rows));
    SixelArea area = ImageArea(terminal, {8, 16}, std::nullopt);
    ASSERT_EQ(area, expected_area);
    std::string png = EncodeKittyPng(screen.pixels.data(), screen.dac, area, 5);
    std::string rgb = EncodeKittyRgb(screen.pixels.data(), screen.dac, area, 5);
    ShownImage from_png = DecodeImage(png);
    EXPECT_EQ(from_png.format, "100");
    ExpectScreenScaled(from_png, screen, area);
    ShownImage from_rgb = DecodeImage(rgb);
    EXPECT_EQ(from_rgb.format, "24");
    ExpectScreenScaled(from_rgb, screen, area);
    EXPECT_EQ(KeysOf(SplitCommands(rgb)[0].keys)["i"], "5");

    std::string sent = EncodeKittyPicture(screen.pixels.data(), screen.dac, area, 5);
    const std::string& shorter = rgb.size() < png.size() ? rgb : png;
    EXPECT_EQ(sent, area.scale == 1 ? shorter : png);
  }
}

// The PNG writer takes scales up to MaxPictureScale; beyond it the RGB pixels show the
// picture, so a kitty terminal never gets an empty image.
TEST(KittyImageTest, BeyondThePngWritersLargestScaleTheRgbPixelsShowThePicture) {
  PatternedScreen screen;
  for (int scale : {MaxPictureScale + 1, 12}) {
    SCOPED_TRACE(scale);
    SixelArea area{scale, 900, 600};
    ASSERT_TRUE(EncodeKittyPng(screen.pixels.data(), screen.dac, area, 5).empty());
    ShownImage shown = DecodeImage(EncodeKittyPicture(screen.pixels.data(), screen.dac, area, 5));
    EXPECT_EQ(shown.format, "24");
    ExpectScreenScaled(shown, screen, area);
  }
}

}  // namespace
