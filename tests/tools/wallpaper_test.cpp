// The pure parts of --wallpaper: which desktop, how a file's name reaches it, what sway
// answers, and the folder that keeps the last few pictures.
#include "tools/landscape_render/wallpaper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "tests/tools/tool_support.h"
#include "tools/landscape_render/json.h"

namespace {

// Plays the environment from a map, answering nullptr for an unset variable as getenv does. The
// lambda holds its own copy of the map, so the pointers it returns stay valid as long as that
// lookup lives, even when the map passed in was a temporary.
EnvironmentLookup Table(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(WallpaperTest, DesktopIsFoundFromItsNameThenSwaysSocketThenTheXDisplay) {
  // Each row sets only the variables it names. XDG_CURRENT_DESKTOP may be a list parted by colons,
  // so "ubuntu:GNOME" counts as GNOME. A known name wins over the other variables, as in the first
  // row, where DISPLAY is set as well. A variable set to nothing counts as unset.
  struct Case {
    std::map<std::string, std::string> environment;
    DesktopKind kind;
  } cases[] = {
      {{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DISPLAY", ":0"}}, DesktopKind::Gnome},
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, DesktopKind::Gnome},
      {{{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}}, DesktopKind::Gnome},
      {{{"XDG_CURRENT_DESKTOP", "gnome-flashback:GNOME"}}, DesktopKind::Gnome},
      {{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}}, DesktopKind::Cinnamon},
      {{{"XDG_CURRENT_DESKTOP", "MATE"}}, DesktopKind::Mate},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"WAYLAND_DISPLAY", "wayland-0"}}, DesktopKind::Plasma},
      {{{"XDG_CURRENT_DESKTOP", "XFCE"}}, DesktopKind::Xfce},
      {{{"XDG_CURRENT_DESKTOP", "sway"}, {"SWAYSOCK", "/run/s"}}, DesktopKind::Sway},
      // Names it does not know pass to the next way.
      {{{"XDG_CURRENT_DESKTOP", "i3"}, {"DISPLAY", ":1"}}, DesktopKind::BareX},
      {{{"XDG_CURRENT_DESKTOP", "Hyprland"}, {"SWAYSOCK", "/run/s"}}, DesktopKind::Sway},
      {{{"SWAYSOCK", "/run/s"}, {"DISPLAY", ":0"}}, DesktopKind::Sway},
      {{{"DISPLAY", ":0"}}, DesktopKind::BareX},
      // sway needs its socket; X's root window is hidden under a Wayland desktop.
      {{{"XDG_CURRENT_DESKTOP", "sway"}}, DesktopKind::None},
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, DesktopKind::None},
      {{{"SWAYSOCK", ""}, {"DISPLAY", ""}}, DesktopKind::None},
      {{}, DesktopKind::None},
  };
  for (const Case& c : cases) {
    Desktop desktop = DetectDesktop(Table(c.environment));
    EXPECT_EQ(desktop.kind, c.kind) << testing::PrintToString(c.environment);
    // Even DesktopKind::None has a name, the text that explains what was looked for.
    EXPECT_FALSE(desktop.name.empty());
  }
  EXPECT_EQ(DetectDesktop(Table({{"DISPLAY", ":3"}})).name, "the X server :3");
  EXPECT_EQ(DetectDesktop(Table({{"XDG_CURRENT_DESKTOP", "LXQt"}})).name,
            "no desktop (XDG_CURRENT_DESKTOP, SWAYSOCK and DISPLAY name none); "
            "XDG_CURRENT_DESKTOP is 'LXQt'");
}

