#include "tools/landscape_render/background_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <variant>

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

BackgroundWriter::BackgroundWriter(WriterStreams streams, WriterThreads threads,
                                   std::function<void()> file_written)
    : streams_(std::move(streams)), file_written_(std::move(file_written)) {
  threads_ = threads == WriterThreads::Own && StartThreads();
}

bool BackgroundWriter::StartThreads() {
  try {
    encoder_ = std::thread([this] { EncodeLoop(); });
  } catch (const std::system_error&) {
    return false;
  }
  // The handler must run on the thread that creates and renames the temporaries: it sees
  // the temporary's name only as that thread leaves it. The output thread, started after
  // this, keeps the signals blocked.
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    output_ = std::thread([this] { OutputLoop(); });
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
  if (!threads_) return;
  {
    Lock lock(mutex_);
    changed_.wait(lock, [this] { return Idle(); });
    stopping_ = true;
  }
  changed_.notify_all();
  output_.join();
  encoder_.join();
  sigset_t signals = TemporarySignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

bool BackgroundWriter::TakeError(std::string& error) {
  if (error_.empty()) return false;
  error = std::move(error_);
  error_.clear();
  return true;
}

bool BackgroundWriter::Write(const std::string& file_name, const ScreenPicture& picture,
                             const std::optional<OutputSize>& size, PngTexts texts,
                             std::string line, std::string& error) {
  Lock lock(mutex_);
  changed_.wait(lock, [this] { return !picture_; });
  if (TakeError(error)) return false;
  Picture& queued = picture_.emplace();
  queued.file_name = file_name;
  queued.texts = std::move(texts);
  queued.shown = picture;
  queued.size = size;
  // Encoded in line, the picture is written before this returns, while the caller's screen
  // is still the same: only a thread of its own needs a copy.
  if (threads_) {
    queued.pixels.assign(picture.pixels,
                         picture.pixels + std::ptrdiff_t{ScreenWidth} * ScreenHeight);
    queued.dac = *picture.dac;
    queued.shown.pixels = queued.pixels.data();
    queued.shown.dac = &queued.dac;
  }
  Job job;
  job.is_picture = true;
  job.picture_number = ++pictures_queued_;
  job.line = std::move(line);
  jobs_.push_back(std::move(job));
  Advance(lock);
  return true;
}

void BackgroundWriter::Trace(std::vector<char>& block) {
  Lock lock(mutex_);
  changed_.wait(lock, [this] { return blocks_queued_ < MaxQueuedBlocks; });
  Job job;
  job.picture_number = pictures_queued_;
  job.trace.swap(block);
  jobs_.push_back(std::move(job));
  ++blocks_queued_;
  Advance(lock);
  if (!lock.owns_lock()) lock.lock();
  if (!spare_blocks_.empty()) {
    block.swap(spare_blocks_.back());
    spare_blocks_.pop_back();
  }
}

bool BackgroundWriter::Finish(std::string& error) {
  Lock lock(mutex_);
  changed_.wait(lock, [this] { return Idle(); });
  // Nothing is being written: the last lines of the trace are flushed here.
  if (streams_.trace != nullptr && !failed_) {
    errno = 0;
    if (std::fflush(streams_.trace) != 0 || std::ferror(streams_.trace) != 0) {
      int error_number = trace_errno_ != 0 ? trace_errno_ : errno != 0 ? errno : EIO;
      error_ = CannotWrite(streams_.trace_name, error_number);
      failed_ = true;
    }
  }
  return !TakeError(error);
}

void BackgroundWriter::Advance(Lock& lock) {
  if (threads_) {
    lock.unlock();
    changed_.notify_all();
    return;
  }
  while (EncodeNext(lock) || OutputNext(lock)) {
  }
}

void BackgroundWriter::EncodeLoop() {
  Lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return picture_ || stopping_; });
    if (!EncodeNext(lock)) return;
  }
}

void BackgroundWriter::OutputLoop() {
  Lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return OutputDue() || stopping_; });
    if (!OutputNext(lock)) return;
  }
}

bool BackgroundWriter::EncodeNext(Lock& lock) {
  if (!picture_) return false;
  bool skip = failed_;
  lock.unlock();
  // The picture stays in hand, untouched by the other steps, until it is encoded.
  std::string error;
  bool written = skip || WritePicture(*picture_, error);
  // Before the next picture is encoded, so that at most one complete file is not yet told.
  if (written && !skip && file_written_) file_written_();
  lock.lock();
  if (!written) {
    error_ = error;
    failed_ = true;
    failed_picture_ = pictures_encoded_ + 1;
  }
  picture_.reset();
  ++pictures_encoded_;
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::OutputDue() const {
  // A picture's line waits for its file.
  return !jobs_.empty() &&
         (!jobs_.front().is_picture || pictures_encoded_ >= jobs_.front().picture_number);
}

bool BackgroundWriter::OutputNext(Lock& lock) {
  if (!OutputDue()) return false;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  busy_ = true;
  // What came before a picture that could not be written still goes out: the trace up to it,
  // and the lines of the files complete before it, however late the output thread gets to
  // them.
  bool before_failed_picture = failed_picture_ != 0 && job.picture_number < failed_picture_;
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
  return true;
}

bool BackgroundWriter::WritePicture(const Picture& picture, std::string& error) const {
  std::vector<uint32_t> image;
  PngPicture shown = picture.shown;
  if (picture.size)
    shown = SizedPicture(picture.shown.pixels, *picture.shown.dac, *picture.size, image);
  if (streams_.picture == nullptr) {
    return WritePngFile(picture.file_name, shown, picture.texts, error);
  }
  std::string problem;
  bool written = std::visit(
      [&](const auto& either) {
        return WritePng(streams_.picture, either, picture.texts, problem);
      },
      shown);
  if (written) return true;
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
