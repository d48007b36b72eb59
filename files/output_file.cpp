#include "files/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/signals.h"

namespace {

// The temporaries being written (a picture and the trace), for the signal handler: set
// and cleared with the signals blocked, so the handler never sees a half-copied name.
constexpr int NumSlots = 2;
volatile sig_atomic_t temporary_pending[NumSlots] = {};
char temporary_path[NumSlots][MaxPathBytes + 1];

constexpr std::initializer_list<int> HandledSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                       SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE};
constexpr int IgnoredSignals[] = {SIGXFSZ};

void RemoveTemporariesAndEnd(int signal_number) {
  for (int slot = 0; slot < NumSlots; ++slot) {
    if (temporary_pending[slot]) unlink(temporary_path[slot]);
  }
  EndAsSignalDoes(signal_number);
}

std::string ErrorText(int error_number) {
  return std::strerror(error_number);
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::size_t NameMax(const std::string& folder) {
  long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The new file takes the replaced one's owner, group and permissions as far as it can.
// When the group stays another, the group's permissions are dropped: people who could not
// read the old file must not read the new one.
mode_t TakeOverOwnership(int descriptor, const struct stat& replaced) {
  mode_t mode = replaced.st_mode & 0777;
  struct stat made {};
  if (fstat(descriptor, &made) != 0) return mode & 0700;
  if (made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid) {
    if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid) != 0 &&
        made.st_gid != replaced.st_gid) {
      mode &= ~static_cast<mode_t>(070);
    }
  }
  return mode;
}

}  // namespace

std::string TemporaryName(const std::string& target, std::size_t name_max) {
  constexpr std::string_view Suffix = ".XXXXXX";
  std::string folder = FolderOf(target);
  std::string name = target.substr(folder.size());
  if (name_max < Suffix.size()) return {};
  std::size_t keep = std::min(name.size(), name_max - Suffix.size());
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  std::string temporary = folder + name.substr(0, keep) + std::string(Suffix);
  if (temporary.size() >= MaxPathBytes) return {};
  return temporary;
}

std::optional<FileIdentity> IdentityOfName(const std::string& name) {
  struct stat status {};
  if (stat(name.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> IdentityOfDescriptor(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool OutputFile::Open(const std::string& name, bool special_files, std::string& problem) {
  Discard();
  auto fail = [&](int error_number) {
    problem = ErrorText(error_number);
    return false;
  };
  target_ = name;
  struct stat existing {};
  bool exists = lstat(name.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return fail(errno);
  if (exists && S_ISLNK(existing.st_mode)) {
    // Followed: the file the link leads to is replaced, and the link stays.
    char* resolved = realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return fail(errno);
    target_ = resolved;
    std::free(resolved);
    if (stat(target_.c_str(), &existing) != 0) return fail(errno);
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    if (!special_files || S_ISDIR(existing.st_mode)) {
      problem = "not a regular file";
      return false;
    }
    int descriptor = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return fail(errno);
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
      int error_number = errno;
      close(descriptor);
      return fail(error_number);
    }
    return true;
  }
  // Renaming needs only the folder's permission; the file's own is asked here.
  if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);

  std::string temporary = TemporaryName(target_, NameMax(FolderOf(target_)));
  if (temporary.empty()) return fail(ENAMETOOLONG);
  SignalsHeldBack held_back(HandledSignals);
  int slot = temporary_pending[0] ? 1 : 0;
  if (temporary_pending[slot]) return fail(EBUSY);
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return fail(errno);
  std::memcpy(temporary_path[slot], temporary.c_str(), temporary.size() + 1);
  temporary_pending[slot] = 1;
  slot_ = slot;
  mode_t mode = exists ? TakeOverOwnership(descriptor, existing) : CreationMode();
  if (fchmod(descriptor, mode) == 0) stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    int error_number = errno;
    close(descriptor);
    Discard();
    return fail(error_number);
  }
  return true;
}

bool OutputFile::Commit(std::string& problem) {
  // A write that failed before left its reason in errno, unless a later call changed it.
  int earlier_error = errno != 0 ? errno : EIO;
  bool written = stream_ != nullptr;
  if (stream_ != nullptr) {
    written = std::ferror(stream_) == 0;
    if (std::fclose(stream_) != 0 && written) {
      written = false;
      earlier_error = errno;
    }
    if (!written) problem = ErrorText(earlier_error);
    stream_ = nullptr;
  }
  if (slot_ < 0) return written;
  SignalsHeldBack held_back(HandledSignals);
  if (written && rename(temporary_path[slot_], target_.c_str()) != 0) {
    written = false;
    problem = ErrorText(errno);
  }
  if (!written) unlink(temporary_path[slot_]);
  temporary_pending[slot_] = 0;
  slot_ = -1;
  return written;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (slot_ < 0) return;
  SignalsHeldBack held_back(HandledSignals);
  unlink(temporary_path[slot_]);
  temporary_pending[slot_] = 0;
  slot_ = -1;
}

sigset_t TemporarySignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : HandledSignals) sigaddset(&signals, signal_number);
  return signals;
}

void RemoveTemporariesOnSignals() {
  HandleUnlessIgnored(HandledSignals, RemoveTemporariesAndEnd);
  for (int signal_number : IgnoredSignals) signal(signal_number, SIG_IGN);
}
