// Writes PNG files on a thread of its own, so the next picture is drawn while the last one
// is encoded. One picture is in hand at a time: a new one waits for the last to be done.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/png_file.h"

class BackgroundWriter {
 public:
  // Starts the writing thread. From then on the signals that remove temporaries reach only
  // that thread, which makes and renames them.
  BackgroundWriter();
  // Waits for the last picture, then ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits until the last picture is written; when that failed, returns false with its error
  // (each failure once) and queues nothing. Otherwise copies the picture and queues it; `line`
  // (when not empty) is printed on standard output once the file is complete.
  bool Write(const std::string& file_name, const ScreenPicture& picture, PngTexts texts,
             std::string line, std::string& error);
  // Waits until the last picture is written; false with its error when that failed.
  bool Finish(std::string& error);

 private:
  struct Job {
    std::string file_name;
    std::vector<uint8_t> pixels;
    std::array<DacColor, NumDacEntries> dac;
    PngTexts texts;
    std::string line;
  };
  void Run();
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::string& error);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> job_;
  std::string error_;
  bool stopping_ = false;
  std::thread thread_;
};
