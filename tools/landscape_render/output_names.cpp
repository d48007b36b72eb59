/*
 * Looks for outputs of a run that would land on the driver file, on a standard stream's file or on
 * each other, and returns the first problem as text. FindOutputConflict works out the range of
 * numbers and hands it to one of two walks, which feed names to a single OutputChecker. The
 * checker remembers each file it has seen, so one instance must serve the whole run. When only the
 * last component varies, the folder is read once in place of a lookup per number. The file system
 * is only read, so the answer holds for the moment of the check.
 */
#include "tools/landscape_render/output_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "files/output_file.h"
#include "platform/quoting.h"

namespace {

// Terminals, pipes and devices give no identity, so only a stream redirected to a regular file can
// conflict with a picture.
std::optional<FileIdentity> RegularFileOf(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// Two missing identities do not count as equal, as comparing the optionals directly would have it.
// A driver file that was not found therefore matches nothing.
bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
  return a && b && *a == *b;
}

// The folder of a name as written ("" for the current one) and its last component.
std::string FolderText(std::string_view name) {
  // The slash is kept, so folder and last component join back into the name: "out/a.png" splits
  // into "out/" and "a.png", and "/a.png" into "/" and "a.png".
  std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}
std::string LastComponent(std::string_view name) {
  std::size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}
std::optional<FileIdentity> FolderIdentity(std::string_view name) {
  std::string folder = FolderText(name);
  return IdentityOfName(folder.empty() ? "." : folder);
}

// A file as the kernel finds it: an existing one by its device and inode, a new one by its
// folder's and its name there.
struct FileKey {
  dev_t device;
  ino_t inode;
  std::string component;  // empty for an existing file
  // Orders the keys for the map of files seen. It has to compare the same three fields as
  // operator==, or the map and the trace check would disagree on what one file is.
  bool operator<(const FileKey& other) const {
    return std::tie(device, inode, component) <
           std::tie(other.device, other.inode, other.component);
  }
  bool operator==(const FileKey& other) const {
    return std::tie(device, inode, component) ==
           std::tie(other.device, other.inode, other.component);
  }
  bool Exists() const { return component.empty(); }
  FileIdentity Identity() const { return {device, inode}; }
};

std::optional<FileKey> KeyOfName(const std::string& name) {
  // An existing file is keyed by itself, so two hard links to it get the same key. For a new file
  // "out/a.png" and "./out/a.png" agree, since both give the folder's identity and "a.png".
  if (auto file = IdentityOfName(name)) return FileKey{file->device, file->inode, {}};
  std::string component = LastComponent(name);
  auto folder = FolderIdentity(name);
  // A missing folder or a name ending in a slash gives no key, and Check reports no conflict for
  // it. An empty component must not get through, as it would mark the folder as an existing file.
  if (!folder || component.empty()) return std::nullopt;
  return FileKey{folder->device, folder->inode, component};
}

// "<option> <name> is <what>"
std::string Problem(std::string_view option, const std::string& name, std::string_view what) {
  std::string problem(option);
  problem += ' ';
  problem += QuotedForMessage(name);
  problem += " is ";
  problem += what;
  return problem;
}

// Checks the outputs of one run, one name after another.
class OutputChecker {
 public:
  // Looks up the driver file, the streams and the trace once, so that many pictures can be
  // compared without repeating it. The options and the driver's name are held by reference and
  // must outlive the checker.
  OutputChecker(const RenderOptions& options, const std::string& driver_file)
      : options_(options),
        driver_file_(driver_file),
        driver_(IdentityOfName(driver_file)),
        output_(RegularFileOf(STDOUT_FILENO)),
        errors_(RegularFileOf(STDERR_FILENO)),
        numbered_by_(options.last_seed ? "seed " : "picture ") {
    if (options.trace_file && !NamesStandardOutput(*options.trace_file)) {
      // Left empty when the trace goes to the standard output, so that no picture is compared with
      // it.
      trace_ = KeyOfName(*options.trace_file);
    }
  }

