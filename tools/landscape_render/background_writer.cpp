#include "tools/landscape_render/background_writer.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "files/output_file.h"

namespace {

// Blocks of trace lines that may wait in the queue (about a megabyte each).
constexpr std::size_t MaxQueuedBlocks = 16;

std::string CannotWrite(const std::string& name, int error_number) {
  return "cannot write " + name + ": " + std::strerror(error_number);
}

}  // namespace

BackgroundWriter::BackgroundWriter(WriterStreams streams)
    : streams_(std::move(streams)), encoder_([this] { Encode(); }) {
  // The handler must run on the thread that creates and renames the temporaries: it sees
  // the temporary's name only as that thread leaves it. The output thread, started after
  // this, keeps the signals blocked.
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  output_ = std::thread([this] { Output(); });
}

BackgroundWriter::~BackgroundWriter() {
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
        skip || WritePngFile(picture.file_name,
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

bool BackgroundWriter::WriteOutput(Job& job, std::string& error) {
  if (!job.is_picture) {
    // A failure shows in the stream's error flag; it is reported at the next picture, which
    // is still written, or at the end.
    std::string_view lines = formatter_.Lines(job.trace.data(), job.trace.size());
    errno = 0;
    if (std::fwrite(lines.data(), 1, lines.size(), streams_.trace) != lines.size() &&
        trace_errno_ == 0) {
      trace_errno_ = errno;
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
