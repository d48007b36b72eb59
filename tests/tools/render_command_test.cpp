// Runs the built landscape-render and checks its files against the same run made here, in
// this process, on the headless host.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/trace.h"
#include "shell/shell.h"
#include "tests/support.h"
#include "tests/tools/tool_support.h"
#include "tests/widened.h"

namespace {

namespace fs = std::filesystem;

// How a run ended and what it wrote. Collect fills either exit_code or signal from the wait
// status, so a test can tell a death by signal from an exit with an error code.
struct CommandResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // standard output
  std::string errors;  // standard error
};

// A file that cannot be opened gives the empty string. The text is read to its end and not by a
// size asked for beforehand, which also suits files under /proc, whose reported size is 0.
std::string ReadWhole(const std::string& file_name) {
  std::ifstream file(file_name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Digits only, so the empty string, "-5" and "+5" are not numbers. It picks the process folders
// out of /proc and checks seeds cut out of messages before std::stoi gets them.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Waits for `condition`, polling, for at most `deadline`; true when it came.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::seconds deadline = std::chrono::seconds(60)) {
  // The condition is tested before the clock, so it runs at least once, and it is not called again
  // after it came true. Conditions with a lasting effect, such as a waitpid that collects the
  // child, rely on this. The steady clock keeps the deadline right when the time of day is set.
  auto give_up = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Names in `entries` that are not finished pictures or fixtures: temporaries.
std::vector<std::string> Temporaries(const std::vector<std::string>& entries) {
  // A finished file ends in its extension, so anything after ".png." or ".txt." marks a temporary:
  // "p-000003.png.x" is one, "p-000003.png" is not.
  std::vector<std::string> found;
  for (const std::string& name : entries) {
    if (name.find(".png.") != std::string::npos || name.find(".txt.") != std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

// Keeps the calling process to the first processor it may use. Run in a child before
// landscape-render starts, it leaves no processor for the writer's threads, so the pictures
// are written on the drawing thread.
void KeepToOneProcessor() {
  // The allowed set is read first because processor 0 need not be in it: with processors 2 and 3
  // allowed, the loop below stops at 2. The choice survives execv and is inherited by the workers
  // the program starts. This runs in a forked child, so a failure leaves by _exit, and the test
  // sees exit code 127.
  cpu_set_t processors;
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) _exit(127);
  int first = 0;
  while (!CPU_ISSET(first, &processors)) ++first;
  CPU_ZERO(&processors);
  CPU_SET(first, &processors);
  if (sched_setaffinity(0, sizeof processors, &processors) != 0) _exit(127);
}

// The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
// sticky. A name that cannot be looked up gives 0, which a caller cannot tell from a file without
// permissions.
mode_t ModeOf(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// One shown picture, copied out of the running program. The palette is kept with the pixels
// because a recolour changes the palette alone, so the pixels would not tell two shots apart.
struct Shot {
  std::vector<uint8_t> pixels;
  std::array<DacColor, NumDacEntries> dac;
};

// Runs the built program as a child process and compares its files with pictures made in this
// process. Start forks and returns at once, so that a test can signal or read meanwhile; Finish or
// FinishSoon then collects the exit status and both logs. The logs lie in a folder apart from
// out_, so out_ lists only what a test or the program put there. Each Start empties the error log,
// so one run must be collected before the next begins.
class RenderCommandTest : public PlatformTest {
 protected:
  // Starts landscape-render in `folder` with standard output and error going to files.
  // `prepare` runs in the child just before the program starts, after its signals are set
  // to their defaults as a shell leaves them.
  pid_t Start(const std::vector<std::string>& arguments, const fs::path& folder,
              const std::string& output = "", const std::function<void()>& prepare = {}) {
    // The pointers refer to program_ and to the caller's strings. Those need to live only until
    // the fork, since the child has its own copy of the memory.
    std::vector<char*> argv{const_cast<char*>(program_.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A test that names another output file finds nothing of this run in CommandResult::output,
    // because Collect reads the file in logs_.
    std::string output_file_name = output.empty() ? logs_ / "output" : output;
    std::string errors = logs_ / "errors";
    pid_t pid = fork();
    if (pid == 0) {
      // Both files are opened before chdir, so a relative output name counts from the test's
      // folder. execv comes after it, so program_ must be an absolute path whenever `folder` is
      // not the current one.
      int output_file = open(output_file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output_file < 0 || error_file < 0 || chdir(folder.c_str()) != 0 ||
          dup2(output_file, STDOUT_FILENO) < 0 || dup2(error_file, STDERR_FILENO) < 0) {
        // _exit skips the exit handlers and the unwritten stream buffers that the child copied
        // from the test process, which would otherwise run or be printed twice. The code 127 tells
        // a program that never started from the program's own codes 1 and 2.
        _exit(127);
      }
      for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
        signal(signal_number, SIG_DFL);
      }
      // The signal mask passes through execv. A signal blocked in the test process would stay
      // blocked in the program and the signal tests would wait in vain.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // At this point the standard output is already redirected and the signals are reset, so
      // `prepare` may replace either: a dup2 onto STDOUT_FILENO wins over the log file, and a
      // signal it sets to be ignored stays so, since execv keeps SIG_IGN.
      if (prepare) prepare();
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // Waits without a limit and collects the child, so it may be called once for each Start, and not
  // after a waitpid that already returned this pid. Tests that collected the status themselves
  // call Collect.
  CommandResult Finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return Collect(status);
  }

  // Finish, for a program that must end by itself soon: killed after a minute.
  CommandResult FinishSoon(pid_t pid) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That one
    // success fills `status` and also removes the child, so the status is used from here and not
    // asked for again.
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    EXPECT_TRUE(ended) << "still running after a minute";
    // The comma expression kills first and then hands the pid on to be waited for, so no process
    // is left behind; the result then shows signal SIGKILL.
    if (!ended) return Finish((kill(pid, SIGKILL), pid));
    return Collect(status);
  }

  CommandResult Collect(int status) {
    CommandResult result;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = ReadWhole(logs_ / "output");
    result.errors = ReadWhole(logs_ / "errors");
    return result;
  }

  // Runs landscape-render to its end, by default from the repository root (the driver).
  CommandResult Run(const std::vector<std::string>& arguments,
                    const fs::path& folder = fs::current_path(),
                    const std::function<void()>& prepare = {}) {
    return Finish(Start(arguments, folder, "", prepare));
  }

  // The pictures this process shows for the same keys, seed and title draws.
  std::vector<Shot> ShownPictures(const std::string& keys, uint32_t seed, int title_draws) {
    ParsedKeys parsed = ParseKeys(keys);
    EXPECT_EQ(parsed.error, "");
    // This puts a new host in place, so the OnPresent handler must be set after it and before
    // RunProgram. It also starts a new trace, which a test can take after the run to compare it
    // with the program's own.
    RestartWithKeys(parsed.keys, title_draws);
    std::vector<Shot> shots;
    host_->OnPresent([&shots] {
      // The host also presents before graphics start. The program writes no file for those, so
      // they must not count as pictures here.
      if (!GraphicsStarted()) return;
      const uint8_t* pixels = Framebuffer();
      // The framebuffer is drawn over by the next picture, so its 640 * 480 = 307200 bytes are
      // copied now.
      shots.push_back({{pixels, pixels + std::ptrdiff_t{ScreenWidth} * ScreenHeight}, Dac()});
    });
    RunProgram(RunSettings::Seeded(seed));
    return shots;
  }

  // Checks a file against a shot: 640 x 480 with 8-bit palette indexes (PNG colour type 3). The
  // pixels are compared inside EXPECT_TRUE, so a failure does not print 307200 values. The
  // palette's size is asserted before its 256 entries are indexed.
  static void ExpectFileHolds(const PngImage& image, const Shot& shot, const std::string& name) {
    EXPECT_EQ(image.width, 640u) << name;
    EXPECT_EQ(image.height, 480u) << name;
    EXPECT_EQ(image.bit_depth, 8) << name;
    EXPECT_EQ(image.colour_type, 3) << name;
    EXPECT_TRUE(image.pixels == shot.pixels) << name << ": the pixels differ";
    ASSERT_EQ(image.palette.size(), 256u) << name;
    for (std::size_t i = 0; i < 256; ++i) {
      EXPECT_EQ(image.palette[i], Widened(shot.dac[i])) << name << " palette entry " << i;
    }
  }

  std::string program_ = LANDSCAPE_RENDER_PATH;
  ScratchFolder out_;
  ScratchFolder logs_;
};

TEST_F(RenderCommandTest, EveryShownPictureIsAFileOfItsFramebufferAndDac) {
  struct Case {
    std::vector<std::string> arguments;  // besides --seed and --out
    std::string keys;                    // the same keys for this process
    int title_draws;
    // A key without a character sends two codes and shows a picture at each, so one text can stand
    // twice: in "x<F1>C" pictures 2 and 3 both have "x<F1>". Esc never shows up here, as it ends
    // the run without a picture.
    std::vector<std::string> keys_texts;  // the Keys chunk of each file
  } cases[] = {
      {{}, "x<Esc>", 1, {"x"}},
      {{"--count", "3"}, "xxx<Esc>", 1, {"x", "xx", "xxx"}},
      {{"--keys", "xcc"}, "xcc", 1, {"x", "xc", "xcc"}},
      {{"--keys=x<F1>C<Esc>n"}, "x<F1>C<Esc>", 1, {"x", "x<F1>", "x<F1>", "x<F1>C"}},
      {{"--keys", "<Right>", "--title-draws", "5"}, "<Right>", 5, {"<Right>", "<Right>"}},
  };
  constexpr uint32_t Seed = 1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case starts with an empty folder, since the list of its entries is compared whole
    // further down; a file left by the case before would count as an extra one.
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    std::vector<std::string> arguments{"--seed", "1234", "--out", out_ / "p-%d.png"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandResult result = Run(arguments);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, "");

    std::vector<Shot> shots = ShownPictures(c.keys, Seed, c.title_draws);
    // The loops below index both lists by picture number, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(shots.size(), c.keys_texts.size());
    std::string expected_output;
    std::vector<std::string> expected_files;
    for (std::size_t n = 1; n <= shots.size(); ++n) {
      std::string name = "p-" + std::to_string(n) + ".png";
      expected_files.push_back(name);
      expected_output += out_ / name + " seed 1234 picture " + std::to_string(n) + "\n";
      auto image = ReadPng(out_ / name);
      ASSERT_TRUE(image) << name;
      ExpectFileHolds(*image, shots[n - 1], name);
      EXPECT_EQ(image->texts["Seed"], "1234");
      EXPECT_EQ(image->texts["Keys"], c.keys_texts[n - 1]);
      EXPECT_EQ(image->texts["Title draws"], std::to_string(c.title_draws));
      EXPECT_EQ(image->texts["Picture"], std::to_string(n));
      // The chunks make the picture again.
      auto again = ShownPictures(image->texts["Keys"], Seed, c.title_draws);
      // At least n and not exactly n: the text "x<F1>" of picture 2 replays into three pictures,
      // because the key's second code draws one more. The picture wanted is then again[1].
      ASSERT_GE(again.size(), n);
      ExpectFileHolds(*image, again[n - 1], name + " made again");
    }
    // Entries are compared in name order, which differs from number order from ten files on:
    // p-10.png sorts before p-2.png.
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(out_.Entries(), expected_files);
    EXPECT_EQ(result.output, expected_output);
  }
}

// The interactive program started with LANDSCAPE_SEED shows, for the same keys and title
// draws, the very pictures that landscape-render makes for that seed.
TEST_F(RenderCommandTest, LandscapeSeedShowsThePicturesOfRenderSeed) {
  struct Case {
    std::string seed;
    std::string keys;
    int title_draws;
  } cases[] = {
      {"0", "x<Esc>", 1},
      {"4294967295", "xc<F2>", 1},
      {"555", "nc", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed + " " + c.keys);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    CommandResult result = Run({"--seed", c.seed, "--keys", c.keys, "--title-draws",
                                std::to_string(c.title_draws), "--out", out_ / "p-%d.png"});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    // The variable is set in this process, for ReadSeedFromEnvironment to read; the render run
    // above is given its seed by option. It is removed straight after the reading, so that no
    // later child or run inherits it.
    ASSERT_EQ(setenv("LANDSCAPE_SEED", c.seed.c_str(), 1), 0);
    std::optional<uint32_t> seed = 1;  // another seed, which the variable must replace
    bool accepted = ReadSeedFromEnvironment(seed);
    unsetenv("LANDSCAPE_SEED");
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(seed);
    std::vector<Shot> shots = ShownPictures(c.keys, *seed, c.title_draws);
    // Asserted before the loop, which takes the nth file and the nth shot as a pair.
    ASSERT_EQ(out_.Entries().size(), shots.size());
    for (std::size_t n = 1; n <= shots.size(); ++n) {
      std::string name = "p-" + std::to_string(n) + ".png";
      auto image = ReadPng(out_ / name);
      ASSERT_TRUE(image) << name;
      ExpectFileHolds(*image, shots[n - 1], name);
    }
  }
}

TEST_F(RenderCommandTest, RecoloursAreFilesOfOnePicture) {
  // One x and two recolours make three files. The first is the drawing that the other two must
  // repeat pixel for pixel; their palettes are left out of this comparison.
  ASSERT_EQ(Run({"--seed", "77", "--keys", "xcc", "--out", out_ / "p-%d.png"}).exit_code, 0);
  auto first = ReadPng(out_ / "p-1.png");
  ASSERT_TRUE(first);
  for (const char* name : {"p-2.png", "p-3.png"}) {
    auto recoloured = ReadPng(out_ / name);
    ASSERT_TRUE(recoloured) << name;
    EXPECT_TRUE(recoloured->pixels == first->pixels) << name;
  }
}

// A wallpaper: every N x N block is one pixel of the 640 x 480 file, under the same
// palette and text chunks.
TEST_F(RenderCommandTest, ScaledFilesRepeatEachPixelInABlock) {
  // Two new pictures at the plain size serve as the reference for every scale, so scaling is
  // checked against the program's own unscaled files.
  ASSERT_EQ(Run({"--seed", "58", "--keys", "xn", "--out", out_ / "one-%d.png"}).exit_code, 0);
  for (int scale : {2, 3, 8}) {
    std::string pattern = out_ / ("scaled-" + std::to_string(scale) + "-%d.png");
    CommandResult result =
        Run({"--seed", "58", "--keys", "xn", "--scale", std::to_string(scale), "--out", pattern});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    for (int picture : {1, 2}) {
      auto one = ReadPng(out_ / ("one-" + std::to_string(picture) + ".png"));
      auto scaled = ReadPng(
          out_ / ("scaled-" + std::to_string(scale) + "-" + std::to_string(picture) + ".png"));
      ASSERT_TRUE(one && scaled) << scale;
      ASSERT_EQ(scaled->width, one->width * scale);
      ASSERT_EQ(scaled->height, one->height * scale);
      EXPECT_EQ(scaled->colour_type, one->colour_type);
      EXPECT_EQ(scaled->palette, one->palette);
      EXPECT_EQ(scaled->texts, one->texts);
      // The mismatches are counted and checked once for each picture. At scale 8 a file has 5120 x
      // 3840 = 19660800 pixels, and a check for each would be slow and could print as many
      // failures.
      int differing = 0;
      for (uint32_t y = 0; y < scaled->height; ++y) {
        for (uint32_t x = 0; x < scaled->width; ++x) {
          // Integer division finds the source pixel of a block: at scale 3 the pixel in column 7
          // and row 4 comes from column 2 and row 1.
          differing += scaled->pixels[y * scaled->width + x] !=
                       one->pixels[(y / scale) * one->width + x / scale];
        }
      }
      EXPECT_EQ(differing, 0) << "scale " << scale << ", picture " << picture;
    }
  }
}

// Screens whose cover is a whole-number scale: the 640 x 480 picture in exact blocks, cropped
// evenly above and below, in the same palette; the text chunks add the size and fit.
TEST_F(RenderCommandTest, SizesOfWholeNumberScalesAreTheScreenInExactBlocksCropped) {
  ASSERT_EQ(Run({"--seed", "58", "--keys", "xc", "--out", out_ / "one-%d.png"}).exit_code, 0);
  struct Case {
    std::string size;
    int scale;
    // For 1920x1080 the width gives 1920 / 640 = 3, the picture becomes 480 * 3 = 1440 rows high,
    // and of the 360 too many half are cut above: 180, counted in scaled rows.
    int cropped_rows;  // above the picture, as many below
  } cases[] = {{"1920x1080", 3, 180},
               {"1920x1200", 3, 120},
               {"2560x1440", 4, 240},
               {"3840x2160", 6, 360},
               {"2560x1920", 4, 0}};
  for (const Case& c : cases) {
    std::string pattern = out_ / ("sized-" + c.size + "-%d.png");
    CommandResult result =
        Run({"--seed", "58", "--keys", "xc", "--size", c.size, "--out", pattern});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    for (int picture : {1, 2}) {
      auto one = ReadPng(out_ / ("one-" + std::to_string(picture) + ".png"));
      auto sized = ReadPng(out_ / ("sized-" + c.size + "-" + std::to_string(picture) + ".png"));
      ASSERT_TRUE(one && sized) << c.size;
      EXPECT_EQ(std::to_string(sized->width) + "x" + std::to_string(sized->height), c.size);
      EXPECT_EQ(sized->colour_type, 3) << c.size;
      EXPECT_EQ(sized->palette, one->palette) << c.size;
      // The expected texts start from those of the plain file, so a chunk that is lost, changed or
      // added beyond these two fails the comparison.
      auto texts = one->texts;
      texts["Size"] = c.size;
      texts["Fit"] = "cover";
      EXPECT_EQ(sized->texts, texts) << c.size;
      int differing = 0;
      for (uint32_t y = 0; y < sized->height; ++y) {
        for (uint32_t x = 0; x < sized->width; ++x) {
          // The cropped rows are added before dividing. At 1920x1080 the first row shown is 180 /
          // 3 = 60 of the picture and the last is (1079 + 180) / 3 = 419.
          uint32_t row = (y + static_cast<uint32_t>(c.cropped_rows)) / c.scale;
          differing +=
              sized->pixels[y * sized->width + x] != one->pixels[row * one->width + x / c.scale];
        }
      }
      EXPECT_EQ(differing, 0) << c.size << ", picture " << picture;
    }
  }
}

// Other sizes are RGB at the size, scaled sharply; contain leaves black bars, cover none.
TEST_F(RenderCommandTest, OtherSizesAreScaledWithBarsOnlyWhereContainLeavesThem) {
  // The part follows from the smaller of the two ratios. For 1920x1080 with contain that is 1080 /
  // 480 = 2.25: the picture is 640 * 2.25 = 1440 wide and leaves (1920 - 1440) / 2 = 240 at each
  // side, so it spans 240 to 1680. Right and bottom are one past the last pixel.
  struct Case {
    std::vector<std::string> arguments;
    int width, height;
    // The picture's part; outside it every pixel is black.
    int left, top, right, bottom;
  } cases[] = {
      {{"--size", "1366x768"}, 1366, 768, 0, 0, 1366, 768},
      {{"--size", "1280x1024"}, 1280, 1024, 0, 0, 1280, 1024},
      {{"--size", "1920x1080", "--fit", "contain"}, 1920, 1080, 240, 0, 1680, 1080},
      {{"--size", "1080x1920", "--fit", "contain"}, 1080, 1920, 0, 555, 1080, 1365},
      {{"--size", "1280x1024", "--fit", "contain"}, 1280, 1024, 0, 32, 1280, 992},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--seed", "58", "--out", out_ / "sized.png"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string shown = testing::PrintToString(c.arguments);
    CommandResult result = Run(arguments);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    auto sized = ReadPng(out_ / "sized.png");
    ASSERT_TRUE(sized) << shown;
    EXPECT_EQ(sized->width, static_cast<uint32_t>(c.width)) << shown;
    EXPECT_EQ(sized->height, static_cast<uint32_t>(c.height)) << shown;
    // Colour type 2 is RGB without a palette, so `pixels` holds three bytes for each pixel, where
    // the whole-number sizes hold one.
    EXPECT_EQ(sized->colour_type, 2) << shown;
    EXPECT_EQ(sized->texts.at("Size"), std::to_string(c.width) + "x" + std::to_string(c.height));
    // The cases with contain pass four arguments; those with only --size pass two and get the
    // default, cover.
    EXPECT_EQ(sized->texts.at("Fit"), c.arguments.size() > 2 ? "contain" : "cover");
    auto lit = [&](int x, int y) {
      // Three bytes a pixel, row after row: at width 1366 the pixel in column 1 and row 1 begins
      // at 3 * (1366 + 1) = 4101. Callers must stay inside the picture, as nothing here checks the
      // range.
      const uint8_t* pixel = &sized->pixels[3 * (static_cast<std::size_t>(y) * c.width + x)];
      return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
    };
    int lit_in_bars = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool in_picture = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        lit_in_bars += !in_picture && lit(x, y);
      }
    }
    EXPECT_EQ(lit_in_bars, 0) << shown;
    // The picture reaches its part's edges: the terrain lights its bottom row at both corners,
    // and a bar's neighbour column inside the picture is lit.
    EXPECT_TRUE(lit(c.left, c.bottom - 1) && lit(c.right - 1, c.bottom - 1)) << shown;
  }
}

TEST_F(RenderCommandTest, SameSeedAndKeysGiveByteIdenticalFiles) {
  ScratchFolder second;
  for (const ScratchFolder* folder : {&out_, &second}) {
    CommandResult result = Run({"--seed", "99", "--keys", "x<F1>c", "--out", *folder / "p-%d.png"});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  ASSERT_EQ(out_.Entries(), second.Entries());
  // x shows one picture, F1 two and c one. The number is checked as well because two empty folders
  // would also be equal.
  EXPECT_EQ(out_.Entries().size(), 4u);
  for (const std::string& name : out_.Entries()) {
    EXPECT_EQ(ReadWhole(out_ / name), ReadWhole(second / name)) << name;
  }
}

// --from writes a file's picture again, byte for byte: every picture of runs with recolours,
// keys without a character (a picture at each of their two codes) and title draws.
TEST_F(RenderCommandTest, FromAFileWritesItsPictureAgainByteForByte) {
  ASSERT_EQ(
      Run({"--seed", "99", "--keys", "x<F1>c", "--title-draws", "7", "--out", out_ / "p-%d.png"})
          .exit_code,
      0);
  ASSERT_EQ(out_.Entries().size(), 4u);
  ScratchFolder again;
  for (int picture = 1; picture <= 4; ++picture) {
    std::string original = out_ / ("p-" + std::to_string(picture) + ".png");
    CommandResult result = Run({"--from", original, "--out", again / "a-%d.png"});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    // The copy has the number its picture had in the first run: p-3.png comes back as a-3.png,
    // though the command writes a single file.
    std::string name = "a-" + std::to_string(picture) + ".png";
    EXPECT_EQ(result.output, again / name + " seed 99 picture " + std::to_string(picture) + "\n");
    // The comparison covers the text chunks too, so the copy must carry the same seed, keys, title
    // draws and picture number as the file it was made from.
    EXPECT_EQ(ReadWhole(again / name), ReadWhole(original)) << picture;
  }
  EXPECT_EQ(again.Entries().size(), 4u);
  // A file's recipe stands for the options that name a picture.
  for (const char* other : {"--seed", "--keys", "--title-draws", "--count"}) {
    CommandResult result = Run({"--from", out_ / "p-1.png", other, "2"});
    EXPECT_EQ(result.exit_code, 2) << other;
    EXPECT_EQ(result.errors,
              "landscape-render: --from cannot go with --seed, --count, --keys or --title-draws\n");
  }
  // The folder holds a-1.png but no such name with .txt added, so the file to read is missing.
  // That counts as a usage error, code 2, where an output that cannot be written gives 1.
  CommandResult text = Run({"--from", again / "a-1.png.txt"});
  EXPECT_EQ(text.exit_code, 2);
  EXPECT_EQ(text.errors,
            "landscape-render: '" + again / "a-1.png.txt" + "': No such file or directory\n");
}

TEST_F(RenderCommandTest, TraceHoldsTheCallsOfTheRun) {
  CommandResult result = Run({"--seed", "4321", "--keys", "xc<F2>", "--title-draws", "3", "--out",
                              out_ / "p-%d.png", "--trace", logs_ / "trace.txt"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  // Run for its trace only; the pictures it returns are dropped. The trace has to be taken before
  // another restart begins a new one.
  ShownPictures("xc<F2>", 4321, 3);
  std::string trace = TakeTrace();
  // The line occurs once for each of the three title draws, which shows that the option reached
  // the program. The next check looks for key code 99, the letter c.
  EXPECT_EQ(LinesStartingWith(TraceLines(trace), "Random 71 ").size(), 3u);
  EXPECT_NE(trace.find("ReadKey 99\n"), std::string::npos);
  EXPECT_EQ(ReadWhole(logs_ / "trace.txt"), trace);
}

TEST_F(RenderCommandTest, BadInputIsAnErrorOfItsOwnWithNoFileWritten) {
  struct Case {
    // In the case with the byte 0x9B the literal is split in two, because a hex escape takes in
    // every hex digit that follows and would swallow the 2 of "2J".
    std::vector<std::string> arguments;
    std::string error_part;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--Seed", "1"}, "unknown option '--Seed'"},
      {{"picture.png"}, "unexpected argument 'picture.png'"},
      {{"--seed", "abc"}, "--seed needs a number from 0 to 4294967295, not 'abc'"},
      {{"--seed=-1"}, "not '-1'"},
      {{"--seed", "+5"}, "not '+5'"},
      {{"--seed", "4294967296"}, "not '4294967296'"},
      {{"--seed", "99999999999999999999999"}, "not '99999999999999999999999'"},
      {{"--seed="}, "not ''"},
      {{"--seed"}, "--seed needs a value"},
      {{"--count", "0"}, "--count needs a number from 1 to 1000000, not '0'"},
      {{"--scale", "0"}, "--scale needs a number from 1 to 8, not '0'"},
      {{"--scale", "9"}, "--scale needs a number from 1 to 8, not '9'"},
      {{"--scale", "2.5"}, "not '2.5'"},
      {{"--count", "2x"}, "not '2x'"},
      {{"--title-draws", "0"}, "--title-draws needs a number from 1"},
      {{"--keys", "x<Foo>"}, "unknown key name '<Foo>'"},
      {{"--keys", "x<\x1B[2J>"}, "unknown key name $'<\\033[2J>'"},
      {{"--seed", "\x1B]0;title\a"}, "not $'\\033]0;title\\a'"},
      {{"--\x9B"
        "2J"},
       "unknown option $'--\\2332J'"},
      {{"--keys", "x<Esc"}, "'<' without a closing '>'"},
      {{"--keys", ""}, "--keys needs at least one key"},
      {{"--keys", "x\t"}, "character 0x09"},
      {{"--count", "2", "--keys", "xx"}, "--count and --keys cannot be given together"},
      {{"--count", "2", "--out", "p.png"}, "the --out pattern needs a %d for 2 pictures"},
      {{"--keys", "xc", "--out", "p.png"}, "needs a %d for 2 pictures"},
      {{"--out", "p-%d-%d.png"}, "more than one conversion"},
      {{"--out", "p-%s.png"}, "may hold only %d"},
      {{"--out", ""}, "the --out pattern is empty"},
      {{"--out", "wallpaper.jpg"}, "has the extension of another image format (.jpg)"},
      {{"--trace="}, "--trace needs a file name"},
      {{"--seed", "9-3"}, "--seed 9-3: the range ends before it starts"},
      {{"--seed", "1-x"}, "--seed needs a number or a range A-B of numbers from 0 to 4294967295"},
      {{"--seed", "-5"}, "not '-5'"},
      {{"--seed", "5-"}, "not '5-'"},
      {{"--seed", "1-2-3"}, "not '1-2-3'"},
      {{"--seed", "1-4294967296"}, "not '1-4294967296'"},
      {{"--seed", "0-1000000"}, "--seed 0-1000000: at most 1000000 seeds at once"},
      {{"--seed", "1-2", "--out", "p.png"}, "the --out pattern needs a %d for a range of seeds"},
      {{"--seed", "1-2", "--count", "2"}, "a seed range renders the first picture of each seed"},
      {{"--seed", "1-2", "--keys", "x"}, "no --count, --keys or --trace"},
      {{"--seed", "1-2", "--trace", "t"}, "no --count, --keys or --trace"},
      {{"--jobs", "0"}, "--jobs needs a number from 1 to 1024, not '0'"},
      {{"--jobs", "two"}, "not 'two'"},
      {{"--out", "-", "--count", "2"}, "--out - writes a single picture to the standard output"},
      {{"--out", "-", "--seed", "1-2"}, "--out - writes a single picture to the standard output"},
      {{"--size", "1920"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384, not '1920'"},
      {{"--size", "0x480"}, "not '0x480'"},
      {{"--size", "16385x480"}, "not '16385x480'"},
      {{"--size", "400x300"}, "--size 400x300 would shrink the picture: cover needs"},
      {{"--size", "1024x400", "--fit", "contain"}, "contain needs 640 x 480 at least"},
      {{"--size", "16384x16384"}, "at most 67108864 pixels"},
      {{"--size", "1920x1080", "--scale", "2"}, "--size and --scale cannot be given together"},
      {{"--fit", "contain"}, "--fit needs --size or --wallpaper"},
      {{"--size", "1920x1080", "--fit", "stretch"}, "--fit needs cover or contain, not 'stretch'"},
      {{"--wallpaper", "--out", "p.png"}, "--wallpaper makes one picture at the screen's size"},
      {{"--wallpaper", "--count", "2"}, "no --out, --count, --scale, --jobs, --trace or range"},
      {{"--wallpaper", "--seed", "1-3"}, "no --out, --count, --scale, --jobs, --trace or range"},
      {{"--wallpaper", "--trace", "t"}, "no --out, --count, --scale, --jobs, --trace or range"},
      {{"--wallpaper=yes"}, "--wallpaper takes no value"},
  };
  for (const Case& c : cases) {
    // Run inside out_, so that a file made under a relative name such as p.png would be found by
    // the last check of the loop.
    CommandResult result = Run(c.arguments, out_.Path());
    std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, 2) << shown;
    EXPECT_EQ(result.output, "") << shown;
    EXPECT_TRUE(result.errors.starts_with("landscape-render: ")) << shown << result.errors;
    EXPECT_NE(result.errors.find(c.error_part), std::string::npos) << shown << result.errors;
    // One line feed, and the next check puts it at the end: the message stays on one line even
    // when the argument holds control characters, because they are quoted as escapes.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << shown;
    EXPECT_TRUE(result.errors.ends_with("\n")) << shown;
    EXPECT_EQ(out_.Entries(), std::vector<std::string>{}) << shown;
  }
}

TEST_F(RenderCommandTest, UnwritableOutputIsAnErrorWithNoPictureLeft) {
  fs::create_directory(out_.Path() / "locked");
  // The folder can be read and entered but takes no new file. Only a user other than root is held
  // back by that, hence the check of the user id further down.
  fs::permissions(out_.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // after "landscape-render: cannot write "
  } cases[] = {
      {{"--out", out_ / "missing/p.png"}, "'" + out_ / "missing/p.png': No such file or directory"},
      {{"--out", "/dev/full"}, "'/dev/full': not a regular file"},
      {{"--out", out_.Path().string()}, "'" + out_.Path().string() + "': not a regular file"},
      {{"--out", "/sys/landscape-%d.png"}, "'/sys/landscape-1.png': "},
      {{"--trace", out_ / "missing/trace.txt"}, "'" + out_ / "missing/trace.txt': No such file"},
      {{"--out", out_ / "missing/\x1B[31mred"},
       "$'" + out_ / "missing/\\033[31mred': No such file"},
      {{"--trace", out_ / "missing/a\nb"}, "$'" + out_ / "missing/a\\nb': No such file"},
  };
  for (const Case& c : cases) {
    std::string shown = testing::PrintToString(c.arguments);
    CommandResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 1) << shown;
    EXPECT_EQ(result.output, "") << shown;
    // Compared by its beginning, because some cases give only part of the message. For /sys the
    // reason is left open, since it can differ between systems and users.
    EXPECT_TRUE(result.errors.starts_with("landscape-render: cannot write " + c.error))
        << shown << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << shown;
  }
  // A root user may write anywhere; everyone else may not write into a locked folder.
  if (geteuid() != 0) {
    CommandResult result = Run({"--out", out_ / "locked/p.png"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors, "landscape-render: cannot write '" + out_ / "locked/p.png" +
                                 "': Permission denied\n");
  }
  EXPECT_TRUE(fs::is_empty(out_.Path() / "locked"));
  EXPECT_EQ(out_.Entries(), std::vector<std::string>{"locked"});
  // A program that writes a temporary and renames it over its target could, as root, put an
  // ordinary file in place of the device. This check would notice it.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// The error is reported once, whether the writer has threads of its own or works on the
// drawing thread of a run kept to one processor.
TEST_F(RenderCommandTest, TraceOnAFullDeviceIsAnError) {
  for (bool one_processor : {false, true}) {
    SCOPED_TRACE(one_processor ? "on one processor" : "on every processor");
    CommandResult result =
        Run({"--seed", "1", "--trace", "/dev/full", "--out", out_ / "p.png"}, fs::current_path(),
            one_processor ? KeepToOneProcessor : std::function<void()>{});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors,
              "landscape-render: cannot write '/dev/full': No space left on device\n");
  }
}

TEST_F(RenderCommandTest, StandardOutputOnAFullDeviceIsAnError) {
  CommandResult result =
      Finish(Start({"--seed", "1", "--out", out_ / "p.png"}, fs::current_path(), "/dev/full"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors,
            "landscape-render: cannot write the standard output: No space left on device\n");
}

TEST_F(RenderCommandTest, FailureInTheMiddleKeepsTheFinishedFilesAndNoTemporary) {
  // A folder under the name of the second picture makes that write fail for root as well, where
  // missing permissions would not.
  fs::create_directory(out_.Path() / "p-2.png");
  CommandResult result = Run({"--seed", "5", "--count", "3", "--out", out_ / "p-%d.png"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, out_ / "p-1.png" + " seed 5 picture 1\n");
  EXPECT_EQ(result.errors,
            "landscape-render: cannot write '" + out_ / "p-2.png" + "': not a regular file\n");
  // p-2.png is still the folder. Picture 3 is missing because the run ended at the failure.
  EXPECT_EQ(out_.Entries(), (std::vector<std::string>{"p-1.png", "p-2.png"}));
  EXPECT_TRUE(ReadPng(out_ / "p-1.png"));
}

// A seed of a range whose file cannot be written ends the range with its error, once, while
// the next seed is drawn already or after the last: the seeds before it are listed, none
// after it is written, and no temporary is left.
TEST_F(RenderCommandTest, SeedRangeStopsAtASeedWhoseFileCannotBeWritten) {
  struct Case {
    const char* what;
    std::string seeds;
    std::function<void()> prepare;
  } cases[] = {
      {"a seed in the middle", "1-6", {}},
      {"the last seed", "1-3", {}},
      {"a seed in the middle, on one processor", "1-6", KeepToOneProcessor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    // The obstacle sits at seed 3, which is in the middle of 1-6 and the last of 1-3, so one
    // folder serves both kinds of case. It stays in the listing of entries at the end as p-3.png.
    fs::create_directory(out_.Path() / "p-3.png");
    CommandResult result = Run({"--seed", c.seeds, "--jobs", "1", "--out", out_ / "p-%d.png"},
                               fs::current_path(), c.prepare);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output,
              out_ / "p-1.png" + " seed 1 picture 1\n" + out_ / "p-2.png" + " seed 2 picture 1\n");
    EXPECT_EQ(result.errors,
              "landscape-render: cannot write '" + out_ / "p-3.png" + "': not a regular file\n");
    EXPECT_EQ(out_.Entries(), (std::vector<std::string>{"p-1.png", "p-2.png", "p-3.png"}));
  }
}

TEST_F(RenderCommandTest, MissingDriverFileStopsWithTheGraphicsError) {
  // A copy of the program in a folder of its own, without the driver file beside it.
  ScratchFolder prefix;
  fs::path bin = prefix.Path() / "bin";
  fs::create_directory(bin);
  fs::copy_file(LANDSCAPE_RENDER_PATH, bin / "landscape-render");
  // The program looks for the driver beside its own executable and in share/landscape next to that
  // folder, so moving the copy moves both places. The run starts in out_, which is empty, and so
  // none of the three holds the file. program_ belongs to the fixture object, and other tests keep
  // the built path.
  program_ = (bin / "landscape-render").string();
  CommandResult result = Run({"--seed", "1"}, out_.Path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors,
            "BGI Error: Graphics not initialized (use InitGraph)\n"
            "landscape: no usable SVGA256.BGI in the current directory, '" +
                bin.string() + "' or '" + prefix / "share/landscape" + "'\n");
  EXPECT_EQ(out_.Entries(), std::vector<std::string>{});
}

TEST_F(RenderCommandTest, SeedFromTheTimeOfDayIsPrintedAndStored) {
  // The source name is relative and needs the test process to be in the repository root. The
  // program runs in out_ so that its default file name, landscape-001.png, lands there.
  fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
  CommandResult result = Run({}, out_.Path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::string before = "landscape-001.png seed ";
  const std::string after = " picture 1\n";
  ASSERT_TRUE(result.output.starts_with(before) && result.output.ends_with(after)) << result.output;
  std::string seed =
      result.output.substr(before.size(), result.output.size() - before.size() - after.size());
  ASSERT_TRUE(IsNumber(seed)) << result.output;
  // 24 * 60 * 60 * 100 = 8640000 is the number of hundredths of a second in a day, so a seed taken
  // from the time of day stays below it.
  EXPECT_LT(std::stoul(seed), 24u * 60 * 60 * 100);
  auto image = ReadPng(out_ / "landscape-001.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->texts["Seed"], seed);
  EXPECT_EQ(out_.Entries(), (std::vector<std::string>{"SVGA256.BGI", "landscape-001.png"}));
}

TEST_F(RenderCommandTest, SeedRangeWritesForEachSeedTheFileOfThatSeedAlone) {
  constexpr uint32_t First = 40;
  constexpr uint32_t Last = 46;
  ScratchFolder alone;
  for (uint32_t seed = First; seed <= Last; ++seed) {
    // The reference files come from one run for each seed, under another name and in another
    // folder. Equal bytes below therefore show that neither the range nor the number of workers
    // nor the file name reaches the contents.
    std::string name = alone / ("s-" + std::to_string(seed) + ".png");
    ASSERT_EQ(Run({"--seed", std::to_string(seed), "--title-draws", "2", "--out", name}).exit_code,
              0);
  }
  struct Case {
    std::vector<std::string> jobs;
    bool one_processor;  // more workers than processors: each writes on its drawing thread
  } cases[] = {{{"--jobs", "1"}, false}, {{"--jobs=3"}, false}, {{}, false}, {{"--jobs=3"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.jobs) + (c.one_processor ? " on one processor" : ""));
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    std::vector<std::string> arguments{"--seed", "40-46", "--title-draws",
                                       "2",      "--out", out_ / "r-%03d.png"};
    arguments.insert(arguments.end(), c.jobs.begin(), c.jobs.end());
    CommandResult result = Run(arguments, fs::current_path(),
                               c.one_processor ? KeepToOneProcessor : std::function<void()>{});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    std::string expected_output;
    for (uint32_t seed = First; seed <= Last; ++seed) {
      // The pattern pads to three digits, so 40 becomes 040. The fixed 0 is right only for seeds
      // of two digits, as 40 to 46 are.
      std::string name = "r-0" + std::to_string(seed) + ".png";
      expected_output += out_ / name + " seed " + std::to_string(seed) + " picture 1\n";
      EXPECT_TRUE(ReadWhole(out_ / name) ==
                  ReadWhole(alone / ("s-" + std::to_string(seed) + ".png")))
          << name;
    }
    // The listing is in seed order, whichever worker finishes first.
    EXPECT_EQ(result.output, expected_output);
    EXPECT_EQ(out_.Entries().size(), Last - First + 1);
  }
}

// An interrupted run, one picture after another or a seed range over three processes (with
// processors to spare for the writers' threads, or on one processor, where the drawing thread
// writes), keeps the pictures it finished and no part of one. The signal comes once the run has
// finished `finished_before_signal` of them, so that it interrupts pictures being written; the wait
// for that is generous (a loaded machine, the sanitizer build) and ends early if the program
// does.
TEST_F(RenderCommandTest, InterruptedRunsLeaveOnlyCompleteFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t finished_before_signal;
    std::function<void()> prepare;
  } cases[] = {
      {"pictures of one run", {"--seed", "3", "--count", "100000"}, 3, {}},
      {"pictures of one run on one processor",
       {"--seed", "3", "--count", "100000"},
       3,
       KeepToOneProcessor},
      {"seed range", {"--seed", "1-900000", "--jobs", "3"}, 6, {}},
      {"seed range on one processor", {"--seed", "1-900000", "--jobs", "3"}, 6, KeepToOneProcessor},
  };
  const auto is_picture = [](const std::string& name) {
    // "p-", six digits and ".png" make 12 characters. The exact length matters: a temporary whose
    // name goes on after .png, or has other text between, is not taken for a finished picture.
    return name.size() == 12 && name.starts_with("p-") && name.ends_with(".png") &&
           IsNumber(name.substr(2, 6));
  };
  const auto finished = [&] {
    std::vector<std::string> entries = out_.Entries();
    // Called again and again while the program adds files, so it reads the folder afresh each
    // time.
    return static_cast<std::size_t>(std::ranges::count_if(entries, is_picture));
  };
  for (const Case& c : cases) {
    for (int signal_number : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal_number));
      fs::remove_all(out_.Path());
      fs::create_directory(out_.Path());
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"--out", out_ / "p-%06d.png"});
      pid_t pid = Start(arguments, fs::current_path(), "", c.prepare);
      int status = 0;
      bool ended_early = false;
      EXPECT_TRUE(WaitFor(
          [&] {
            // A success here has already collected the child. The assertion after the wait then
            // ends the test before kill, which must not be given a pid that may belong to another
            // process by now.
            ended_early = waitpid(pid, &status, WNOHANG) == pid;
            return ended_early || finished() >= c.finished_before_signal;
          },
          std::chrono::minutes(5)))
          << "fewer than " << c.finished_before_signal << " pictures in five minutes";
      ASSERT_FALSE(ended_early) << "ended before the signal: " << ReadWhole(logs_ / "errors");
      kill(pid, signal_number);
      CommandResult result = Finish(pid);
      EXPECT_EQ(result.signal, signal_number);
      std::vector<std::string> entries = out_.Entries();
      // There may be more than at the signal's time, since the run goes on between the last look
      // at the folder and the signal. Each file is read as a PNG below, so one cut short by the
      // signal would fail.
      EXPECT_GE(entries.size(), c.finished_before_signal);
      for (const std::string& name : entries) {
        EXPECT_TRUE(is_picture(name)) << name;
        EXPECT_TRUE(ReadPng(out_ / name)) << name;
      }
    }
  }
}

// What a terminal shows on its last line, from the bytes written to it: text, carriage
// returns, line feeds and "erase to the end of the line" (other sequences are passed over).
class LastLine {
 public:
  void Take(std::string_view bytes) {
    for (char byte : bytes) Take(byte);
  }
  const std::string& Line() const { return line_; }

 private:
  void Take(char byte) {
    // The unfinished sequence is kept between calls, so one that is split over two reads of the
    // terminal is still recognised.
    if (!escape_.empty()) {
      escape_ += byte;
      // The final byte of a sequence lies between @ and ~, but so does the [ that opens it. Asking
      // for more than two bytes steps over that one: "\033[K" ends at K, the third byte.
      if (escape_.size() > 2 && byte >= '@' && byte <= '~') {
        if (escape_ == "\033[K") line_.resize(std::min(line_.size(), column_));
        escape_.clear();
      }
    } else if (byte == '\033') {
      escape_ = byte;
    } else if (byte == '\r') {
      // A carriage return moves to the start and leaves the text standing; what comes next
      // overwrites it. "abc", a return and "X" show "Xbc".
      column_ = 0;
    } else if (byte == '\n') {
      line_.clear();
      column_ = 0;
    } else {
      if (column_ < line_.size()) {
        line_[column_] = byte;
      } else {
        line_ += byte;
      }
      ++column_;
    }
  }
  std::string line_;
  std::size_t column_ = 0;
  std::string escape_;
};

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after the last find, so overlapping finds would count
  // separately. The texts counted in these tests cannot overlap themselves.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The progress line stays on the terminal while the range runs: with the listing in a file
// it is only redrawn, with the listing on the same terminal it is erased for the listing's
// lines and redrawn at once after them; either way at most ten times a second, and erased
// at the end.
TEST_F(RenderCommandTest, SeedRangeKeepsItsProgressLineOnTheTerminal) {
  constexpr int ShownSamples = 60;
  constexpr auto Sample = std::chrono::milliseconds(20);
  const std::string output = logs_ / "output";
  for (bool listing_on_terminal : {false, true}) {
    SCOPED_TRACE(listing_on_terminal ? "listing on the terminal" : "listing in a file");
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    std::string pattern = out_ / "p-%06d.png";
    int terminal = -1;
    // In the child, standard input, output and error are all the new terminal. The range's
    // progress line goes to the standard error, and the listing shares the terminal unless the
    // standard output is sent to the file below.
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The file is made in both rounds but used in the one with the listing in a file, where it
      // replaces the terminal as standard output.
      int output_file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output_file < 0) _exit(127);
      if (!listing_on_terminal && dup2(output_file, STDOUT_FILENO) < 0) _exit(127);
      execl(LANDSCAPE_RENDER_PATH, LANDSCAPE_RENDER_PATH, "--seed", "1-900000", "--jobs", "2",
            "--out", pattern.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string shown;
    LastLine screen;
    // Reads what the terminal has within `wait_ms`. A timeout is not the end and returns true;
    // false comes only when read gives nothing, as it does once no process holds the terminal's
    // other side. The bytes are kept twice: raw in `shown`, to count redraws, and as the visible
    // line in `screen`.
    auto take = [&](int wait_ms) {
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, wait_ms) <= 0) return true;
      char bytes[4096];
      ssize_t count = read(terminal, bytes, sizeof bytes);
      if (count <= 0) return false;
      shown.append(bytes, static_cast<std::size_t>(count));
      screen.Take(std::string_view(bytes, static_cast<std::size_t>(count)));
      return true;
    };
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the word that closes a full progress line, for at most a minute, so the samples
    // start with the line on the screen.
    while (screen.Line().find(" left") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up && take(100)) {
    }
    auto first_shown = std::chrono::steady_clock::now();
    int visible = 0;
    for (int sample = 0; sample < ShownSamples; ++sample) {
      auto next = std::chrono::steady_clock::now() + Sample;
      // Keeps reading until the sample is due, since `screen` must follow the output and a
      // terminal nobody reads would fill up and block the program. 60 samples of 20 ms watch the
      // line for 1.2 seconds.
      while (std::chrono::steady_clock::now() < next && take(5)) {
      }
      visible += screen.Line().find(" pictures, ") != std::string::npos ? 1 : 0;
    }
    double shown_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - first_shown).count();
    kill(pid, SIGTERM);
    // Reads on after the signal until the program has closed the terminal, before waiting for its
    // end: the last erase is in these bytes, and a program blocked on a full terminal could not
    // end.
    while (take(1000)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_NE(shown.find("/900000 pictures, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" per second, "), std::string::npos) << shown;
    EXPECT_EQ(screen.Line(), "") << "the line is left at the end";
    std::size_t redraws = CountOf(shown, " pictures, ");
    // Over the 1.2 seconds sampled this allows 10 * 1.2 + 2 = 14 redraws. The extra 2 makes room
    // for redraws outside the measured time, such as the first, which came before the clock was
    // read.
    EXPECT_LE(static_cast<double>(redraws), 10 * shown_seconds + 2) << redraws << " redraws";
    const std::string erase = "\r\033[K";
    if (!listing_on_terminal) {
      EXPECT_EQ(visible, ShownSamples);
      // With the listing elsewhere the line is redrawn over itself, so the sequence that erases it
      // occurs once, at the very end.
      EXPECT_EQ(CountOf(shown, erase), 1u);
      EXPECT_TRUE(shown.ends_with(erase));
      // Standard output holds only the files' lines.
      std::istringstream lines(ReadWhole(output));
      std::string line;
      int seed = 0;
      while (std::getline(lines, line)) {
        ++seed;
        char name[32];
        std::snprintf(name, sizeof name, "p-%06d.png", seed);
        EXPECT_EQ(line, out_ / name + " seed " + std::to_string(seed) + " picture 1");
      }
      EXPECT_GT(seed, 0);
      continue;
    }
    // Each erase but the last is followed by the listing's lines and a redraw.
    std::vector<std::string> pieces;
    // Cuts the text at each erase. `next` moves past the erase itself, so "A", erase, "B", erase
    // gives "A", "B" and an empty last piece, which shows that nothing was written after the final
    // erase. Without a further erase, substr takes the rest and the loop ends.
    for (std::size_t at = 0, next; at != std::string::npos; at = next) {
      next = shown.find(erase, at);
      pieces.push_back(shown.substr(at, next == std::string::npos ? next : next - at));
      if (next != std::string::npos) next += erase.size();
    }
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces.back(), "");
    // The first piece comes before any listing and the last is empty, so the checks cover those
    // between: each holds listed files and the progress line drawn again after them.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
      EXPECT_NE(pieces[i].find(" seed "), std::string::npos) << pieces[i];
      EXPECT_NE(pieces[i].find(" pictures, "), std::string::npos) << pieces[i];
    }
    // The terminal turns the program's line feed into a carriage return and a line feed. Files are
    // listed in order from seed 1, so with N lines listed the last one must name p- with N in six
    // digits.
    std::size_t listed = CountOf(shown, " picture 1\r\n");
    char last_name[32];
    std::snprintf(last_name, sizeof last_name, "p-%06zu.png", listed);
    EXPECT_NE(shown.find(out_ / last_name + " seed " + std::to_string(listed) + " picture 1\r\n"),
              std::string::npos);
  }
}

// The pids of `parent`'s children.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (!IsNumber(name)) continue;
    std::string stat = ReadWhole(entry.path() / "stat");
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one. The first two after it are the state and the parent's
    // pid.
    std::size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    // A child that has ended but was not yet waited for is in state Z and is left out, so an empty
    // list means that none is running. A process that vanishes during the walk gives an empty text
    // and is skipped above.
    if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
  }
  return children;
}

// The processes whose working folder is `folder`.
std::vector<pid_t> ProcessesIn(const fs::path& folder) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    std::error_code error;
    // The form with an error code gives an empty path for a process that is gone or belongs to
    // another user, where the other form would throw. Going by folder also finds workers whose
    // parent has died, which ChildrenOf cannot; the range must run in a folder of its own for it.
    if (IsNumber(name) && fs::read_symlink(entry.path() / "cwd", error) == folder) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

char StateOf(pid_t pid) {
  std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  std::size_t end = stat.rfind(')');
  // The state letter stands two places after the closing parenthesis: in "12 (x) T 1" the
  // parenthesis is at 5 and T at 7. 0 means that the process is gone.
  return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// Meant for `prepare`. SIGQUIT, SIGXCPU and SIGABRT end a process with a core dump by default, and
// a core file could appear in the very folder whose entries are checked. The limit is inherited by
// the workers.
void NoCoreFile() {
  struct rlimit none {
    0, 0
  };
  setrlimit(RLIMIT_CORE, &none);
}

// Every signal the range ends on reaches the workers first, a stopped one too; the range
// ends by it once they are gone, leaving only complete files.
TEST_F(RenderCommandTest, SeedRangeEndsOnASignalOnlyOnceItsWorkersHave) {
  struct Case {
    int signal_number;
    bool stop_a_worker;  // SIGSTOP to a worker first
  } cases[] = {{SIGINT, false},  {SIGTERM, false},  {SIGHUP, false},  {SIGQUIT, false},
               {SIGALRM, false}, {SIGUSR1, false},  {SIGUSR2, false}, {SIGPIPE, false},
               {SIGXCPU, false}, {SIGRTMIN, false}, {SIGTERM, true},  {SIGINT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + (c.stop_a_worker ? ", a worker stopped" : ""));
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
    // The program runs inside out_ with a relative pattern, so that ProcessesIn can find leftover
    // workers by their working folder. That is also why the driver file is copied there.
    pid_t pid = Start({"--seed", "1-900000", "--jobs", "3", "--out", "p-%06d.png"}, out_.Path(), "",
                      NoCoreFile);
    // Four entries are the driver file and three more, so the workers are in the midst of their
    // work; three children are the workers asked for by --jobs.
    EXPECT_TRUE(WaitFor([&] { return out_.Entries().size() >= 4 && ChildrenOf(pid).size() == 3; }));
    if (c.stop_a_worker) {
      std::vector<pid_t> workers = ChildrenOf(pid);
      EXPECT_FALSE(workers.empty());
      for (pid_t worker : workers) {
        kill(worker, SIGSTOP);
        // Waits until the worker is seen in state T, since kill returns before the stop has taken
        // place and the ending signal must find it stopped.
        EXPECT_TRUE(WaitFor([&] { return StateOf(worker) == 'T'; }));
        break;
      }
    }
    kill(pid, c.signal_number);
    CommandResult result = FinishSoon(pid);
    EXPECT_EQ(result.signal, c.signal_number);
    EXPECT_EQ(result.errors, "");
    // Checked right after the program's end was collected: a worker that outlived its parent, even
    // briefly, would show here.
    EXPECT_EQ(ProcessesIn(out_.Path()), std::vector<pid_t>{}) << "workers left running";
    EXPECT_EQ(Temporaries(out_.Entries()), std::vector<std::string>{});
    // Seeds finished after the signal are not listed.
    std::istringstream lines(result.output);
    int seed = 0;
    for (std::string line; std::getline(lines, line);) {
      ++seed;
      char name[32];
      std::snprintf(name, sizeof name, "p-%06d.png", seed);
      // The listed seeds must run on from 1 without a gap, as far as the listing goes, and each
      // listed file must be complete.
      EXPECT_EQ(line, std::string(name) + " seed " + std::to_string(seed) + " picture 1");
      EXPECT_TRUE(ReadPng(out_ / name)) << name;
    }
  }
}

// A worker that cannot take the signal (each of its threads held in a tracer's stop, which
// SIGCONT does not end) keeps the range waiting until a second signal, which ends it at
// once: the workers killed, their temporaries removed.
TEST_F(RenderCommandTest, SeedRangeEndsAtOnceOnASecondSignal) {
  fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
  pid_t pid = Start({"--seed", "1-900000", "--jobs", "2", "--out", "p-%06d.png"}, out_.Path());
  EXPECT_TRUE(WaitFor([&] { return out_.Entries().size() >= 4 && ChildrenOf(pid).size() == 2; }));
  std::vector<pid_t> workers = ChildrenOf(pid);
  ASSERT_FALSE(workers.empty());
  const pid_t held = workers.front();
  // Its threads come and go between seeds: held until none is left running.
  std::set<pid_t> threads;
  int status = 0;
  // Goes over the thread list until a whole pass finds nothing new, because a thread not yet held
  // may start another during a pass. Threads that ended before they could be seized are passed
  // over.
  for (bool found = true; found;) {
    found = false;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(held) + "/task")) {
      pid_t thread = std::stoi(entry.path().filename());
      if (threads.contains(thread) || ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) continue;
      // PTRACE_SEIZE does not stop the thread, so the interrupt does, and waitpid then waits until
      // it has stopped. __WALL is needed because waitpid by default does not report threads made
      // by clone without a SIGCHLD.
      ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr);
      waitpid(thread, &status, __WALL);
      threads.insert(thread);
      found = true;
    }
  }
  // The main thread's id is the process id. Without it the worker could still act on the signal
  // and the rest of the test would mean nothing.
  ASSERT_TRUE(threads.contains(held)) << std::strerror(errno);
  kill(pid, SIGTERM);
  // The other worker ends by the first signal; the range waits for the held one.
  EXPECT_TRUE(WaitFor([&] { return ChildrenOf(pid) == std::vector<pid_t>{held}; }));
  // The second signal differs from the first on purpose: the result below must show SIGTERM, the
  // one that began the ending.
  kill(pid, SIGINT);
  CommandResult result = FinishSoon(pid);
  EXPECT_EQ(result.signal, SIGTERM);
  // The held worker was killed in its stop: as its tracer, this process sees it end.
  EXPECT_TRUE(WaitFor([&] {
    for (pid_t thread : threads) {
      // The ended threads have to be collected by their tracer first, since the end of the main
      // thread is reported only once the other threads are gone. WNOHANG lets the polling go on
      // meanwhile.
      if (thread != held) waitpid(thread, &status, __WALL | WNOHANG);
    }
    // The same call may still report a stop, so only a status that is no stop counts as the end.
    return waitpid(held, &status, __WALL | WNOHANG) == held && !WIFSTOPPED(status);
  }));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ProcessesIn(out_.Path()), std::vector<pid_t>{});
  EXPECT_EQ(Temporaries(out_.Entries()), std::vector<std::string>{});
}