  std::string CheckTrace() const {
    if (!options_.trace_file || NamesStandardOutput(*options_.trace_file)) return {};
    if (SameFile(IdentityOfName(*options_.trace_file), driver_)) {
      return Problem("--trace", *options_.trace_file, "the driver file " + driver_file_);
    }
    return {};
  }

  // The problem of picture or seed `number`'s file `name`, already looked up as `key`.
  std::string Check(int64_t number, const std::string& name, const std::optional<FileKey>& key) {
    if (!key) return {};
    // The driver file and the redirected streams exist already, so a new file cannot be one of
    // them.
    if (key->Exists()) {
      if (SameFile(key->Identity(), driver_)) {
        return Problem("--out", name, "the driver file " + driver_file_);
      }
      if (SameFile(key->Identity(), output_)) {
        return Problem("--out", name, "the file of the standard output");
      }
      if (SameFile(key->Identity(), errors_)) {
        return Problem("--out", name, "the file of the standard error");
      }
    }
    // Tested for new files too: a trace and a picture that do not exist yet still collide when
    // folder and last component agree.
    if (trace_ && *trace_ == *key) {
      return Problem("--trace", *options_.trace_file,
                     "also the file of picture " + std::to_string(number));
    }
    // emplace leaves an existing entry alone, so the message names the earlier number. If files 1
    // and 2 are hard links to one file, the check of 2 reports that it is also the file of picture
    // 1.
    auto [earlier, added] = seen_.emplace(*key, number);
    if (!added) {
      return Problem("--out", name,
                     "also the file of " + numbered_by_ + std::to_string(earlier->second));
    }
    return {};
  }

 private:
  const RenderOptions& options_;
  const std::string& driver_file_;
  std::optional<FileIdentity> driver_, output_, errors_;
  std::optional<FileKey> trace_;
  std::string numbered_by_;
  std::map<FileKey, int64_t> seen_;
};

// Every name, each looked up: for patterns whose number picks the folder.
std::string CheckEachName(OutputChecker& checker, const OutPattern& pattern, int64_t first,
                          int64_t last) {
  // The 64-bit counter lets the loop end when last is the highest seed, 4294967295; a 32-bit one
  // would wrap to 0 and go on.
  for (int64_t number = first; number <= last; ++number) {
    std::string name = OutFileName(pattern, number);
    if (std::string problem = checker.Check(number, name, KeyOfName(name)); !problem.empty()) {
      return problem;
    }
  }
  return {};
}

// Names that differ only in their last component: new ones are all different files, so only
// the folder's existing entries of the pattern are looked up, and a new trace's name.
std::string CheckOneFolder(OutputChecker& checker, const RenderOptions& options, int64_t first,
                           int64_t last) {
  const std::string folder = FolderText(options.out.before);
  const std::string opened = folder.empty() ? "." : folder;
  std::vector<std::pair<int64_t, std::string>> existing;
  // A folder that cannot be opened adds no entries, and the walk goes on to the trace check.
  if (DIR* entries = opendir(opened.c_str())) {
    while (dirent* entry = readdir(entries)) {
      auto number = NumberOfEntry(options.out, entry->d_name);
      if (number && *number >= first && *number <= last)
        existing.emplace_back(*number, entry->d_name);
    }
    closedir(entries);
  }
  // readdir gives entries in no fixed order. Sorting by number makes the reported conflict the
  // lowest one and the same on each run.
  std::sort(existing.begin(), existing.end());
  for (const auto& [number, component] : existing) {
    std::string name = folder + component;
    if (std::string problem = checker.Check(number, name, KeyOfName(name)); !problem.empty()) {
      return problem;
    }
  }
  // An existing trace file needs no more work, because the loop above has compared it with the
  // existing entries.
  if (!options.trace_file || NamesStandardOutput(*options.trace_file) ||
      IdentityOfName(*options.trace_file)) {
    return {};
  }
  // Only the last component is matched here; Check then compares the folders. With pattern
  // "out/a-%d.png", a new trace "tmp/a-3.png" yields number 3 but a different key, unless both
  // folders are the same.
  auto number = NumberOfEntry(options.out, LastComponent(*options.trace_file));
  if (!number || *number < first || *number > last) return {};
  std::string name = OutFileName(options.out, *number);
  return checker.Check(*number, name, KeyOfName(name));
}

}  // namespace

