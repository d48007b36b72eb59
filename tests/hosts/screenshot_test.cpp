/*
 * Checks how a screenshot finds its folder, gets its name and texts, and is written without
 * replacing anything. The parsing, naming and text checks work on fixed values, while the others
 * use real files in temporary folders. SaveScreenshot reports through its last argument: the path
 * of the new file on success, the message on failure. The folder check changes HOME and
 * XDG_CONFIG_HOME for the whole process while it runs.
 */
#include "hosts/window/detail/screenshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/tools/tool_support.h"

namespace {

TEST(ScreenshotTest, PicturesFolderComesFromUserDirs) {
  struct Case {
    std::string contents;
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
  // The home folder is passed in, so these cases do not depend on the environment.
  for (const Case& c : cases) {
    EXPECT_EQ(PicturesFolderFromUserDirs(c.contents, "/home/ann"), c.folder) << c.contents;
  }
}

TEST(ScreenshotTest, NamesCarryTheDateAndTimeAndANumberWhenTaken) {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 give 2026-01. Single digits are
  // padded to two, and the first attempt carries no number.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 7;
  local.tm_sec = 3;
  EXPECT_EQ(ScreenshotName(local, 1), "landscape-2026-01-05-09-07-03.png");
  EXPECT_EQ(ScreenshotName(local, 2), "landscape-2026-01-05-09-07-03-2.png");
}

TEST(ScreenshotTest, TextsNameThePictureTheLastKeysShowed) {
  // The codes 0 and 59 together are one key, spelled <F1>, so four codes give three keys.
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
  // mkdtemp replaces the X's in place, so folder holds the real name from here on.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::string where;
  ASSERT_TRUE(SaveScreenshot(ScreenToShow(), folder, where)) << where;
  EXPECT_EQ(where.rfind(folder + "/landscape-", 0), 0u) << where;
  EXPECT_TRUE(where.ends_with(".png")) << where;
  std::FILE* file = std::fopen(where.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, sizeof signature, file), sizeof signature);
  std::fclose(file);
  EXPECT_EQ(signature[1], 'P');
  // The file goes first, as rmdir removes only an empty folder.
  std::remove(where.c_str());
  rmdir(folder.c_str());
  // Not even root may create files in /proc.
  EXPECT_FALSE(SaveScreenshot(ScreenToShow(), "/proc", where));
  EXPECT_NE(where.find("/proc/landscape-"), std::string::npos) << where;
}

// The settings file is read only when it is a small regular file: a FIFO (nobody writing)
// or a link to an endless device in its place is passed over at once, as is a file too
// large to be settings.
TEST(ScreenshotTest, UserDirsIsReadOnlyAsASmallRegularFile) {
  namespace fs = std::filesystem;
  ScratchFolder scratch;
  const std::string config = scratch / "config";
  const std::string pictures = scratch / "shots";
  const std::string settings = config + "/user-dirs.dirs";
  const std::string naming_pictures = "XDG_PICTURES_DIR=\"" + pictures + "\"\n";
  fs::create_directory(pictures);
  // The oversized file starts with the same valid line as the regular one, so only its size can
  // lead to the "." expected.
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string folder;
  } cases[] = {
      {"a regular file", [&] { std::ofstream(settings) << naming_pictures; }, pictures},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0); }, "."},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", settings); }, "."},
      {"a file of more than 64 KiB",
       [&] { std::ofstream(settings) << naming_pictures << std::string(64 * 1024, '#') << "\n"; },
       "."},
  };
  const char* home = std::getenv("HOME");
  // Copied, because the setenv below may invalidate the pointer getenv gave.
  const std::optional<std::string> saved_home =
      home != nullptr ? std::optional<std::string>(home) : std::nullopt;
  // This folder is never created, so the real home's settings cannot affect the result.
  setenv("HOME", (scratch / "no-home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder: mkfifo, for one, would fail on the regular file left
    // by the case before.
    fs::remove_all(config);
    fs::create_directory(config);
    c.make();
    EXPECT_EQ(ScreenshotFolder(), c.folder);
  }
  unsetenv("XDG_CONFIG_HOME");
  if (saved_home) {
    setenv("HOME", saved_home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

// With every name of the moment taken, nothing is written over: the save fails and says so.
TEST(ScreenshotTest, SavingNeverReplacesAFileWhenNoNameIsFree) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  // Every planted name links here, so a save that followed a link would change this text.
  const std::string target = folder / "kept";
  std::ofstream(target) << "old";
  constexpr int PlantedSeconds = 3;  // taken names for this second and the next two
  // A save takes its names from the clock, so a round counts only if it ends within the planted
  // seconds. With a start of 100 the names of 100, 101 and 102 are taken; if the clock reads 103
  // afterwards, the save may have found a free name and the round is repeated.
  for (;;) {
    std::time_t start = std::time(nullptr);
    for (std::time_t second = start; second < start + PlantedSeconds; ++second) {
      std::tm local{};
      localtime_r(&second, &local);
      for (int attempt = 1; attempt <= 100; ++attempt) {
        // A repeated round may meet links planted by the one before; without the error code,
        // create_symlink would throw on them.
        std::error_code ignored;
        fs::create_symlink(target, folder / ScreenshotName(local, attempt), ignored);
      }
    }
    std::string where;
    bool saved = SaveScreenshot(ScreenToShow(), folder.Path().string(), where);
    if (std::time(nullptr) >= start + PlantedSeconds) {  // a slow machine: again
      // A file saved under a free name would otherwise fail the check of the folder's entries at
      // the end.
      if (saved) fs::remove(where);
      continue;
    }
    EXPECT_FALSE(saved);
    EXPECT_NE(where.find("no free name: all 100 names exist"), std::string::npos) << where;
    break;
  }
  std::ifstream kept(target);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == "old")
      << "the file a taken name leads to was written";
  // is_symlink looks at the entry itself, so a link replaced by a regular file, or a partial file
  // left behind, shows here.
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    EXPECT_TRUE(entry.path() == target || fs::is_symlink(entry.path())) << entry.path();
  }
}

}  // namespace