// As after `nohup landscape-render --seed 1-30 &`: a signal ignored at start stays ignored
// by the range and its workers.
TEST_F(RenderCommandTest, SeedRangeKeepsSignalsIgnoredAtStart) {
  constexpr int Seeds = 30;
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    pid_t pid =
        Start({"--seed", "1-" + std::to_string(Seeds), "--jobs", "3", "--out", out_ / "p-%06d.png"},
              fs::current_path(), "", [signal_number] { signal(signal_number, SIG_IGN); });
    EXPECT_TRUE(WaitFor([&] { return !out_.Entries().empty(); }));
    // The workers get the signal directly as well, so the test covers their own handling and not
    // just the parent's. The wait above makes sure that the range is under way.
    for (pid_t worker : ChildrenOf(pid)) kill(worker, signal_number);
    kill(pid, signal_number);
    CommandResult result = FinishSoon(pid);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(out_.Entries().size(), static_cast<std::size_t>(Seeds));
    std::string listing;
    for (const std::string& name : out_.Entries()) {
      // Entries come in name order, and six digits with leading zeros make that the seed order
      // too. Characters 2 to 7 of "p-000012.png" are "000012", which stoi reads as 12.
      listing +=
          out_ / name + " seed " + std::to_string(std::stoi(name.substr(2, 6))) + " picture 1\n";
    }
    EXPECT_EQ(result.output, listing);
  }
}

