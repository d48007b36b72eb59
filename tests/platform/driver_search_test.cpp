/*
 * Checks the search for the graphics driver file over an ordered list of folders, and the message
 * shown when it fails. FindDriverFile goes through the places in order, notes the label of each
 * one tried and stops at the first that holds the name, usable or not. Those labels are what
 * NoUsableDriverMessage later joins into a sentence. The search tests build their own folders,
 * while the DriverPlaces tests look at the real list for the running program.
 */
#include "platform/driver_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "landscape_build_info.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Good = "SVGA256\nmode 2 640x480 256\n";
// Parses, but names another driver: found, read, and told apart from Good by its name.
constexpr const char* Other = "VGA\nmode 2 640x480 256\n";
// Cut off inside the mode line and without a final line end, so it does not parse.
constexpr const char* Broken = "SVGA256\nmode 2 640x4";

// Three folders standing for the current directory, the program's and the data folder.
class DriverSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("landscape-search-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that ended before TearDown may have left a folder of the same name.
    fs::remove_all(root_);
    for (const char* name : {"cwd", "bin", "data"}) fs::create_directories(root_ / name);
    // The order here is the search order, and the second string is the label that comes back in
    // tried.
    places_ = {{(root_ / "cwd").string(), "the current directory"},
               {(root_ / "bin").string(), "BIN"},
               {(root_ / "data").string(), "DATA"}};
  }
  void TearDown() override { fs::remove_all(root_); }
  void Put(const char* folder, const char* text) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a search reads it.
    std::ofstream(root_ / folder / "SVGA256.BGI", std::ios::binary) << text;
  }

  fs::path root_;
  std::vector<DriverPlace> places_;
};

TEST_F(DriverSearchTest, TheFirstPlaceHoldingTheFileIsTheOneUsed) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // folder, contents
    const char* used_name;                                   // nullptr: nothing usable
    // Includes the place where the search stopped, so its length shows how far the search went.
    std::vector<std::string> tried;
  } cases[] = {
      {"nowhere", {}, nullptr, {"the current directory", "BIN", "DATA"}},
      {"only beside the program", {{"bin", Good}}, "SVGA256", {"the current directory", "BIN"}},
      {"only in the data folder",
       {{"data", Good}},
       "SVGA256",
       {"the current directory", "BIN", "DATA"}},
      {"current directory before the data folder",
       {{"cwd", Other}, {"data", Good}},
       "VGA",
       {"the current directory"}},
      {"program folder before the data folder",
       {{"bin", Other}, {"data", Good}},
       "VGA",
       {"the current directory", "BIN"}},
      {"a broken file is not passed over",
       {{"cwd", Broken}, {"bin", Good}},
       nullptr,
       {"the current directory"}},
  };
  for (const Case& c : cases) {
    // All cases share the three folders, so a file left by the case before would be found first.
    for (const char* folder : {"cwd", "bin", "data"})
      fs::remove_all(root_ / folder / "SVGA256.BGI");
    for (const auto& [folder, text] : c.files) Put(folder, text);
    FoundDriverFile found = FindDriverFile(places_, "SVGA256.BGI");
    EXPECT_EQ(found.tried, c.tried) << c.what;
    if (c.used_name == nullptr) {
      EXPECT_FALSE(found.description.has_value()) << c.what;
    } else {
      ASSERT_TRUE(found.description.has_value()) << c.what;
      EXPECT_EQ(found.description->name, c.used_name) << c.what;
    }
  }
}

TEST_F(DriverSearchTest, ADirectoryOfThatNameStopsTheSearchAndADanglingLinkDoesNot) {
  Put("data", Good);
  // A directory cannot be read as a driver file, but it does hold the name. The search therefore
  // ends at the first place and never reaches the good file in data.
  fs::create_directory(root_ / "cwd" / "SVGA256.BGI");
  FoundDriverFile found = FindDriverFile(places_, "SVGA256.BGI");
  EXPECT_FALSE(found.description.has_value());
  EXPECT_EQ(found.tried, std::vector<std::string>{"the current directory"});

  fs::remove(root_ / "cwd" / "SVGA256.BGI");
  // The link's target does not exist, so this place counts as not holding the file and the search
  // goes on to the third.
  fs::create_symlink(root_ / "nothing", root_ / "cwd" / "SVGA256.BGI");
  found = FindDriverFile(places_, "SVGA256.BGI");
  ASSERT_TRUE(found.description.has_value());
  EXPECT_EQ(found.tried.size(), 3u);
}

// The relative path is worked out on the text: each ".." removes one folder, and at the root it
// removes nothing. The /bin case holds only if a /bin that is itself a link is not followed.
TEST(DriverPlacesTest, DataFolderIsFoundFromTheProgramFolder) {
  struct Case {
    const char* program;
    const char* relative;
    const char* data;
  } cases[] = {
      {"/usr/bin", "../share/landscape", "/usr/share/landscape"},
      {"/opt/landscape/bin", "../share/landscape", "/opt/landscape/share/landscape"},
      {"/bin", "../share/landscape", "/share/landscape"},
      {"/", "../share/landscape", "/share/landscape"},
      {"/a/b/c", "../../share/landscape", "/a/share/landscape"},
      {"/usr/bin", "share", "/usr/bin/share"},
      {"/usr/bin", "..", "/usr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataDirectoryFor(c.program, c.relative), c.data) << c.program << " " << c.relative;
  }
}

TEST(DriverPlacesTest, CurrentDirectoryThenTheProgramsFolderThenItsDataFolder) {
  std::vector<DriverPlace> places = DriverPlaces();
  // On Linux this link names the running executable, here the test program, so the expected folder
  // does not depend on where the tests are started.
  std::string program = fs::read_symlink("/proc/self/exe").parent_path().string();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].directory, "");
  EXPECT_EQ(places[0].shown, "the current directory");
  EXPECT_EQ(places[1].directory, program);
  EXPECT_EQ(places[2].directory, DataDirectoryFor(program, LANDSCAPE_DATA_FROM_BIN));
  // Folder paths are shown in quotes, the words for the current directory without them.
  EXPECT_EQ(places[1].shown, "'" + program + "'");
  EXPECT_EQ(places[2].shown, "'" + places[2].directory + "'");
}

// The last two places are joined by "or" and earlier ones by commas; a single place needs neither.
TEST(DriverPlacesTest, MessageNamesEveryPlaceTried) {
  struct Case {
    std::vector<std::string> tried;
    const char* message;
  } cases[] = {
      {{"the current directory"}, "landscape: no usable X.BGI in the current directory"},
      {{"here", "/usr/bin"}, "landscape: no usable X.BGI in here or /usr/bin"},
      {{"here", "/usr/bin", "/usr/share/landscape"},
       "landscape: no usable X.BGI in here, /usr/bin or /usr/share/landscape"},
  };
  for (const Case& c : cases) EXPECT_EQ(NoUsableDriverMessage("X.BGI", c.tried), c.message);
}

}  // namespace
