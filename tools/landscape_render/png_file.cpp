/*
 * Writes a picture so that its name shows either the old file or the complete new one: the data
 * goes to a temporary beside the target, which is renamed over it at the end. While the temporary
 * is pending its path sits in globals that the signal handler reads, so only one file can be
 * written at a time. The handler takes part only once RemoveTemporaryOnSignals has installed it.
 */
#include "tools/landscape_render/png_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The temporary being written, for the signal handler: set and cleared with the signals
// blocked, so the handler never sees a half-copied name.
constexpr std::size_t MaxPathBytes = 4096;
volatile sig_atomic_t temporary_pending = 0;
char temporary_path[MaxPathBytes + 1];

void RemoveTemporaryAndEnd(int signal_number) {
  if (temporary_pending) unlink(temporary_path);
  // The signal is blocked while its handler runs, so raise takes effect on return and the process
  // ends by that signal.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : HandledSignals) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

std::string ErrorText(int error_number) {
  return std::strerror(error_number);
}

// umask can only be read by setting it, so it is put back at once; a mask of 022 gives 0644.
mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WritePngFile(const std::string& file_name, const ScreenPicture& picture, const PngTexts& texts,
                  std::string& error) {
  auto fail = [&](const std::string& problem) {
    error = "cannot write " + file_name + ": " + problem;
    return false;
  };
  struct stat existing;
  if (stat(file_name.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return fail("not a regular file");
  }
  std::string temporary = file_name + ".XXXXXX";
  if (temporary.size() > MaxPathBytes) return fail(ErrorText(ENAMETOOLONG));

  std::FILE* file = nullptr;
  {
    SignalsBlocked blocked;
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return fail(ErrorText(errno));
    std::memcpy(temporary_path, temporary.c_str(), temporary.size() + 1);
    temporary_pending = 1;
    // mkstemp makes the file private to its owner, hence the change of mode.
    if (fchmod(descriptor, CreationMode()) == 0) file = fdopen(descriptor, "wb");
    if (file == nullptr) {
      // Saved first, since close and unlink may change errno.
      int error_number = errno;
      close(descriptor);
      unlink(temporary_path);
      temporary_pending = 0;
      return fail(ErrorText(error_number));
    }
  }
  std::string problem;
  bool written = WritePng(file, picture, texts, problem);
  // Buffered data may fail to be written only here; an earlier problem from WritePng is kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    problem = ErrorText(errno);
  }
  SignalsBlocked blocked;
  if (written && rename(temporary_path, file_name.c_str()) != 0) {
    written = false;
    problem = ErrorText(errno);
  }
  if (!written) unlink(temporary_path);
  temporary_pending = 0;
  return written || fail(problem);
}

void RemoveTemporaryOnSignals() {
  for (int signal_number : HandledSignals) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (int blocked : HandledSignals) sigaddset(&action.sa_mask, blocked);
    sigaction(signal_number, &action, nullptr);
  }
}