// A worker killed or crashed is reported with its seed; its temporary is removed and the
// files of the other seeds are listed.
TEST_F(RenderCommandTest, SeedRangeReportsAWorkerThatDies) {
  // SIGABRT stands for a crash: the sanitizer build takes SIGSEGV itself and exits instead.
  for (int signal_number : {SIGKILL, SIGABRT}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
    pid_t pid = Start({"--seed", "1-900000", "--jobs", "2", "--out", "p-%06d.png"}, out_.Path(), "",
                      NoCoreFile);
    EXPECT_TRUE(WaitFor([&] { return out_.Entries().size() >= 4 && ChildrenOf(pid).size() == 2; }));
    std::vector<pid_t> workers = ChildrenOf(pid);
    EXPECT_FALSE(workers.empty());
    // With no worker found, the range itself gets the signal: front() of an empty list is
    // undefined, and FinishSoon would otherwise wait its whole minute for a range nobody stopped.
    kill(workers.empty() ? pid : workers.front(), signal_number);
    CommandResult result = FinishSoon(pid);
    EXPECT_EQ(result.exit_code, 1);
    const std::string start = "landscape-render: seed ";
    const std::string end = ": killed by signal " + std::to_string(signal_number) + "\n";
    ASSERT_TRUE(result.errors.starts_with(start) && result.errors.ends_with(end)) << result.errors;
    // Which seed the worker was drawing cannot be known beforehand, so it is cut out of the
    // message, between the fixed beginning and end, and its file name is built from it.
    std::string seed =
        result.errors.substr(start.size(), result.errors.size() - start.size() - end.size());
    ASSERT_TRUE(IsNumber(seed)) << result.errors;
    char killed[32];
    std::snprintf(killed, sizeof killed, "p-%06d.png", std::stoi(seed));
    EXPECT_EQ(Temporaries(out_.Entries()), std::vector<std::string>{});
    // Every picture left is complete, and listed in seed order but the killed seed's, which
    // is there only when the worker died after its file was complete.
    std::string expected;
    for (const std::string& name : out_.Entries()) {
      if (!name.starts_with("p-") || !name.ends_with(".png")) continue;
      EXPECT_TRUE(ReadPng(out_ / name)) << name;
      if (name == killed) continue;
      expected += name + " seed " + std::to_string(std::stoi(name.substr(2, 6))) + " picture 1\n";
    }
    EXPECT_EQ(result.output, expected);
  }
}

