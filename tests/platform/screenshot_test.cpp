/*
 * Checks how a screenshot gets its folder, file name and embedded texts, and then saves one to
 * disk. The first three tests work on values in memory; the last one uses a temporary folder and a
 * path that cannot be written.
 */
#include "platform/hosts/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

TEST(ScreenshotTest, PicturesFolderComesFromUserDirs) {
  struct Case {
    std::string contents;
    // Empty when the contents give no usable folder: the entry is absent, commented out, relative
    // or the home folder itself.
    std::optional<std::string> folder;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/ann/Bilder"},
      {"XDG_PICTURES_DIR=\"/media/photos/\"\n", "/media/photos"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", "/home/ann/My \"Shots\""},
      {"  XDG_PICTURES_DIR=\"$HOME/Indented\"\n", "/home/ann/Indented"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", std::nullopt},  // the home folder: none of its own
      {"XDG_PICTURES_DIR=\"relative\"\n", std::nullopt},
      {"#XDG_PICTURES_DIR=\"$HOME/Commented\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PicturesFolderFromUserDirs(c.contents, "/home/ann"), c.folder) << c.contents;
  }
}

TEST(ScreenshotTest, NamesCarryTheDateAndTimeAndANumberWhenTaken) {
  // tm_year counts from 1900 and tm_mon from 0, so month 0 has to come out as 01.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 7;
  local.tm_sec = 3;
  EXPECT_EQ(ScreenshotName(local, 1), "landscape-2026-01-05-09-07-03.png");
  // Number 1 adds nothing to the name; from the second on, the number goes before the extension.
  EXPECT_EQ(ScreenshotName(local, 2), "landscape-2026-01-05-09-07-03-2.png");
}

TEST(ScreenshotTest, TextsNameThePictureTheLastKeysShowed) {
  // The codes 0 and 59 are one key in the text, <F1>, but two in the count, which makes this
  // picture 4.
  RunRecord record{1234, 56, {'x', 'c', 0, 59}};
  PngTexts expected = {{"Software", "landscape-render"},
                       {"Seed", "1234"},
                       {"Keys", "xc<F1>"},
                       {"Title draws", "56"},
                       {"Picture", "4"}};
  EXPECT_EQ(RecordedPictureTexts(record), expected);
}

TEST(ScreenshotTest, SavingWritesAFileOrNamesWhatWentWrong) {
  std::string folder = testing::TempDir() + "screenshot-test-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on `folder` holds the real, newly made name.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::string where;
  ASSERT_TRUE(SaveScreenshot(ScreenToShow(), folder, where)) << where;
  // The middle of the name depends on the clock, so only its start and its ending are checked.
  EXPECT_EQ(where.rfind(folder + "/landscape-", 0), 0u) << where;
  EXPECT_TRUE(where.ends_with(".png")) << where;
  std::FILE* file = std::fopen(where.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, sizeof signature, file), sizeof signature);
  std::fclose(file);
  // A PNG file starts with the byte 0x89 and then the letters PNG, so the P is at index 1.
  EXPECT_EQ(signature[1], 'P');
  // rmdir removes only an empty folder, so the picture has to go first.
  std::remove(where.c_str());
  rmdir(folder.c_str());
  // Not even root may create files in /proc.
  EXPECT_FALSE(SaveScreenshot(ScreenToShow(), "/proc", where));
  EXPECT_NE(where.find("/proc/landscape-"), std::string::npos) << where;
}

}  // namespace
