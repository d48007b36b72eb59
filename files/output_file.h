// The files the programs write (pictures, the trace, the window's screenshots) and what
// they do with names that exist already. A regular file is written beside its name and
// renamed onto it when complete, so it appears whole or not at all. An existing name is
// replaced under one rule: it is written only where open() of the name for writing would
// succeed for this user; a symbolic link is followed and the file it leads to replaced,
// except a link in a sticky, world-writable folder (/tmp) that is neither the user's nor the
// folder owner's, which is refused as the kernel's fs.protected_symlinks refuses it (judging,
// as it does, the last name of the path and of each link's target, not the folders); the new
// file keeps the old one's permissions (and owner and group where it can; a group it cannot
// keep gets no access); a hard link's other names keep the old file. A screenshot is
// given a new name only, never one that exists.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Files of this length or longer are refused; the signal handler keeps the name in a
// buffer of this size.
constexpr std::size_t MaxPathBytes = 4096;

// A file written under a temporary name and renamed to its own when committed. Special
// files (devices, FIFOs) are written directly when allowed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the file for `name`. False with `problem` set when the name is refused or the file
  // cannot be made. `special_files`: devices and FIFOs are written directly, not refused.
  bool Open(const std::string& name, bool special_files, std::string& problem);
  // Opens a file that CommitAsNew names: written beside `name`, a name in its folder.
  bool OpenNew(const std::string& name, std::string& problem);
  std::FILE* Stream() const { return stream_; }
  // Closes the file and gives it its name. False with `problem` set when a write failed;
  // the temporary is then removed and the name left as it was.
  bool Commit(std::string& problem);
  // Closes the file of OpenNew and gives it the first of `names` (in the folder of
  // OpenNew's name) that does not exist, never replacing a file or following a link; `chosen`
  // is that name. False with `problem` set when a write failed or every name is taken; the
  // temporary is then removed.
  bool CommitAsNew(const std::vector<std::string>& names, std::string& chosen,
                   std::string& problem);
  // Closes and removes the temporary; the name is left as it was.
  void Discard();

 private:
  std::FILE* stream_ = nullptr;
  std::string target_;  // the file replaced: the name, or where its symbolic link leads
  int slot_ = -1;       // the temporary's entry for the signal handler; -1 when direct

  bool OpenTemporary(const struct stat* replaced, std::string& problem);
  bool CloseStream(std::string& problem);
  void ForgetTemporary(bool remove);
};

// Whether a symbolic link (`link`, from lstat) in `folder` may be followed by `user`, as the
// kernel's fs.protected_symlinks decides: always outside a folder that is both sticky and
// world-writable; inside one only when the link is the user's or the folder owner's.
bool MayFollowLink(const struct stat& link, const struct stat& folder, uid_t user);

// The temporary for `target`: in the same folder, its last component the target's own cut
// so that it and ".XXXXXX" take no more than `name_max` bytes (never inside a UTF-8
// character), ending in "XXXXXX" for mkstemp. Empty when even that does not fit.
std::string TemporaryName(const std::string& target, std::size_t name_max);

// Device and inode of the file a name leads to; nullopt when there is none.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOfName(const std::string& name);
std::optional<FileIdentity> IdentityOfDescriptor(int descriptor);

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2 and SIGPIPE (a closed
// pipe), removes the temporaries being written, then ends by the signal as it would have
// without the handler. A signal ignored at start (nohup) stays ignored. SIGXFSZ is ignored,
// so that the file-size limit is a write error like any other.
void RemoveTemporariesOnSignals();
// The signals whose handler removes the temporaries; a thread that makes or renames
// temporaries must be the only one they reach.
sigset_t TemporarySignals();