// With fewer processes allowed than it asks for (`ulimit -u`), a run encodes on its drawing
// thread and a range goes on with the workers it could start: the same files.
TEST_F(RenderCommandTest, FewerThreadsAndProcessesGiveTheSameFiles) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run as a user of its own whose processes alone count";
  }
  // A user no other process runs as, so that only this run counts against its limit.
  const uid_t user = 47000 + static_cast<uid_t>(getpid() % 10000);
  ScratchFolder expected;
  // The reference files are made before any limit is set, with names that match those of the
  // cases, so each file below finds its partner by name.
  ASSERT_EQ(Run({"--seed", "1-6", "--out", expected / "p-%06d.png"}).exit_code, 0);
  ASSERT_EQ(Run({"--seed", "1", "--keys", "xc", "--out", expected / "k-%d.png"}).exit_code, 0);
  // That user may not reach the build folder (a clone in a private folder): the program is
  // copied where every user can run it.
  ScratchFolder program_folder;
  fs::permissions(program_folder.Path(), fs::perms::all);
  fs::copy_file(program_, program_folder.Path() / "landscape-render");
  program_ = program_folder / "landscape-render";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    rlim_t processes;  // the limit, this process included
    int exit_code;
    std::string errors;
    std::size_t files;
  } cases[] = {
      {"no thread", {"--seed", "1", "--keys", "xc", "--out", "k-%d.png"}, 1, 0, "", 2},
      {"one worker, no thread",
       {"--seed", "1-6", "--jobs", "4", "--out", "p-%06d.png"},
       2,
       0,
       "",
       6},
      {"two workers", {"--seed", "1-6", "--jobs", "4", "--out", "p-%06d.png"}, 3, 0, "", 6},
      {"no worker",
       {"--seed", "1-6", "--jobs", "4", "--out", "p-%06d.png"},
       1,
       1,
       "landscape-render: cannot start a process: Resource temporarily unavailable\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
    // The program runs as another user and has to create its files here, so the folder is opened
    // to all after each time it is made.
    fs::permissions(out_.Path(), fs::perms::all);
    rlim_t processes = c.processes;
    // The sanitizer build's leak check at exit needs a thread of its own, which the limit
    // refuses.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string sanitizer_options =
        (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") + "detect_leaks=0";
    CommandResult result = Finish(Start(c.arguments, out_.Path(), "", [&, user, processes] {
      setenv("ASAN_OPTIONS", sanitizer_options.c_str(), 1);
      // The limit counts a user's threads as well as processes. At 2, the program and one worker
      // use it up and no writer's thread can start; at 1, not even one worker can.
      struct rlimit limit {
        processes, processes
      };
      // The groups are dropped before the user, because after setuid the process no longer has the
      // right to change them. Code 126 tells a failure here from a program that could not be run,
      // 127.
      if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0 ||
          setrlimit(RLIMIT_NPROC, &limit) != 0) {
        _exit(126);
      }
    }));
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.errors, c.errors);
    std::vector<std::string> pictures = out_.Entries();
    // The driver file was put there by the test and is no picture, so it is taken out before
    // counting.
    std::erase(pictures, "SVGA256.BGI");
    EXPECT_EQ(pictures.size(), c.files);
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'),
              static_cast<long>(c.files));
    for (const std::string& name : pictures) {
      // Fewer workers may change who draws a picture but not a byte of it.
      EXPECT_TRUE(ReadWhole(out_ / name) == ReadWhole(expected / name)) << name;
    }
  }
}

