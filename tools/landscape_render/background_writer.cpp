#include "tools/landscape_render/background_writer.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/output_file.h"

BackgroundWriter::BackgroundWriter() : thread_([this] { Run(); }) {
  // The handler must run on the thread that creates and renames the temporaries: it sees
  // the temporary's name only as that thread leaves it.
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

bool BackgroundWriter::WaitIdle(std::unique_lock<std::mutex>& lock, std::string& error) {
  changed_.wait(lock, [this] { return !job_; });
  if (error_.empty()) return true;
  // Each failure is reported once.
  error = std::move(error_);
  error_.clear();
  return false;
}

bool BackgroundWriter::Write(const std::string& file_name, const ScreenPicture& picture,
                             PngTexts texts, std::string line, std::string& error) {
  std::unique_lock lock(mutex_);
  if (!WaitIdle(lock, error)) return false;
  job_ = Job{file_name,
             {picture.pixels, picture.pixels + std::ptrdiff_t{ScreenWidth} * ScreenHeight},
             *picture.dac,
             std::move(texts),
             std::move(line)};
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::Finish(std::string& error) {
  std::unique_lock lock(mutex_);
  return WaitIdle(lock, error);
}

void BackgroundWriter::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return job_ || stopping_; });
    if (!job_) return;
    lock.unlock();
    const Job& job = *job_;
    std::string error;
    bool written =
        WritePngFile(job.file_name, ScreenPicture{job.pixels.data(), &job.dac}, job.texts, error);
    if (written && !job.line.empty()) {
      std::fputs(job.line.c_str(), stdout);
      if (std::fflush(stdout) != 0) {
        error = std::string("cannot write the standard output: ") + std::strerror(errno);
        written = false;
      }
    }
    lock.lock();
    if (!written) error_ = error;
    job_.reset();
    changed_.notify_all();
  }
}
