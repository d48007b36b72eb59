#include "tools/landscape_render/background_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "files/output_file.h"
#include "platform/signals.h"

namespace {

// Blocks of trace lines that may wait in the queue (about a megabyte each).
constexpr std::size_t MaxQueuedBlocks = 16;

// A closed pipe ends the program quietly by SIGPIPE, as it ends GNU tools, through the
// handler that removes the temporaries; with SIGPIPE ignored it stays a write error. The
// calling thread may hold the signal back: it waits for another thread to take it.
void EndIfPipeClosed(int error_number) {
  if (error_number != EPIPE || SignalIgnored(SIGPIPE)) return;
  kill(getpid(), SIGPIPE);
  while (true) pause();
}

// The message of a write error; a closed pipe ends the program instead.
std::string CannotWrite(const std::string& name, int error_number) {
  EndIfPipeClosed(error_number);
  return "cannot write " + name + ": " + std::strerror(error_number);
}

}  // namespace

BackgroundWriter::BackgroundWriter(WriterStreams streams, WriterThreads threads)
    : streams_(std::move(streams)) {
  synchronous_ = threads == WriterThreads::Caller || !StartThreads();
}

bool BackgroundWriter::StartThreads() {
  try {
    encoder_ = std::thread([this] { Encode(); });
  } catch (const std::system_error&) {
    return false;
  }
  // The handler must run on the thread that creates and renames the temporaries: it sees
  // the temporary's name only as that thread leaves it. The output thread, started after
  // this, keeps the signals blocked.
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    output_ = std::thread([this] { Output(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    encoder_.join();
    stopping_ = false;
    return false;
  }
  return true;
}

BackgroundWriter::~BackgroundWriter() {
  if (synchronous_) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_ && !picture_; });
    stopping_ = true;
  }
  changed_.notify_all();
  output_.join();
  encoder_.join();
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

bool BackgroundWriter::WaitIdle(std::unique_lock<std::mutex>& lock, std::string& error) {
  changed_.wait(lock, [this] { return !picture_; });
  if (error_.empty()) return true;
  // Each failure is reported once.
  error = std::move(error_);
  error_.clear();
  return false;
}

bool BackgroundWriter::Write(const std::string& file_name, const ScreenPicture& picture,
                             PngTexts texts, std::string line, std::string& error) {
  if (synchronous_) {
    Job job;
    job.is_picture = true;
    job.line = std::move(line);
    return WritePicture(file_name, picture, texts, error) && WriteOutput(job, error);
  }
  std::unique_lock lock(mutex_);
  if (!WaitIdle(lock, error)) return false;
  picture_ = Picture{file_name,
                     {picture.pixels, picture.pixels + std::ptrdiff_t{ScreenWidth} * ScreenHeight},
                     *picture.dac,
                     picture.scale,
                     std::move(texts)};
  Job job;
  job.is_picture = true;
  job.picture_number = ++pictures_queued_;
  job.line = std::move(line);
  jobs_.push_back(std::move(job));
  lock.unlock();
  changed_.notify_all();
  return true;
}

void BackgroundWriter::Trace(std::vector<char>& block) {
  if (synchronous_) {
    Job job;
    job.trace.swap(block);
    std::string ignored;  // reported at the next picture or at the end
    WriteOutput(job, ignored);
    block.swap(job.trace);
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return blocks_queued_ < MaxQueuedBlocks; });
  Job job;
  job.picture_number = pictures_queued_;
  job.trace.swap(block);
  if (!spare_blocks_.empty()) {
    block.swap(spare_blocks_.back());
    spare_blocks_.pop_back();
  }
  jobs_.push_back(std::move(job));
  ++blocks_queued_;
  lock.unlock();
  changed_.notify_all();
}

bool BackgroundWriter::Finish(std::string& error) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_ && !picture_; });
  // Both threads are idle: the last lines of the trace are flushed here.
  if (streams_.trace != nullptr && !failed_) {
    errno = 0;
    if (std::fflush(streams_.trace) != 0 || std::ferror(streams_.trace) != 0) {
      int error_number = trace_errno_ != 0 ? trace_errno_ : errno != 0 ? errno : EIO;
      error_ = CannotWrite(streams_.trace_name, error_number);
      failed_ = true;
    }
  }
  return WaitIdle(lock, error);
}

void BackgroundWriter::Encode() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return picture_ || stopping_; });
    if (!picture_) return;
    bool skip = failed_;
    lock.unlock();
    // The picture stays in hand, untouched by the other threads, until it is encoded.
    std::string error;
    const Picture& picture = *picture_;
    bool written =
        skip || WritePicture(picture.file_name,
                             ScreenPicture{picture.pixels.data(), &picture.dac, picture.scale},
                             picture.texts, error);
    lock.lock();
    if (!written) {
      error_ = error;
      failed_ = true;
      failed_picture_ = pictures_encoded_ + 1;
    }
    picture_.reset();
    ++pictures_encoded_;
    changed_.notify_all();
  }
}

bool BackgroundWriter::WritePicture(const std::string& file_name, const ScreenPicture& picture,
                                    const PngTexts& texts, std::string& error) const {
  if (streams_.picture == nullptr) return WritePngFile(file_name, picture, texts, error);
  std::string problem;
  if (WritePng(streams_.picture, picture, texts, problem)) return true;
  error = "cannot write " + streams_.picture_name + ": " + problem;
  return false;
}

bool BackgroundWriter::WriteOutput(Job& job, std::string& error) {
  if (!job.is_picture) {
    // A failure shows in the stream's error flag; it is reported at the next picture, which
    // is still written, or at the end.
    std::string_view lines = formatter_.Lines(job.trace.data(), job.trace.size());
    errno = 0;
    if (std::fwrite(lines.data(), 1, lines.size(), streams_.trace) != lines.size() &&
        trace_errno_ == 0) {
      trace_errno_ = errno;
      EndIfPipeClosed(trace_errno_);
    }
    return true;
  }
  // The trace so far goes out in whole lines before the listing line, so the two never
  // break each other's lines even when both streams lead to one file.
  if (streams_.trace != nullptr) {
    errno = 0;
    if (std::fflush(streams_.trace) != 0 || std::ferror(streams_.trace) != 0) {
      error = CannotWrite(streams_.trace_name, trace_errno_ != 0 ? trace_errno_
                                               : errno != 0      ? errno
                                                                 : EIO);
      return false;
    }
  }
  if (!job.line.empty()) {
    std::fputs(job.line.c_str(), streams_.listing);
    if (std::fflush(streams_.listing) != 0) {
      error = CannotWrite(streams_.listing_name, errno);
      return false;
    }
  }
  return true;
}

void BackgroundWriter::Output() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    // A picture's line waits for its file.
    if (job.is_picture) {
      changed_.wait(lock, [&] { return pictures_encoded_ >= job.picture_number; });
    }
    bool before_failed_picture =
        !job.is_picture && failed_picture_ != 0 && job.picture_number < failed_picture_;
    bool skip = failed_ && !before_failed_picture;
    lock.unlock();
    std::string error;
    bool written = skip || WriteOutput(job, error);
    lock.lock();
    if (!written) {
      error_ = error;
      failed_ = true;
    }
    if (!job.is_picture) {
      --blocks_queued_;
      // Kept at its size, so that the recorder need not clear it again before reuse.
      if (spare_blocks_.size() < MaxQueuedBlocks) spare_blocks_.push_back(std::move(job.trace));
    }
    busy_ = false;
    changed_.notify_all();
  }
}
