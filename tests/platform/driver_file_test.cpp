#include "platform/driver_file.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverFileTest, ParsesNameAndModes) {
  auto description =
      ParseDriverFile("SVGA256\r\n# modes\n\nmode 0 320x200 256\nmode 2 640x480 256\n");
  ASSERT_TRUE(description.has_value());
  EXPECT_EQ(description->name, "SVGA256");
  ASSERT_EQ(description->modes.size(), 2u);
  EXPECT_EQ(description->modes[1].number, 2);
  EXPECT_EQ(description->modes[1].width, 640);
  EXPECT_EQ(description->modes[1].height, 480);
  EXPECT_EQ(description->modes[1].colours, 256);
}

TEST(DriverFileTest, RejectsWhatIsNotACompleteDriverFile) {
  const char* bad[] = {
      "",
      "\n",
      "SVGA256\n",                        // no mode
      "SVGA256\nmode 2 640x480 256",      // cut short: no final line end
      "SVGA256\nmode 2 640x48",           // cut short inside a line
      "SVGA256\nmode 2 640x480\n",        // no colour count
      "SVGA256\nmode 2 640x480 256 x\n",  // trailing words
      "SVGA256\nmode -1 640x480 256\n",
      "SVGA256\nmode 2 0x480 256\n",
      "SVGA256\nmode 99999 640x480 256\n",  // does not fit a mode number
      "SVGA 256\nmode 2 640x480 256\n",
      "TOOLONGNAME\nmode 2 640x480 256\n",
      "SVGA256\nmodes 2 640x480 256\n",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseDriverFile(text).has_value()) << text;
  std::string with_nul("SVGA256\nmode 2 640x480 256\n\0\n", 29);
  EXPECT_FALSE(ParseDriverFile(with_nul).has_value());
  std::string huge = "SVGA256\nmode 2 640x480 256\n" + std::string(MaxDriverFileBytes, '\n');
  EXPECT_FALSE(ParseDriverFile(huge).has_value());
}

TEST(DriverFileTest, ReadsTheRepositoryDriverFile) {
  auto description = ReadDriverFile("SVGA256.BGI");
  ASSERT_TRUE(description.has_value()) << "run the tests from the repository root";
  EXPECT_EQ(description->name, "SVGA256");
  EXPECT_FALSE(ReadDriverFile("no-such-file.BGI").has_value());
  EXPECT_FALSE(ReadDriverFile(".").has_value());
}

}  // namespace
