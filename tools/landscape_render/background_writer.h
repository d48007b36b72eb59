// Writes PNG files and the trace on threads of their own, so the next picture is drawn while
// the last one is encoded and the trace written. Pictures and blocks of trace lines go out in
// the order they were queued: the trace so far is written before a picture's listing line,
// never after it. One picture is encoded at a time: a new one waits for the last to be
// encoded. When the threads cannot start, or the caller asks for it, the same queue is worked
// off in line: each call does the work it queued before it returns.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/png_file.h"
#include "platform/trace.h"
#include "tools/landscape_render/sized_picture.h"

// Where the listing lines and the trace go, with their names for errors.
struct WriterStreams {
  std::FILE* listing = stdout;
  std::string listing_name = "the standard output";
  std::FILE* trace = nullptr;  // none
  std::string trace_name;
  // The stream the one picture is written to instead of its file; none: the file.
  std::FILE* picture = nullptr;
  std::string picture_name;
};

// Where the writer encodes and writes.
enum class WriterThreads {
  Own,     // threads of its own, beside the drawing
  Caller,  // the caller's: for a process whose processors are all busy drawing already
};

class BackgroundWriter {
 public:
  // Starts the writing threads. From then on the signals that remove temporaries reach only
  // the encoding thread, which makes and renames them. When a thread cannot start, or with
  // `WriterThreads::Caller`, the writer works on the caller's thread, which keeps the
  // signals. `file_written`, when given, is called once each picture's file is complete,
  // on the thread that wrote it and before the next picture is encoded.
  explicit BackgroundWriter(WriterStreams streams = {}, WriterThreads threads = WriterThreads::Own,
                            std::function<void()> file_written = {});
  // Waits for everything queued, then ends the threads.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits until the last picture is encoded; when that or anything before failed, returns
  // false with the error (each failure once) and queues nothing. Otherwise queues the
  // picture (a copy, when the threads encode it); once its file is complete, the trace
  // queued before it is flushed and `line` (when not empty) printed on the listing stream.
  // With a `size`, the picture is written at that size (sized_picture.h).
  bool Write(const std::string& file_name, const ScreenPicture& picture,
             const std::optional<OutputSize>& size, PngTexts texts, std::string line,
             std::string& error);
  // Takes the contents of `block` (trace records, turned into lines on the output thread)
  // into the queue and leaves the storage of a written block in it for reuse. Waits while
  // many blocks are queued, so that a slow trace file holds the drawing back instead of
  // filling the memory.
  void Trace(std::vector<char>& block);
  // Waits until everything queued is written; false with the error when something failed
  // that was not reported yet.
  bool Finish(std::string& error);

 private:
  struct Picture {
    std::string file_name;
    ScreenPicture shown;  // the caller's screen when encoded in line, else the copy below
    std::vector<uint8_t> pixels;
    std::array<DacColor, NumDacEntries> dac;
    std::optional<OutputSize> size;
    PngTexts texts;
  };
  // In the output queue: a block of trace records, or the place of a picture's line.
  struct Job {
    bool is_picture = false;
    std::vector<char> trace;
    // A picture's number; for a block of the trace, the number of pictures queued before it.
    uint64_t picture_number = 0;
    std::string line;
  };
  using Lock = std::unique_lock<std::mutex>;

  bool StartThreads();
  // The threads' loops: each takes the next step of its kind as soon as it is due.
  void EncodeLoop();
  void OutputLoop();
  // After queueing: wakes the threads, or without them takes every step that is due.
  void Advance(Lock& lock);
  // Encodes the picture in hand; false when there is none.
  bool EncodeNext(Lock& lock);
  // Writes the first job of the output queue once it is due (a picture's line once its
  // file is complete); false when it is not.
  bool OutputNext(Lock& lock);
  bool OutputDue() const;
  bool Idle() const { return jobs_.empty() && !busy_ && !picture_; }
  // The failure not reported yet, handed over once; false when there is none.
  bool TakeError(std::string& error);
  bool WritePicture(const Picture& picture, std::string& error) const;
  bool WriteOutput(Job& job, std::string& error);

  const WriterStreams streams_;
  const std::function<void()> file_written_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The picture being encoded; its line is printed in its place in the output queue once as
  // many pictures are encoded as its number.
  std::optional<Picture> picture_;
  uint64_t pictures_queued_ = 0;
  uint64_t pictures_encoded_ = 0;
  std::deque<Job> jobs_;
  std::size_t blocks_queued_ = 0;
  bool busy_ = false;  // a job taken from the queue is being written
  std::vector<std::vector<char>> spare_blocks_;
  std::string error_;
  bool failed_ = false;  // from then on queued jobs are dropped
  // The picture that could not be written (0: none). The trace queued before it is still
  // written, so that a failed run's trace ends where the run did, however far the drawing
  // got meanwhile.
  uint64_t failed_picture_ = 0;
  TraceFormatter formatter_;  // used by the output step
  int trace_errno_ = 0;       // of the first trace write that failed; written by the output step
  bool stopping_ = false;
  bool threads_ = false;  // false: every step is taken in line, on the caller's thread
  std::thread encoder_;
  std::thread output_;
};
