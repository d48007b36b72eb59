#include "hosts/kitty_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    std::vector<KittyCommand> commands = SplitCommands(EncodeKittyPng(png, {3, 640, 400}));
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

}  // namespace