TEST_F(RenderCommandTest, HelpIsShownOnStandardOutput) {
  CommandResult result = Run({"--help"}, out_.Path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.output.starts_with("Usage: landscape-render")) << result.output;
  std::istringstream lines(result.output);
  // 80 columns is the width the help must fit on a terminal without wrapping.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(out_.Entries(), std::vector<std::string>{});
}

TEST_F(RenderCommandTest, ExistingNamesFollowOneRuleForPicturesAndTheTrace) {
  // Root may write every file; the runs are then made as nobody, so that permissions count
  // as they do for everyone else.
  const bool as_nobody = geteuid() == 0;
  const uid_t user = as_nobody ? 65534 : geteuid();
  const gid_t group = as_nobody ? 65534 : getegid();
  auto prepare = [as_nobody] {
    // Fixes the mask whatever the tester's shell has set: a new file then gets 0666 without 022,
    // which is the 0644 the first case expects.
    umask(022);
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
  };
  auto file = [&](const fs::path& name, mode_t mode) {
    std::ofstream(name) << "old";
    // The file must belong to the user the program will run as, or the mode's owner bits would not
    // apply to it. A user other than root passes its own ids, which changes nothing.
    ASSERT_EQ(chown(name.c_str(), user, group), 0);
    ASSERT_EQ(chmod(name.c_str(), mode), 0);
  };
  auto symlink_to = [&](const fs::path& name, const std::string& target) {
    fs::create_symlink(target, name);
    // lchown changes the link itself. chown would follow it, and fail for the link that leads to
    // nothing.
    ASSERT_EQ(lchown(name.c_str(), user, group), 0);
  };
  enum class Outcome { Replaced, Refused };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes "target" in the folder
    Outcome outcome;
    const char* written_or_problem;  // the file written, or the reason for refusing
    mode_t mode;                     // of the file written
  } cases[] = {
      {"a new name", [](const fs::path&) {}, Outcome::Replaced, "target", 0644},
      {"a file", [&](const fs::path& f) { file(f / "target", 0644); }, Outcome::Replaced, "target",
       0644},
      {"a private file", [&](const fs::path& f) { file(f / "target", 0600); }, Outcome::Replaced,
       "target", 0600},
      {"a group's file", [&](const fs::path& f) { file(f / "target", 0640); }, Outcome::Replaced,
       "target", 0640},
      {"a read-only file", [&](const fs::path& f) { file(f / "target", 0444); }, Outcome::Refused,
       "Permission denied", 0},
      {"a link to a private file",
       [&](const fs::path& f) {
         file(f / "real", 0600);
         symlink_to(f / "target", "real");
       },
       Outcome::Replaced, "real", 0600},
      {"a link to a read-only file",
       [&](const fs::path& f) {
         file(f / "real", 0444);
         symlink_to(f / "target", "real");
       },
       Outcome::Refused, "Permission denied", 0},
      {"a link to a folder",
       [&](const fs::path& f) {
         fs::create_directory(f / "real");
         symlink_to(f / "target", "real");
       },
       Outcome::Refused, "not a regular file", 0},
      {"a link to nothing", [&](const fs::path& f) { symlink_to(f / "target", "real"); },
       Outcome::Refused, "No such file or directory", 0},
      {"a folder", [&](const fs::path& f) { fs::create_directory(f / "target"); }, Outcome::Refused,
       "not a regular file", 0},
      {"a hard link",
       [&](const fs::path& f) {
         file(f / "other", 0640);
         fs::create_hard_link(f / "other", f / "target");
       },
       Outcome::Replaced, "target", 0640},
  };
  // Other users may pass through this folder but not list it, which is enough to reach the case
  // folders and the program by their names.
  fs::permissions(out_.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Nobody may not reach the build folder (a clone in a private folder): the program and its
  // driver file are copied where every user can read them, and run from there.
  fs::path run_folder = fs::current_path();
  if (as_nobody) {
    run_folder = out_.Path() / "program";
    fs::create_directory(run_folder);
    fs::copy_file(program_, run_folder / "landscape-render");
    fs::copy_file("SVGA256.BGI", run_folder / "SVGA256.BGI");
    program_ = (run_folder / "landscape-render").string();
  }
  int number = 0;
  for (const Case& c : cases) {
    // Each kind of existing name is tried once as the picture's and once as the trace's; in the
    // second round the picture goes to a new name beside it.
    for (bool trace : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (trace ? ", --trace" : ", --out"));
      fs::path folder = out_.Path() / std::to_string(++number);
      fs::create_directory(folder);
      // Owned by the program's user, so that a refusal comes from the target and not from a folder
      // that takes no files.
      ASSERT_EQ(chown(folder.c_str(), user, group), 0);
      c.make(folder);
      ScratchFolder listing;
      std::vector<std::string> before;
      for (const auto& entry : fs::directory_iterator(folder)) {
        before.push_back(entry.path().filename().string());
      }
      std::string target = (folder / "target").string();
      std::vector<std::string> arguments{"--seed", "1", "--out",
                                         trace ? (folder / "picture.png").string() : target};
      if (trace) arguments.insert(arguments.end(), {"--trace", target});
      CommandResult result = Finish(Start(arguments, run_folder, "", prepare));

      std::vector<std::string> after;
      for (const auto& entry : fs::directory_iterator(folder)) {
        after.push_back(entry.path().filename().string());
      }
      std::sort(before.begin(), before.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(Temporaries(after), std::vector<std::string>{});
      if (c.outcome == Outcome::Refused) {
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.errors, "landscape-render: cannot write '" + target +
                                     "': " + c.written_or_problem + "\n");
        // Covers the trace round too: when the trace is refused, picture.png must not be there
        // either.
        EXPECT_EQ(after, before);
        if (fs::is_regular_file(folder / "real")) {
          EXPECT_EQ(ReadWhole(folder / "real"), "old");
        }
        if (fs::is_regular_file(target)) {
          EXPECT_EQ(ReadWhole(target), "old");
        }
        continue;
      }
      EXPECT_EQ(result.exit_code, 0) << result.errors;
      std::string written = (folder / c.written_or_problem).string();
      if (trace) {
        EXPECT_NE(ReadWhole(written).find("ReadKey 27\n"), std::string::npos);
      } else {
        EXPECT_TRUE(ReadPng(written));
      }
      // An existing file passes its mode on to the one that replaces it, so a private 0600 file
      // does not become readable to others.
      EXPECT_EQ(ModeOf(written), c.mode);
      struct stat status {};
      ASSERT_EQ(stat(written.c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, user);
      // One link means that the name now leads to a file of its own. For the hard link case this
      // is why `other` still holds the old text, checked below.
      EXPECT_EQ(status.st_nlink, 1u);
      if (written != target) {
        // The picture went to the file behind the link, and the link itself must have stayed, with
        // the same target.
        EXPECT_TRUE(fs::is_symlink(target));
        EXPECT_EQ(fs::read_symlink(target), c.written_or_problem);
      }
      if (fs::exists(folder / "other")) {
        EXPECT_EQ(ReadWhole(folder / "other"), "old");
      }
    }
  }
}