TEST(WallpaperTest, FileNamesAreQuotedForEachDesktop) {
  // Slashes, letters, digits, dots and hyphens stay, and other characters are escaped byte by
  // byte: the two UTF-8 bytes C3 A9 of one letter become %C3%A9.
  EXPECT_EQ(FileUri("/home/a b/it's 100%/$(x);\xC3\xA9.png"),
            "file:///home/a%20b/it%27s%20100%25/%24%28x%29%3B%C3%A9.png");
  EXPECT_EQ(FileUri("/w/wallpaper-2027-01-04.png"), "file:///w/wallpaper-2027-01-04.png");
  EXPECT_EQ(GVariantString("file:///a.png"), "'file:///a.png'");
  // Single quotes and backslashes each get a backslash before them, so the text stays one quoted
  // string.
  EXPECT_EQ(GVariantString("/it's/a\\b"), "'/it\\'s/a\\\\b'");
  // The two layers of quotes keep the space, comma and semicolon inside the file name; sway would
  // otherwise split the command at the last two.
  EXPECT_EQ(SwayBackgroundCommand("/home/a b/w,1;x.png"),
            "output * bg \"'/home/a b/w,1;x.png'\" fill");
  // Names with quotes, backslashes, dollar signs, backticks or control characters give no command
  // at all instead of an escaped one.
  for (const char* unsafe : {"/a\"b", "/a'b", "/a\\b", "/a$(id)", "/a`id`", "/a\nb", "/a\tb"}) {
    EXPECT_EQ(SwayBackgroundCommand(unsafe), std::nullopt) << unsafe;
  }
}

TEST(WallpaperTest, SwaysLargestActiveOutputIsTheScreen) {
  // DP-2 has the most pixels but is not active. Of the other two, DP-1 wins with 3686400 pixels
  // against 2073600, and its quarter turn swaps the sides, so 2560x1440 is returned as 1440x2560.
  EXPECT_EQ(LargestSwayOutput(R"([
      {"name": "HEADLESS-1", "active": true, "transform": "normal",
       "current_mode": {"width": 1920, "height": 1080, "refresh": 60000}},
      {"name": "DP-1", "active": true, "transform": "90",
       "current_mode": {"width": 2560, "height": 1440}},
      {"name": "DP-2", "active": false, "current_mode": {"width": 7680, "height": 4320}}])"),
            (OutputSize{1440, 2560, PictureFit::Cover}));
  EXPECT_EQ(LargestSwayOutput("[]"), std::nullopt);
  // An active output without a mode has no size to offer, so the answer is nullopt and not a size
  // of zero.
  EXPECT_EQ(LargestSwayOutput(R"([{"active": true}])"), std::nullopt);
  EXPECT_EQ(LargestSwayOutput("not json"), std::nullopt);
  // An empty text means success. One failed result among good ones is enough for a problem, and a
  // reply without results is a problem too.
  EXPECT_EQ(SwayCommandProblem(R"([{"success": true}])"), "");
  EXPECT_EQ(SwayCommandProblem(R"([{"success": true}, {"success": false,
      "parse_error": false, "error": "Background file unreadable"}])"),
            "'Background file unreadable'");
  EXPECT_EQ(SwayCommandProblem("[]"), "no result in its reply");
}

TEST(WallpaperTest, XfceBackdropsAreEveryMonitorsAndWorkspacesLastImage) {
  // The input is a list of properties, one per line. Only the lines ending in last-image come
  // back, in the order given, so each monitor and workspace keeps its own entry.
  EXPECT_EQ(XfceImageProperties("/backdrop/screen0/monitor0/workspace0/color-style\n"
                                "/backdrop/screen0/monitor0/workspace0/last-image\n"
                                "/backdrop/screen0/monitorVirtual-1/workspace1/last-image\n"
                                "/desktop-icons/style\n"),
            (std::vector<std::string>{"/backdrop/screen0/monitor0/workspace0/last-image",
                                      "/backdrop/screen0/monitorVirtual-1/workspace1/last-image"}));
  EXPECT_TRUE(XfceImageProperties("").empty());
}

