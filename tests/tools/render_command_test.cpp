// Runs the built landscape-render and checks its files against the same run made here, in
// this process, on the headless host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/graphics.h"
#include "platform/random.h"
#include "platform/trace.h"
#include "tests/support.h"
#include "tests/tools/tool_support.h"
#include "tools/landscape_render/keys.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // standard output
  std::string errors;  // standard error
};

std::string ReadWhole(const std::string& file_name) {
  std::ifstream file(file_name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

struct Shot {
  std::vector<uint8_t> pixels;
  std::array<DacColor, NumDacEntries> dac;
};

class RenderCommandTest : public PlatformTest {
 protected:
  // Starts landscape-render in `folder` with standard output and error going to files.
  pid_t Start(const std::vector<std::string>& arguments, const fs::path& folder,
              const std::string& output = "") {
    std::vector<char*> argv{const_cast<char*>(LANDSCAPE_RENDER_PATH)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::string output_file_name = output.empty() ? logs_ / "output" : output;
    std::string errors = logs_ / "errors";
    pid_t pid = fork();
    if (pid == 0) {
      int output_file = open(output_file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output_file < 0 || error_file < 0 || chdir(folder.c_str()) != 0 ||
          dup2(output_file, STDOUT_FILENO) < 0 || dup2(error_file, STDERR_FILENO) < 0) {
        _exit(127);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  CommandResult Finish(pid_t pid) {
    CommandResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = ReadWhole(logs_ / "output");
    result.errors = ReadWhole(logs_ / "errors");
    return result;
  }

  // Runs landscape-render to its end, by default from the repository root (the driver).
  CommandResult Run(const std::vector<std::string>& arguments,
                    const fs::path& folder = fs::current_path()) {
    return Finish(Start(arguments, folder));
  }

  // The pictures this process shows for the same keys, seed and title draws.
  std::vector<Shot> ShownPictures(const std::string& keys, uint32_t seed, int title_draws) {
    return ShownPictures(keys, title_draws, [seed] { UseFixedSeed(seed); });
  }

  // The same, with the seed fixed by `fix_seed` after the platform is reset.
  std::vector<Shot> ShownPictures(const std::string& keys, int title_draws,
                                  const std::function<void()>& fix_seed) {
    ParsedKeys parsed = ParseKeys(keys);
    EXPECT_EQ(parsed.error, "");
    Restart(KeyCodes(parsed.keys), title_draws);
    fix_seed();
    std::vector<Shot> shots;
    host_->OnPresent([&shots] {
      if (!GraphicsStarted()) return;
      const uint8_t* pixels = Framebuffer();
      shots.push_back({{pixels, pixels + std::ptrdiff_t{ScreenWidth} * ScreenHeight}, Dac()});
    });
    RunProgram();
    return shots;
  }

  static void ExpectFileHolds(const PngImage& image, const Shot& shot, const std::string& name) {
    EXPECT_EQ(image.width, 640u) << name;
    EXPECT_EQ(image.height, 480u) << name;
    EXPECT_EQ(image.bit_depth, 8) << name;
    EXPECT_EQ(image.colour_type, 3) << name;
    EXPECT_TRUE(image.pixels == shot.pixels) << name << ": the pixels differ";
    ASSERT_EQ(image.palette.size(), 256u) << name;
    for (std::size_t i = 0; i < 256; ++i) {
      const DacColor& entry = shot.dac[i];
      std::array<uint8_t, 3> widened{WidenComponent(entry.red), WidenComponent(entry.green),
                                     WidenComponent(entry.blue)};
      EXPECT_EQ(image.palette[i], widened) << name << " palette entry " << i;
    }
  }

  ScratchFolder out_;
  ScratchFolder logs_;
};

TEST_F(RenderCommandTest, EveryShownPictureIsAFileOfItsFramebufferAndDac) {
  struct Case {
    std::vector<std::string> arguments;  // besides --seed and --out
    std::string keys;                    // the same keys for this process
    int title_draws;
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
    fs::remove_all(out_.path());
    fs::create_directory(out_.path());
    std::vector<std::string> arguments{"--seed", "1234", "--out", out_ / "p-%d.png"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CommandResult result = Run(arguments);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, "");

    std::vector<Shot> shots = ShownPictures(c.keys, Seed, c.title_draws);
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
      ASSERT_GE(again.size(), n);
      ExpectFileHolds(*image, again[n - 1], name + " made again");
    }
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
    fs::remove_all(out_.path());
    fs::create_directory(out_.path());
    CommandResult result = Run({"--seed", c.seed, "--keys", c.keys, "--title-draws",
                                std::to_string(c.title_draws), "--out", out_ / "p-%d.png"});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    ASSERT_EQ(setenv("LANDSCAPE_SEED", c.seed.c_str(), 1), 0);
    bool accepted = false;
    std::vector<Shot> shots = ShownPictures(c.keys, c.title_draws, [&accepted] {
      UseFixedSeed(1);  // another seed, which the variable must replace
      accepted = UseSeedFromEnvironment();
    });
    unsetenv("LANDSCAPE_SEED");
    EXPECT_TRUE(accepted);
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
  ASSERT_EQ(Run({"--seed", "77", "--keys", "xcc", "--out", out_ / "p-%d.png"}).exit_code, 0);
  auto first = ReadPng(out_ / "p-1.png");
  ASSERT_TRUE(first);
  for (const char* name : {"p-2.png", "p-3.png"}) {
    auto recoloured = ReadPng(out_ / name);
    ASSERT_TRUE(recoloured) << name;
    EXPECT_TRUE(recoloured->pixels == first->pixels) << name;
  }
}

TEST_F(RenderCommandTest, SameSeedAndKeysGiveByteIdenticalFiles) {
  ScratchFolder second;
  for (const ScratchFolder* folder : {&out_, &second}) {
    CommandResult result = Run({"--seed", "99", "--keys", "x<F1>c", "--out", *folder / "p-%d.png"});
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  ASSERT_EQ(out_.Entries(), second.Entries());
  EXPECT_EQ(out_.Entries().size(), 4u);
  for (const std::string& name : out_.Entries()) {
    EXPECT_EQ(ReadWhole(out_ / name), ReadWhole(second / name)) << name;
  }
}

TEST_F(RenderCommandTest, TraceHoldsTheCallsOfTheRun) {
  CommandResult result = Run({"--seed", "4321", "--keys", "xc<F2>", "--title-draws", "3", "--out",
                              out_ / "p-%d.png", "--trace", logs_ / "trace.txt"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  ShownPictures("xc<F2>", 4321, 3);
  std::string trace = TakeTrace();
  EXPECT_EQ(LinesStartingWith(TraceLines(trace), "Random 71 ").size(), 3u);
  EXPECT_NE(trace.find("ReadKey 99\n"), std::string::npos);
  EXPECT_EQ(ReadWhole(logs_ / "trace.txt"), trace);
}

TEST_F(RenderCommandTest, BadInputIsAnErrorOfItsOwnWithNoFileWritten) {
  struct Case {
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
      {{"--count", "2x"}, "not '2x'"},
      {{"--title-draws", "0"}, "--title-draws needs a number from 1"},
      {{"--keys", "x<Foo>"}, "unknown key name <Foo>"},
      {{"--keys", "x<Esc"}, "'<' without a closing '>'"},
      {{"--keys", ""}, "--keys needs at least one key"},
      {{"--keys", "x\t"}, "character 0x09"},
      {{"--count", "2", "--keys", "xx"}, "--count and --keys cannot be given together"},
      {{"--count", "2", "--out", "p.png"}, "the --out pattern needs a %d for 2 pictures"},
      {{"--keys", "xc", "--out", "p.png"}, "needs a %d for 2 pictures"},
      {{"--out", "p-%d-%d.png"}, "more than one conversion"},
      {{"--out", "p-%s.png"}, "may hold only %d"},
      {{"--out", ""}, "the --out pattern is empty"},
      {{"--trace="}, "--trace needs a file name"},
  };
  for (const Case& c : cases) {
    CommandResult result = Run(c.arguments, out_.path());
    std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, 2) << shown;
    EXPECT_EQ(result.output, "") << shown;
    EXPECT_TRUE(result.errors.starts_with("landscape-render: ")) << shown << result.errors;
    EXPECT_NE(result.errors.find(c.error_part), std::string::npos) << shown << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << shown;
    EXPECT_TRUE(result.errors.ends_with("\n")) << shown;
    EXPECT_EQ(out_.Entries(), std::vector<std::string>{}) << shown;
  }
}

TEST_F(RenderCommandTest, UnwritableOutputIsAnErrorWithNoPictureLeft) {
  fs::create_directory(out_.path() / "locked");
  fs::permissions(out_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // after "landscape-render: cannot write "
  } cases[] = {
      {{"--out", out_ / "missing/p.png"}, out_ / "missing/p.png: No such file or directory"},
      {{"--out", "/dev/full"}, "/dev/full: not a regular file"},
      {{"--out", out_.path().string()}, out_.path().string() + ": not a regular file"},
      {{"--out", "/sys/landscape-%d.png"}, "/sys/landscape-1.png: "},
      {{"--trace", out_ / "missing/trace.txt"}, out_ / "missing/trace.txt: No such file"},
  };
  for (const Case& c : cases) {
    std::string shown = testing::PrintToString(c.arguments);
    CommandResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 1) << shown;
    EXPECT_EQ(result.output, "") << shown;
    EXPECT_TRUE(result.errors.starts_with("landscape-render: cannot write " + c.error))
        << shown << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << shown;
  }
  // A root user may write anywhere; everyone else may not write into a locked folder.
  if (geteuid() != 0) {
    CommandResult result = Run({"--out", out_ / "locked/p.png"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.errors,
              "landscape-render: cannot write " + out_ / "locked/p.png" + ": Permission denied\n");
  }
  EXPECT_TRUE(fs::is_empty(out_.path() / "locked"));
  EXPECT_EQ(out_.Entries(), std::vector<std::string>{"locked"});
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(RenderCommandTest, TraceOnAFullDeviceIsAnError) {
  CommandResult result = Run({"--seed", "1", "--trace", "/dev/full", "--out", out_ / "p.png"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors, "landscape-render: cannot write /dev/full: No space left on device\n");
}

TEST_F(RenderCommandTest, StandardOutputOnAFullDeviceIsAnError) {
  CommandResult result =
      Finish(Start({"--seed", "1", "--out", out_ / "p.png"}, fs::current_path(), "/dev/full"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors,
            "landscape-render: cannot write the standard output: No space left on device\n");
}

TEST_F(RenderCommandTest, FailureInTheMiddleKeepsTheFinishedFilesAndNoTemporary) {
  fs::create_directory(out_.path() / "p-2.png");
  CommandResult result = Run({"--seed", "5", "--count", "3", "--out", out_ / "p-%d.png"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, out_ / "p-1.png" + " seed 5 picture 1\n");
  EXPECT_EQ(result.errors,
            "landscape-render: cannot write " + out_ / "p-2.png" + ": not a regular file\n");
  EXPECT_EQ(out_.Entries(), (std::vector<std::string>{"p-1.png", "p-2.png"}));
  EXPECT_TRUE(ReadPng(out_ / "p-1.png"));
}

TEST_F(RenderCommandTest, MissingDriverFileStopsWithTheGraphicsError) {
  CommandResult result = Run({"--seed", "1"}, out_.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "BGI Error: Graphics not initialized (use InitGraph)\n");
  EXPECT_EQ(out_.Entries(), std::vector<std::string>{});
}

TEST_F(RenderCommandTest, SeedFromTheTimeOfDayIsPrintedAndStored) {
  fs::copy_file("SVGA256.BGI", out_.path() / "SVGA256.BGI");
  CommandResult result = Run({}, out_.path());
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::string before = "landscape-001.png seed ";
  const std::string after = " picture 1\n";
  ASSERT_TRUE(result.output.starts_with(before) && result.output.ends_with(after)) << result.output;
  std::string seed =
      result.output.substr(before.size(), result.output.size() - before.size() - after.size());
  ASSERT_TRUE(IsNumber(seed)) << result.output;
  EXPECT_LT(std::stoul(seed), 24u * 60 * 60 * 100);
  auto image = ReadPng(out_ / "landscape-001.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->texts["Seed"], seed);
  EXPECT_EQ(out_.Entries(), (std::vector<std::string>{"SVGA256.BGI", "landscape-001.png"}));
}

TEST_F(RenderCommandTest, InterruptedRunLeavesOnlyCompleteFiles) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(out_.path());
    fs::create_directory(out_.path());
    pid_t pid = Start({"--seed", "3", "--count", "100000", "--out", out_ / "p-%06d.png"},
                      fs::current_path());
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out_.path() / "p-000003.png") &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, signal_number);
    CommandResult result = Finish(pid);
    EXPECT_EQ(result.signal, signal_number);
    std::vector<std::string> entries = out_.Entries();
    EXPECT_GE(entries.size(), 3u);
    for (const std::string& name : entries) {
      EXPECT_TRUE(name.size() == 12 && name.starts_with("p-") && name.ends_with(".png") &&
                  IsNumber(name.substr(2, 6)))
          << name;
      EXPECT_TRUE(ReadPng(out_ / name)) << name;
    }
  }
}

TEST_F(RenderCommandTest, HelpIsShownOnStandardOutput) {
  CommandResult result = Run({"--help"}, out_.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.output.starts_with("Usage: landscape-render")) << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(out_.Entries(), std::vector<std::string>{});
}

}  // namespace