// The contents of every regular file under `folder`, by name.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // is_regular_file follows links, so symbolic links are left out separately. A file with
    // several hard links appears under each of its names, so a change to it shows more than once.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      contents[entry.path().string()] = ReadWhole(entry.path().string());
    }
  }
  return contents;
}

TEST_F(RenderCommandTest, OutputsOverAnInputOrAnotherOutputAreUsageErrors) {
  fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
  std::ofstream(out_ / "picture.png") << "old picture";
  // From here on the driver, the picture and the listing get second names by hard and symbolic
  // links. The program must recognise the file behind a name, as comparing the names would find
  // nothing.
  fs::create_hard_link(out_.Path() / "SVGA256.BGI", out_.Path() / "driver-link.png");
  fs::create_symlink("SVGA256.BGI", out_.Path() / "driver-2.png");
  fs::create_symlink("SVGA256.BGI", out_.Path() / "driver-symlink.txt");
  fs::create_hard_link(out_.Path() / "picture.png", out_.Path() / "picture-link.txt");
  std::ofstream(out_ / "listing.txt") << "old listing";
  // l-2.png is the same file as listing.txt, which each case gets as its standard output; the
  // second picture of the pattern l-%d.png would therefore overwrite the listing.
  fs::create_hard_link(out_.Path() / "listing.txt", out_.Path() / "l-2.png");
  // Outputs that are one file: folders reached through links, hard and symbolic links.
  fs::create_directory(out_.Path() / "d1");
  fs::create_directory_symlink("d1", out_.Path() / "d2");
  fs::create_directory_symlink("d1", out_.Path() / "d3");
  std::ofstream(out_ / "d1/y.png") << "old y";
  std::ofstream(out_ / "h-1.png") << "old h-1";
  fs::create_hard_link(out_.Path() / "h-1.png", out_.Path() / "h-3.png");
  std::ofstream(out_ / "s-1.png") << "old s-1";
  fs::create_symlink("s-1.png", out_.Path() / "s-2.png");
  // Two names of one file that a padded pattern reaches with seeds 5 and 7. The range 0-999999
  // must find the same pair, so the check has to hold for a very long range too.
  std::ofstream(out_ / "z-05.png") << "old z-05";
  fs::create_hard_link(out_.Path() / "z-05.png", out_.Path() / "z-07.png");
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // after "landscape-render: "
  } cases[] = {
      {{"--out", "SVGA256.BGI"}, "--out 'SVGA256.BGI' is the driver file SVGA256.BGI"},
      {{"--out", "./SVGA256.BGI"}, "--out './SVGA256.BGI' is the driver file SVGA256.BGI"},
      {{"--out", "driver-link.png"}, "--out 'driver-link.png' is the driver file SVGA256.BGI"},
      {{"--count", "3", "--out", "driver-%d.png"},
       "--out 'driver-2.png' is the driver file SVGA256.BGI"},
      {{"--trace", "driver-symlink.txt"},
       "--trace 'driver-symlink.txt' is the driver file SVGA256.BGI"},
      {{"--trace", out_ / "SVGA256.BGI"},
       "--trace '" + out_ / "SVGA256.BGI" + "' is the driver file SVGA256.BGI"},
      {{"--out", "new.png", "--trace", "new.png"},
       "--trace 'new.png' is also the file of picture 1"},
      {{"--count", "3", "--out", "p-%d.png", "--trace", "./p-2.png"},
       "--trace './p-2.png' is also the file of picture 2"},
      {{"--out", "picture.png", "--trace", "picture-link.txt"},
       "--trace 'picture-link.txt' is also the file of picture 1"},
      {{"--count", "3", "--out", "l-%d.png"}, "--out 'l-2.png' is the file of the standard output"},
      {{"--seed", "1-3", "--jobs", "3", "--out", "d%d/x.png"},
       "--out 'd2/x.png' is also the file of seed 1"},
      {{"--seed", "1-2", "--out", "d%d/y.png"}, "--out 'd2/y.png' is also the file of seed 1"},
      {{"--count", "3", "--out", "h-%d.png"}, "--out 'h-3.png' is also the file of picture 1"},
      {{"--count", "2", "--out", "s-%d.png"}, "--out 's-2.png' is also the file of picture 1"},
      {{"--seed", "5-7", "--out", "z-%02d.png"}, "--out 'z-07.png' is also the file of seed 5"},
      {{"--seed", "0-999999", "--out", "z-%02d.png"},
       "--out 'z-07.png' is also the file of seed 5"},
      {{"--out", "-", "--trace", "-"}, "--out '-' and --trace '-' both name the standard output"},
      {{"--out", "/dev/stdout", "--trace", "listing.txt"},
       "--out '/dev/stdout' and --trace 'listing.txt' both name the standard output"},
  };
  // Taken once, before the first case: a refused command may change nothing, so every case is held
  // to the same contents and names.
  const std::map<std::string, std::string> before = Contents(out_.Path());
  const std::vector<std::string> entries = out_.Entries();
  for (const Case& c : cases) {
    std::string shown = testing::PrintToString(c.arguments);
    // The seed comes first so that a case with its own --seed replaces it, as the last value
    // counts.
    std::vector<std::string> arguments{"--seed", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandResult result = Finish(Start(arguments, out_.Path(), out_ / "listing.txt"));
    EXPECT_EQ(result.exit_code, 2) << shown;
    EXPECT_EQ(result.errors, "landscape-render: " + c.error + "\n") << shown;
    EXPECT_EQ(out_.Entries(), entries) << shown;
    // The standard output's file was emptied by the redirection, as a shell's `>` does.
    std::map<std::string, std::string> after = Contents(out_.Path());
    // listing.txt and l-2.png are one file, so the redirection emptied both names, and both are
    // set back before comparing.
    after[out_ / "listing.txt"] = after[out_ / "l-2.png"] = "old listing";
    EXPECT_TRUE(after == before) << shown;
    EXPECT_EQ(result.output, "") << shown;
    // Writes into the existing file and does not make a new one, so l-2.png stays linked to it for
    // the next case.
    std::ofstream(out_ / "listing.txt") << "old listing";
  }
}

