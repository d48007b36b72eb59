#include "platform/driver_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with everything in it.
struct DriverFolder {
  DriverFolder() {
    std::string name = (fs::temp_directory_path() / "driver-file-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path = name;
  }
  ~DriverFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

TEST(DriverFileTest, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  DriverFolder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string fifo = folder.path / "SVGA256.BGI";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nobody writes into the FIFO: a blocking open would never return.
  EXPECT_FALSE(ReadDriverFile(fifo).has_value());
}

// The name is switched between the driver file and a FIFO as fast as possible while it is
// read: a file checked by its name and then opened is sometimes opened as the FIFO, and
// waits for ever for a writer. The reads run in a child that must end.
TEST(DriverFileTest, AFifoSwappedInWhileTheFileIsReadNeverBlocks) {
  DriverFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string name = folder.path / "SVGA256.BGI";
  const std::string regular = folder.path / "regular";
  const std::string fifo = folder.path / "fifo";
  std::ofstream(regular) << "SVGA256\nmode 2 640x480 256\n";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(link(regular.c_str(), name.c_str()), 0);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::thread swapper([&] {
      const std::string next = folder.path / "next";
      for (;;) {
        for (const std::string* source : {&fifo, &regular}) {
          if (link(source->c_str(), next.c_str()) != 0 || rename(next.c_str(), name.c_str()) != 0) {
            _exit(3);
          }
        }
      }
    });
    swapper.detach();
    for (int read = 0; read < 20000; ++read) {
      auto description = ReadDriverFile(name);
      if (description && description->name != "SVGA256") _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  pid_t ended = 0;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "reading the driver file blocked";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
