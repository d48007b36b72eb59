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
volatile sig_atomic_t TemporaryPending[NumSlots] = {};
char TemporaryPath[NumSlots][MaxPathBytes + 1];

constexpr std::initializer_list<int> HandledSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                       SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE};
constexpr int IgnoredSignals[] = {SIGXFSZ};

void RemoveTemporariesAndEnd(int signal_number) {
  for (int slot = 0; slot < NumSlots; ++slot) {
    if (TemporaryPending[slot]) unlink(TemporaryPath[slot]);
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

// Follows the symbolic links from `name` (its lstat in `status`) to the file they lead to,
// refusing a link that MayFollowLink does not allow; `status` and `name` end as that file's.
bool FollowLinks(struct stat& status, std::string& name, std::string& problem) {
  constexpr int MaxLinks = 40;  // as the kernel's path walk, then ELOOP
  for (int links = 0; S_ISLNK(status.st_mode); ++links) {
    std::string folder_name = FolderOf(name);
    struct stat folder {};
    if (links == MaxLinks) errno = ELOOP;
    if (links == MaxLinks || stat(folder_name.empty() ? "." : folder_name.c_str(), &folder) != 0) {
      problem = ErrorText(errno);
      return false;
    }
    if (!MayFollowLink(status, folder, geteuid())) {
      problem = "Permission denied (another user's link in a sticky folder that others may write)";
      return false;
    }
    std::string destination(MaxPathBytes, '\0');
    ssize_t length = readlink(name.c_str(), destination.data(), destination.size());
    if (length < 0 || static_cast<std::size_t>(length) >= destination.size()) {
      problem = ErrorText(length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    destination.resize(static_cast<std::size_t>(length));
    name = destination.starts_with('/') ? destination : folder_name + destination;
    if (lstat(name.c_str(), &status) != 0) {
      problem = ErrorText(errno);
      return false;
    }
  }
  return true;
}

// Opens `name` for writing, as the shell's `>` would but without truncating it, and checks
// that it is the file `checked` describes; a descriptor, or -1 with `problem` set.
int OpenWhatWasChecked(const std::string& name, const struct stat& checked, int flags,
                       std::string& problem) {
  int descriptor = open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags);
  if (descriptor < 0) {
    problem = ErrorText(errno);
    return -1;
  }
  struct stat opened {};
  if (fstat(descriptor, &opened) != 0 || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino) {
    close(descriptor);
    problem = "changed while it was opened";
    return -1;
  }
  return descriptor;
}

// Gives the file `temporary` the name `name` unless that exists (as a file, a folder or a
// link): renameat2's RENAME_NOREPLACE, or where the file system has none, a hard link and
// the temporary's removal. 0, or the error (EEXIST when the name is taken).
int NameWithoutReplacing(const char* temporary, const std::string& name) {
  if (renameat2(AT_FDCWD, temporary, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(temporary, name.c_str()) != 0) return errno;
  unlink(temporary);
  return 0;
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

bool MayFollowLink(const struct stat& link, const struct stat& folder, uid_t user) {
  constexpr mode_t Shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & Shared) != Shared || link.st_uid == user || link.st_uid == folder.st_uid;
}

bool OutputFile::Open(const std::string& name, bool special_files, std::string& problem) {
  Discard();
  auto fail = [&](int error_number) {
    problem = ErrorText(error_number);
    return false;
  };
  struct stat existing {};
  bool exists = lstat(name.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return fail(errno);
  target_ = name;
  if (exists && !FollowLinks(existing, target_, problem)) return false;
  if (exists && S_ISDIR(existing.st_mode)) {
    problem = "not a regular file";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    if (!special_files) {
      problem = "not a regular file";
      return false;
    }
    int descriptor = OpenWhatWasChecked(name, existing, 0, problem);
    if (descriptor < 0) return false;
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
      int error_number = errno;
      close(descriptor);
      return fail(error_number);
    }
    return true;
  }
  if (exists) {
    // Renaming needs only the folder's permission; the file's own is asked of open(),
    // which also applies the kernel's own rules for the links on the way.
    int descriptor = OpenWhatWasChecked(name, existing, O_NONBLOCK, problem);
    if (descriptor < 0) return false;
    close(descriptor);
  }
  return OpenTemporary(exists ? &existing : nullptr, problem);
}

bool OutputFile::OpenNew(const std::string& name, std::string& problem) {
  Discard();
  target_ = name;
  return OpenTemporary(nullptr, problem);
}

bool OutputFile::OpenTemporary(const struct stat* replaced, std::string& problem) {
  auto fail = [&](int error_number) {
    problem = ErrorText(error_number);
    return false;
  };
  std::string temporary = TemporaryName(target_, NameMax(FolderOf(target_)));
  if (temporary.empty()) return fail(ENAMETOOLONG);
  SignalsHeldBack held_back(HandledSignals);
  int slot = TemporaryPending[0] ? 1 : 0;
  if (TemporaryPending[slot]) return fail(EBUSY);
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return fail(errno);
  std::memcpy(TemporaryPath[slot], temporary.c_str(), temporary.size() + 1);
  TemporaryPending[slot] = 1;
  slot_ = slot;
  mode_t mode = replaced != nullptr ? TakeOverOwnership(descriptor, *replaced) : CreationMode();
  if (fchmod(descriptor, mode) == 0) stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    int error_number = errno;
    close(descriptor);
    ForgetTemporary(true);
    return fail(error_number);
  }
  return true;
}

bool OutputFile::CloseStream(std::string& problem) {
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
  return written;
}

bool OutputFile::Commit(std::string& problem) {
  bool written = CloseStream(problem);
  if (slot_ < 0) return written;
  SignalsHeldBack held_back(HandledSignals);
  if (written && rename(TemporaryPath[slot_], target_.c_str()) != 0) {
    written = false;
    problem = ErrorText(errno);
  }
  ForgetTemporary(!written);
  return written;
}

bool OutputFile::CommitAsNew(const std::vector<std::string>& names, std::string& chosen,
                             std::string& problem) {
  bool written = CloseStream(problem);
  if (slot_ < 0) return false;
  SignalsHeldBack held_back(HandledSignals);
  bool named = false;
  for (std::size_t i = 0; written && !named && i < names.size(); ++i) {
    int error_number = NameWithoutReplacing(TemporaryPath[slot_], names[i]);
    named = error_number == 0;
    if (named) chosen = names[i];
    if (error_number != 0 && error_number != EEXIST) {
      problem = ErrorText(error_number);
      written = false;
    }
  }
  if (written && !named) {
    problem = "no free name: all " + std::to_string(names.size()) + " names exist";
  }
  ForgetTemporary(!named);
  return named;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (slot_ < 0) return;
  SignalsHeldBack held_back(HandledSignals);
  ForgetTemporary(true);
}

// Clears the temporary's entry, removing the file when `remove` (a committed one has its
// name already); the caller holds the signals back.
void OutputFile::ForgetTemporary(bool remove) {
  if (slot_ < 0) return;
  if (remove) unlink(TemporaryPath[slot_]);
  TemporaryPending[slot_] = 0;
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