bool NamesStandardOutput(const std::string& name) {
  if (name == "-") return true;
  auto file = IdentityOfName(name);
  return file && file == IdentityOfDescriptor(STDOUT_FILENO);
}

// Reverses OutFileName: it cuts off the fixed text, reads a candidate number loosely and accepts
// it only if formatting it gives the entry back.
std::optional<int64_t> NumberOfEntry(const OutPattern& pattern, std::string_view entry) {
  const std::string prefix = LastComponent(pattern.before);
  const std::string& suffix = pattern.after;
  // At least one character must remain for the number. The length test also keeps prefix and
  // suffix from overlapping in a short entry.
  if (!pattern.has_number || entry.size() <= prefix.size() + suffix.size() ||
      !entry.starts_with(prefix) || !entry.ends_with(suffix)) {
    return std::nullopt;
  }
  std::string_view field =
      entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  // Skips padding, sign and leading zeros, so "007" and "+7" both leave "7"; the trailing spaces
  // of a left-justified field are dropped next.
  std::size_t start = field.find_first_not_of(" +0");
  std::size_t end = field.find_last_not_of(' ');
  // All zeros: the number 0.
  std::string_view digits =
      start == std::string_view::npos
          ? std::string_view("0")
          : field.substr(start, end == std::string_view::npos ? 0 : end - start + 1);
  // Any 18 digits fit in int64_t, whose maximum has 19, so stoll cannot throw for range.
  constexpr std::size_t MaxDigits = 18;
  if (digits.empty() || digits.size() > MaxDigits ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int64_t number = std::stoll(std::string(digits));
  // This comparison enforces the flags and width that the loose reading ignored. With %03d the
  // entries "7" and "0007" both read as 7, but the pattern writes "007", so neither is accepted.
  if (OutFileName(pattern, number) != FolderText(pattern.before) + std::string(entry)) {
    return std::nullopt;
  }
  return number;
}

std::string FindOutputConflict(const RenderOptions& options, const std::string& driver_file) {
  OutputChecker checker(options, driver_file);
  if (std::string problem = checker.CheckTrace(); !problem.empty()) return problem;
  // Without a conversion the whole name is in `before`. Such a picture is meant for the stream, so
  // it skips the check that would report the standard output's file as a conflict.
  bool picture_to_output = !options.out.has_number && NamesStandardOutput(options.out.before);
  if (picture_to_output) {
    if (options.trace_file && NamesStandardOutput(*options.trace_file)) {
      return "--out " + QuotedForMessage(options.out.before) + " and --trace " +
             QuotedForMessage(*options.trace_file) + " both name the standard output";
    }
    return {};
  }
  // A seed range names its files by the seed, a run by the picture's number; a run that
  // writes one picture of its run (--from) names that one.
  int64_t first = options.last_seed ? int64_t{*options.seed} : 1;
  int64_t last =
      options.last_seed ? int64_t{*options.last_seed} : CountShownPictures(KeyCodes(options.keys));
  // The number is kept and not reset to 1, because it appears in the file's name: picture 4 of a
  // run is checked as number 4.
  if (options.only_picture != 0) first = last = options.only_picture;
  // "out/a-%d.png" varies only within one folder, while "run-%d/a.png" has a slash after the
  // number and so picks a new folder each time. A pattern without a number also takes the
  // name-by-name walk.
  bool one_folder = options.out.has_number && options.out.after.find('/') == std::string::npos;
  return one_folder ? CheckOneFolder(checker, options, first, last)
                    : CheckEachName(checker, options.out, first, last);
}