TEST(WallpaperTest, JsonReaderTakesSwaysRepliesAndRefusesBrokenText) {
  auto value = ParseJson(R"( {"a": [1, -2.5e1, true, false, null, "x\"\u00e9\ud83d\ude00"],
                              "b": {}} )");
  ASSERT_TRUE(value);
  const JsonValue* a = value->Member("a");
  // The size is checked first because the lines below index up to 5.
  ASSERT_TRUE(a && a->array.size() == 6);
  EXPECT_EQ(a->array[1].number, -25);
  EXPECT_TRUE(a->array[2].boolean);
  EXPECT_EQ(a->array[4].kind, JsonValue::Kind::Null);
  EXPECT_EQ(a->array[5].string, "x\"\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(value->Member("b")->kind, JsonValue::Kind::Object);
  EXPECT_EQ(value->Member("c"), nullptr);
  // Includes near misses that lenient parsers accept: a trailing comma, an unquoted key, a leading
  // zero, a bare newline in a string and a second value after the first.
  for (const char* bad :
       {"", "[", "[1,]", "{\"a\" 1}", "{a: 1}", "01", "1.", "\"\n\"", "[1] 2", "\"\\x\"", "tru"}) {
    EXPECT_EQ(ParseJson(bad), std::nullopt) << bad;
  }
  // Depth 64 must work and depth 100000 must be refused. A parser that calls itself for each
  // bracket without a bound could run out of stack on the second.
  EXPECT_TRUE(ParseJson(std::string(64, '[') + std::string(64, ']')));
  EXPECT_FALSE(ParseJson(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(WallpaperTest, FolderIsUnderXdgDataHomeOrTheHomesLocalShare) {
  ScratchFolder scratch;
  std::string error;
  // Neither `data` nor `landscape` exists yet, so both have to be made. The trailing slash must
  // not show up doubled in the result.
  EXPECT_EQ(WallpaperFolder(Table({{"XDG_DATA_HOME", scratch / "data/"}}), error),
            scratch / "data/landscape");
  // The word struct is needed, as stat is also the name of the function called below.
  struct stat status = {};
  ASSERT_EQ(stat((scratch / "data/landscape").c_str(), &status), 0) << error;
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The mask drops the file type bits and leaves the permissions: the owner alone may enter.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // A relative XDG_DATA_HOME counts as none.
  EXPECT_EQ(
      WallpaperFolder(Table({{"XDG_DATA_HOME", "relative"}, {"HOME", scratch / "home"}}), error),
      scratch / "home/.local/share/landscape");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next line uses its name as a folder.
  std::ofstream(scratch / "file") << "not a folder";
  EXPECT_EQ(WallpaperFolder(Table({{"XDG_DATA_HOME", scratch / "file"}}), error), "");
  EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
}

TEST(WallpaperTest, NamesTellTheTimeAndTheFolderKeepsTheNewestFew) {
  ScratchFolder folder;
  std::vector<std::string> names = WallpaperNames(folder.Path().string(), 0);
  ASSERT_EQ(names.size(), 99u);
  EXPECT_TRUE(names[0].ends_with(".png"));
  // Time 0 falls in 1969 or 1970 depending on the time zone, so only the century is compared.
  EXPECT_NE(names[0].find("/wallpaper-19"), std::string::npos) << names[0];
  // The further names are spares with a number added, for when the first is taken.
  EXPECT_TRUE(names[1].ends_with("-2.png"));
  // Eight wallpapers a second apart, the newest last, and files that are none of them.
  std::vector<std::string> written;
  for (int i = 0; i < 8; ++i) {
    std::string name = folder / ("wallpaper-2027-01-0" + std::to_string(i + 1) + ".png");
    // The stream must be closed before the times are set, since a later write would replace them
    // with the present.
    std::ofstream(name) << i;
    // Access and modification time, in whole seconds. Set by hand because files written this
    // quickly could end up with equal times. File 01 gets 1000 and file 08 gets 1007.
    timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    written.push_back(name);
  }
  std::ofstream(folder / "mine.png") << "another picture";
  std::ofstream(folder / "wallpaper-notes.txt") << "notes";
  // The name fits the pattern of a wallpaper but belongs to a link, which must survive the
  // pruning.
  ASSERT_EQ(symlink("mine.png", (folder / "wallpaper-link.png").c_str()), 0);
  // The file just written is kept even when it is not the newest by its time.
  PruneWallpapers(folder.Path().string(), written[0], 3);
  // Three wallpapers stay: 01, named as just written although it is the oldest, and the two
  // newest, 07 and 08. The files 02 to 06 are gone, and what is not a wallpaper does not count
  // toward the three.
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"mine.png", "wallpaper-2027-01-01.png",
                                      "wallpaper-2027-01-07.png", "wallpaper-2027-01-08.png",
                                      "wallpaper-link.png", "wallpaper-notes.txt"}));
}

}  // namespace
