/*
 * Starts the whole program with good, bad and absent driver files, and calls drawing routines
 * while no graphics are started, checking the exit code, the standard error, the text screen and
 * the recorded trace. The fixture moves the process into a scratch folder, so the lookup of
 * SVGA256.BGI in the current directory finds just what the test put there. A case writes its file
 * first, then makes a new machine with Restart and runs the program. Taking the trace empties it,
 * so a test that needs it twice keeps it in a variable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ErrorLine = "BGI Error: Graphics not initialized (use InitGraph)";

// Runs the program in a scratch folder whose driver file is prepared by `prepare`.
class StartUpTest : public PlatformTest {
 public:
  void SetUp() override {
    PlatformTest::SetUp();
    original_ = fs::current_path();
    scratch_ = fs::temp_directory_path() /
               ("landscape-startup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left behind by an earlier process with the same id and test name would otherwise
    // bring its driver file into this run.
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    fs::current_path(scratch_);
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it is put back before the folder is
    // deleted; later tests look up files relative to it.
    fs::current_path(original_);
    fs::permissions(scratch_, fs::perms::owner_all);
    fs::remove_all(scratch_);
    PlatformTest::TearDown();
  }
  void WriteDriver(const std::string& name, const std::string& text) {
    std::ofstream(ScratchFile(name), std::ios::binary) << text;
  }
  std::string Row(int row) {
    std::string text;
    for (int column = 1; column <= TextColumns; ++column) text += Text().At(column, row);
    // A blank row gives npos, and npos + 1 wraps to 0, so the result is the empty string. For "AB"
    // followed by blanks the last other character is at 1, and 2 characters are kept.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  fs::path ScratchFile(const std::string& name) const { return scratch_ / name; }

 private:
  fs::path original_, scratch_;
};

TEST_F(StartUpTest, DriverFileProblemsEndWithTheErrorStop) {
  // The truncated case keeps 20 characters: the 8 of the first line and then "mode 2 640x4", so
  // the cut falls inside the size.
  const std::string good = "SVGA256\nmode 2 640x480 256\n";
  struct Case {
    const char* what;
    std::function<void(StartUpTest&)> prepare;
  } cases[] = {
      {"missing", [](StartUpTest&) {}},
      {"empty", [](StartUpTest& t) { t.WriteDriver("SVGA256.BGI", ""); }},
      {"truncated", [&](StartUpTest& t) { t.WriteDriver("SVGA256.BGI", good.substr(0, 20)); }},
      {"wrong name",
       [](StartUpTest& t) { t.WriteDriver("SVGA256.BGI", "VGA\nmode 2 640x480 256\n"); }},
      {"without mode 2",
       [](StartUpTest& t) { t.WriteDriver("SVGA256.BGI", "SVGA256\nmode 1 640x400 256\n"); }},
      {"mode 2 of another size",
       [](StartUpTest& t) { t.WriteDriver("SVGA256.BGI", "SVGA256\nmode 2 800x600 256\n"); }},
      {"binary", [](StartUpTest& t) { t.WriteDriver("SVGA256.BGI", std::string("pk\0\3\4", 5)); }},
      {"a directory", [](StartUpTest& t) { fs::create_directory(t.ScratchFile("SVGA256.BGI")); }},
      {"too large",
       [&](StartUpTest& t) {
         // The text begins with a complete good driver, so the added length is what must make the
         // file unusable.
         t.WriteDriver("SVGA256.BGI", good + std::string(100000, '#') + "\n");
       }},
      {"unreadable",
       [&](StartUpTest& t) {
         t.WriteDriver("SVGA256.BGI", good);
         fs::permissions(t.ScratchFile("SVGA256.BGI"), fs::perms::none);
       }},
  };
  // A file in the current directory is the one used; without one the search goes on to the
  // test program's folder and its data folder, which hold none.
  fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  // With the test program in /b/tests, the last place named is /b/share/landscape: the data folder
  // lies beside the program's folder, not inside it.
  std::string everywhere = "the current directory, '" + program.string() + "' or '" +
                           (program.parent_path() / "share" / "landscape").string() + "'";
  for (const Case& c : cases) {
    // remove_all and not remove, since the case before may have left a directory under this name.
    fs::remove_all(ScratchFile("SVGA256.BGI"));
    c.prepare(*this);
    if (std::string(c.what) == "unreadable" && ::geteuid() == 0) continue;  // root reads it all
    Restart({'x', 'n', 27});
    testing::internal::CaptureStderr();
    int exit_code = RunProgram();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, 1) << c.what;
    std::string places = std::string(c.what) == "missing" ? everywhere : "the current directory";
    EXPECT_EQ(errors,
              std::string(ErrorLine) + "\nlandscape: no usable SVGA256.BGI in " + places + "\n")
        << c.what;
    EXPECT_EQ(Row(1), ErrorLine) << c.what;
    EXPECT_FALSE(GraphicsStarted()) << c.what;
    auto lines = Trace();
    auto init = LinesStartingWith(lines, "InitGraph ");
    // Stops here when the line is absent, because init[0] is read next.
    ASSERT_EQ(init.size(), 1u);
    EXPECT_TRUE(init[0].starts_with("InitGraph -")) << c.what << ": " << init[0];
    // The first drawing call, ClearScreen's SetFillStyle, is the last call made.
    EXPECT_EQ(lines.back(), "SetFillStyle 1 0") << c.what;
  }
}

TEST_F(StartUpTest, GoodDriverFileStartsMode2) {
  // Carriage returns, a comment, a blank line and another mode before mode 2 must all be accepted.
  WriteDriver("SVGA256.BGI", "SVGA256\r\n# comment\n\nmode 1 640x400 256\nmode 2 640x480 256\n");
  Restart({'x', 27});
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(LinesStartingWith(Trace(), "InitGraph "), std::vector<std::string>{"InitGraph 10 2"});
}

TEST_F(StartUpTest, DrawingBeforeGraphicsStartStopsTheProgram) {
  WriteDriver("SVGA256.BGI", "SVGA256\nmode 2 640x480 256\n");
  struct Case {
    const char* call;
    std::function<void()> draw;
  } cases[] = {
      {"SetFillStyle", [] { SetFillStyle(SolidFill, 3); }},
      {"SetColor", [] { SetColor(3); }},
      {"Bar", [] { Bar(0, 0, 10, 10); }},
      {"FillPoly",
       [] {
         PointType p[3] = {{0, 0}, {5, 0}, {0, 5}};
         FillPoly(3, p);
       }},
      {"FillCoveredPoly",
       [] {
         PointType p[3] = {{0, 0}, {5, 0}, {0, 5}};
         FillCoveredPoly(3, p);
       }},
      {"FillEllipse", [] { FillEllipse(10, 10, 3, 3); }},
      {"PutPixel", [] { PutPixel(1, 1, 3); }},
  };
  for (const Case& c : cases) {
    Restart({});
    testing::internal::CaptureStderr();
    // Stays -1 when the call returns without throwing, so a routine that draws on regardless fails
    // the check for 1.
    int exit_code = -1;
    try {
      c.draw();
    } catch (const ProgramExit& exit) {
      exit_code = exit.code;
    }
    EXPECT_EQ(exit_code, 1) << c.call;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(ErrorLine) + "\n") << c.call;
  }
  // SetDacColor writes the DAC ports directly and needs no graphics.
  Restart({});
  SetDacColor(5, 1, 2, 3);
  EXPECT_EQ(Dac()[5], (DacColor{1, 2, 3}));
}

}  // namespace