// `--out -`, and any name of the standard output's own file, write the picture there, byte
// for byte the file of `--out FILE`; the list goes to the standard error.
TEST_F(RenderCommandTest, PictureOnTheStandardOutputIsTheFileOfItsName) {
  ScratchFolder alone;
  ASSERT_EQ(Run({"--seed", "5", "--title-draws", "3", "--out", alone / "p.png"}).exit_code, 0);
  const std::string expected = ReadWhole(alone / "p.png");
  ASSERT_FALSE(expected.empty());
  const std::string output = logs_ / "output";
  struct Case {
    std::string name;
    bool pipe;  // else a file
  } cases[] = {{"-", false}, {"/dev/stdout", false}, {"/proc/self/fd/1", false}, {output, false},
               {"-", true},  {"/dev/stdout", true},  {"/proc/self/fd/1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.pipe ? " into a pipe" : " into a file"));
    // -1 marks a case without a pipe; the function run in the child looks at it and then leaves
    // the log file as standard output.
    int ends[2] = {-1, -1};
    if (c.pipe) {
      ASSERT_EQ(pipe(ends), 0);
    }
    pid_t pid =
        Start({"--seed", "5", "--title-draws", "3", "--out", c.name}, out_.Path(), "", [&ends] {
          if (ends[1] < 0) return;
          dup2(ends[1], STDOUT_FILENO);
          // Both original ends are closed in the child once the copy is in place, so the program
          // holds no more than its standard output.
          close(ends[0]);
          close(ends[1]);
        });
    std::string piped;
    if (c.pipe) {
      // The parent's own writing end must go, or the read below would never see the end of the
      // data.
      close(ends[1]);
      char bytes[65536];
      ssize_t count;
      // The pipe is emptied before Finish: a picture larger than the pipe's buffer would block the
      // program, and waiting for its end first would last forever.
      while ((count = read(ends[0], bytes, sizeof bytes)) > 0) {
        piped.append(bytes, static_cast<std::size_t>(count));
      }
      close(ends[0]);
    }
    CommandResult result = Finish(pid);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_TRUE((c.pipe ? piped : result.output) == expected);
    EXPECT_EQ(result.errors, c.name + " seed 5 picture 1\n");
    // The names must be taken for the standard output itself and must leave no file in the working
    // folder, not even one called "-".
    EXPECT_EQ(out_.Entries(), std::vector<std::string>{});
  }
}

// The list names each file on one line that acts on no terminal: a name with a control
// character or a byte that is no UTF-8 appears escaped, as messages quote it; any other
// name as it was given. The files themselves have the names given.
TEST_F(RenderCommandTest, ListedNamesAreEscapedWhereTheyHoldControlCharacters) {
  const std::string folder = out_.Path().string();
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    // Escaped bytes appear in octal: 0x1B as \033 and 0xC3 as \303. A lone 0xC3 begins a two-byte
    // character that never comes, so it is escaped, while 0xC3 0xA9 is a whole one and stays, as
    // does the apostrophe beside it.
    std::string listing;
  } cases[] = {
      {{"--seed", "1", "--out", out_ / "\x1B[31mred.png"},
       {"\x1B[31mred.png"},
       "$'" + folder + "/\\033[31mred.png' seed 1 picture 1\n"},
      {{"--seed", "1", "--count", "2", "--out", out_ / "two\nlines-%d.png"},
       {"two\nlines-1.png", "two\nlines-2.png"},
       "$'" + folder + "/two\\nlines-1.png' seed 1 picture 1\n$'" + folder +
           "/two\\nlines-2.png' seed 1 picture 2\n"},
      {{"--seed", "7-8", "--out", out_ / "\xC3-%d.png"},
       {"\xC3-7.png", "\xC3-8.png"},
       "$'" + folder + "/\\303-7.png' seed 7 picture 1\n$'" + folder +
           "/\\303-8.png' seed 8 picture 1\n"},
      {{"--seed", "1", "--out", out_ / "it's caf\xC3\xA9.png"},
       {"it's caf\xC3\xA9.png"},
       out_ / "it's caf\xC3\xA9.png" + " seed 1 picture 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    CommandResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.output, c.listing);
    EXPECT_EQ(out_.Entries(), c.files);
  }
}

// A standard output closed at start is not there (it is /dev/null then): the picture or the
// trace asked of it is a one-line error and exit code 1, as GNU tools report it, with nothing
// written; the list alone goes nowhere, as into /dev/null. A PNG picture is not written into
// a terminal, as gzip keeps its data off one.
TEST_F(RenderCommandTest, OutputsTheStandardOutputCannotTakeAreErrors) {
  int master = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  // Lets the reading function below return when the terminal has nothing more, where a blocking
  // read would hold up the test.
  fcntl(master, F_SETFL, O_NONBLOCK);
  const std::string closed =
      "landscape-render: cannot write the standard output: Bad file descriptor\n";
  const std::string on_terminal =
      "landscape-render: a PNG picture is not written to a terminal: redirect the standard "
      "output or give --out a file name\n";
  const std::function<void()> close_output = [] { close(STDOUT_FILENO); };
  const std::function<void()> output_on_terminal = [terminal] { dup2(terminal, STDOUT_FILENO); };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    // A reference, so the functions it names must outlive the loop; they are variables of the test
    // for that reason.
    const std::function<void()>& prepare;
    int exit_code;
    std::string errors;
    std::vector<std::string> files;  // besides the driver file
  } cases[] = {
      {"the picture, closed", {"--out", "-"}, close_output, 1, closed, {}},
      {"the picture by another name, closed",
       {"--out", "/dev/stdout"},
       close_output,
       1,
       closed,
       {}},
      {"the trace, closed", {"--out", "p.png", "--trace", "-"}, close_output, 1, closed, {}},
      {"the list alone, closed", {"--out", "p.png"}, close_output, 0, "", {"p.png"}},
      {"the picture, a terminal", {"--out", "-"}, output_on_terminal, 1, on_terminal, {}},
      {"the picture by another name, a terminal",
       {"--out", "/dev/stdout"},
       output_on_terminal,
       1,
       on_terminal,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    fs::copy_file("SVGA256.BGI", out_.Path() / "SVGA256.BGI");
    std::vector<std::string> arguments{"--seed", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    pid_t pid = Start(arguments, out_.Path(), "", c.prepare);
    // The terminal is read meanwhile, so that a picture written there cannot block the run.
    std::string shown;
    int status = 0;
    const auto read_terminal = [&] {
      char bytes[4096];
      ssize_t count;
      while ((count = read(master, bytes, sizeof bytes)) > 0) {
        shown.append(bytes, static_cast<std::size_t>(count));
      }
    };
    bool ended = WaitFor([&] {
      read_terminal();
      // Each poll empties the terminal first and then asks for the end, so both go on together
      // without a second thread.
      return waitpid(pid, &status, WNOHANG) == pid;
    });
    ASSERT_TRUE(ended) << "still running after a minute";
    // Once more after the end, for bytes written between the last read and the exit.
    read_terminal();
    CommandResult result = Collect(status);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.errors, c.errors);
    std::vector<std::string> files = out_.Entries();
    std::erase(files, "SVGA256.BGI");
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(shown.size(), 0u) << "bytes written to the terminal";
  }
  close(master);
  close(terminal);
}

// As `seq 1000000 | head` ends: a reader that goes away ends the program by SIGPIPE, with no
// message and no temporary; with SIGPIPE ignored at start it is a write error.
TEST_F(RenderCommandTest, ClosedPipeOnTheStandardOutputEndsQuietly) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::size_t bytes_read;  // before the reader goes away; 0: the first line
  } cases[] = {
      {"the listing", {"--seed", "1", "--count", "100000", "--out", out_ / "p-%06d.png"}, 0},
      {"the trace", {"--seed", "1", "--out", out_ / "p-1.png", "--trace", "-"}, 0},
      {"the picture", {"--seed", "1", "--out", "-"}, 8},
      {"a seed range's listing",
       {"--seed", "1-900000", "--jobs", "2", "--out", out_ / "p-%06d.png"},
       0},
  };
  for (const Case& c : cases) {
    for (bool ignored : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ignored ? ", SIGPIPE ignored" : ""));
      fs::remove_all(out_.Path());
      fs::create_directory(out_.Path());
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      // A small pipe, so that the writer meets the closed end however fast it is.
      fcntl(ends[1], F_SETPIPE_SZ, 4096);
      // The child ends up with the pipe as standard output and no other copy of it. That includes
      // the reading end: if the program held it, the pipe would never count as closed and no write
      // would fail.
      pid_t pid = Start(c.arguments, fs::current_path(), "", [&ends, ignored] {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (ignored) signal(SIGPIPE, SIG_IGN);
      });
      // Without this the test itself would keep the pipe open for writing, and the reading below
      // would hang if the program ended early.
      close(ends[1]);
      std::string taken;
      char byte;
      // Taken byte by byte, so that the reader stops right after the first line, or after 8 bytes
      // of the picture, and leaves the rest unread.
      while ((c.bytes_read == 0 ? taken.find('\n') == std::string::npos
                                : taken.size() < c.bytes_read) &&
             read(ends[0], &byte, 1) == 1) {
        taken += byte;
      }
      // From here on nobody can read the pipe. The program's next write raises SIGPIPE, or fails
      // with "Broken pipe" where that signal is ignored.
      close(ends[0]);
      CommandResult result = Finish(pid);
      EXPECT_FALSE(taken.empty());
      if (ignored) {
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.errors,
                  "landscape-render: cannot write the standard output: Broken pipe\n");
      } else {
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.errors, "");
      }
      std::vector<std::string> entries = out_.Entries();
      EXPECT_EQ(Temporaries(entries), std::vector<std::string>{});
      // Files finished before the pipe closed may stay, however many there are, but each must be
      // complete.
      for (const std::string& name : entries) EXPECT_TRUE(ReadPng(out_ / name)) << name;
    }
  }
}

TEST_F(RenderCommandTest, TraceOnTheStandardOutputSendsTheListingToTheStandardError) {
  ShownPictures("xc", 4321, 1);
  // Taken at once and kept, since every case below is compared with this one trace and the
  // recorder gives it out only once.
  const std::string trace = TakeTrace();
  const std::string listing =
      out_ / "p-1.png" + " seed 4321 picture 1\n" + out_ / "p-2.png" + " seed 4321 picture 2\n";
  const std::string output = logs_ / "output";
  struct Case {
    std::string trace_name;
    bool errors_too;  // the standard error is the standard output's file too
  } cases[] = {{"-", false}, {"/dev/stdout", false}, {output, false}, {"-", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace_name + (c.errors_too ? " 2>&1" : ""));
    pid_t pid = Start(
        {"--seed", "4321", "--keys", "xc", "--out", out_ / "p-%d.png", "--trace", c.trace_name},
        fs::current_path(), "", [&c] {
          // The copied descriptor shares its file position with the first, so the two outputs
          // follow each other in the file and do not overwrite one another.
          if (c.errors_too) dup2(STDOUT_FILENO, STDERR_FILENO);
        });
    CommandResult result = Finish(pid);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    if (!c.errors_too) {
      // Compared whole: a diff of two traces of megabytes is too slow to print.
      EXPECT_TRUE(result.output == trace)
          << result.output.size() << " bytes on the standard output, " << trace.size()
          << " in the trace";
      EXPECT_EQ(result.errors, listing);
      continue;
    }
    // One file: every line whole, the trace's lines in their order.
    std::string trace_lines, listing_lines;
    std::istringstream lines(result.output);
    // The lists are told apart by the text that only a listing line holds. A line broken by the
    // other output would end up in the wrong part or differ there, so both comparisons would
    // notice it.
    for (std::string line; std::getline(lines, line);) {
      (line.find(" seed 4321 picture ") != std::string::npos ? listing_lines : trace_lines) +=
          line + "\n";
    }
    EXPECT_TRUE(trace_lines == trace)
        << trace_lines.size() << " bytes of trace lines, " << trace.size() << " in the trace";
    EXPECT_EQ(listing_lines, listing);
  }
  // Both to /dev/null: nothing to keep apart, the list stays on the standard output.
  CommandResult result =
      Finish(Start({"--seed", "4321", "--out", out_ / "p-1.png", "--trace", "/dev/null"},
                   fs::current_path(), "/dev/null"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "");
}

TEST_F(RenderCommandTest, NamesOfTheLongestLengthCanBeWritten) {
  // With the digit from %d this makes 255 bytes, the longest name common Linux file systems take.
  // A temporary formed by adding to the name would be too long, so the program has to shorten it.
  const std::string picture(254, 'p');
  const std::string trace(255, 't');
  // A name of several-byte characters whose temporary must be cut between characters.
  std::string wide;
  while (wide.size() + 2 <= 255) wide += "\xC3\xA9";
  CommandResult result = Run(
      {"--seed", "1", "--keys", "xc", "--out", out_ / (picture + "%d"), "--trace", out_ / trace});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  // `wide` holds 127 characters of two bytes, 254 bytes in all, as a further one would pass 255.
  EXPECT_EQ(Run({"--seed", "1", "--out", out_ / wide}).exit_code, 0);
  EXPECT_EQ(out_.Entries(), (std::vector<std::string>{picture + "1", picture + "2", trace, wide}));
}

TEST_F(RenderCommandTest, WriteLimitsAreOneLineErrorsWithNoTemporary) {
  // Returns a function for the child to run; the limit passes through execv and leaves the test
  // process alone. A limit of 1 << 20 bytes lets the picture through and stops the trace.
  auto file_size_limit = [](rlim_t bytes) {
    return [bytes] {
      struct rlimit limit {
        bytes, bytes
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    };
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // after --seed 1 --out p.png
    std::function<void()> prepare;
    std::string error;                  // after "landscape-render: cannot write "
    std::vector<std::string> pictures;  // left in the folder
  } cases[] = {
      {"a picture over the file-size limit",
       {},
       file_size_limit(10000),
       "'" + out_ / "p.png" + "': File too large",
       {}},
      {"a trace over the file-size limit",
       {"--trace", out_ / "trace.txt"},
       file_size_limit(1 << 20),
       "'" + out_ / "trace.txt': File too large",
       {"p.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    std::vector<std::string> arguments{"--seed", "1", "--out", out_ / "p.png"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandResult result = Finish(Start(arguments, fs::current_path(), "", c.prepare));
    // Writing past the limit raises SIGXFSZ, which Start has set back to its default of ending the
    // process. The program must turn that into an ordinary error message.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors, "landscape-render: cannot write " + c.error + "\n");
    EXPECT_EQ(out_.Entries(), c.pictures);
  }
}

TEST_F(RenderCommandTest, SignalsDuringAWriteLeaveNoTemporary) {
  struct Case {
    int signal_number;
    bool ends;  // ended by the signal; else the run goes on and is then ended by SIGTERM
  } cases[] = {{SIGQUIT, true}, {SIGHUP, true}, {SIGPIPE, true}, {SIGWINCH, false}};
  auto no_core_file = [] {
    // SIGQUIT would otherwise dump core, and the limit of 0 keeps a core file from being written.
    struct rlimit none {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &none);
  };
  auto pictures = [this] {
    std::size_t count = 0;
    for (const std::string& name : out_.Entries()) count += name.ends_with(".png") ? 1 : 0;
    return count;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    pid_t pid = Start({"--seed", "3", "--count", "100000", "--out", out_ / "p-%06d.png", "--trace",
                       out_ / "trace.txt"},
                      fs::current_path(), "", no_core_file);
    // A picture's temporary is there while it is written.
    EXPECT_TRUE(WaitFor([&] {
      for (const std::string& name : out_.Entries()) {
        // Such a name is a picture still being written, so the signal sent next is aimed at the
        // middle of a write.
        if (name.starts_with("p-") && !name.ends_with(".png")) return true;
      }
      return false;
    }));
    kill(pid, c.signal_number);
    if (!c.ends) {
      std::size_t before = pictures();
      // The run must go on after SIGWINCH. Two more pictures are asked for because one may have
      // been nearly finished when the signal came.
      EXPECT_TRUE(WaitFor([&] { return pictures() >= before + 2; }));
      kill(pid, SIGTERM);
    }
    CommandResult result = Finish(pid);
    EXPECT_EQ(result.signal, c.ends ? c.signal_number : SIGTERM);
    std::vector<std::string> entries = out_.Entries();
    EXPECT_EQ(Temporaries(entries), std::vector<std::string>{});
    // All that is left must be pictures, so the trace of the interrupted run may not be there
    // either, neither finished nor in part.
    EXPECT_EQ(entries.size(), pictures());
    for (const std::string& name : entries) EXPECT_TRUE(ReadPng(out_ / name)) << name;
  }
}

// As after `nohup landscape-render --count 20 &`: a signal ignored at start stays ignored.
TEST_F(RenderCommandTest, SignalsIgnoredAtStartStayIgnored) {
  constexpr int Count = 20;
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(out_.Path());
    fs::create_directory(out_.Path());
    pid_t pid =
        Start({"--seed", "8", "--count", std::to_string(Count), "--out", out_ / "p-%02d.png"},
              fs::current_path(), "", [signal_number] { signal(signal_number, SIG_IGN); });
    // The signal is sent once the first picture is there, when the program has already set up its
    // own handling and most of the 20 pictures are still to come.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(out_.Path() / "p-01.png"); }));
    kill(pid, signal_number);
    CommandResult result = Finish(pid);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(out_.Entries().size(), static_cast<std::size_t>(Count));
    // Each of the pictures is listed as well as written, so the run went through to its normal
    // end.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), Count);
  }
}

}  // namespace
