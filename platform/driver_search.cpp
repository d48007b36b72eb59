/*
 * Finds the driver file and words the error for when none is usable. DriverPlaces lists the
 * candidate folders, each paired with the text messages show for it. LocateDriverFile walks that
 * list, and FindDriverFile parses the one path it settles on. The places tried travel with the
 * result, even on failure, so that NoUsableDriverMessage can name them later.
 */
#include "platform/driver_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include "landscape_build_info.h"
#include "platform/quoting.h"

namespace {

// An empty directory gives the bare file name, which the system resolves against the current
// directory; joining with "/" would look in the root instead.
std::string JoinPath(const std::string& directory, const std::string& file_name) {
  if (directory.empty()) return file_name;
  if (directory.back() == '/') return directory + file_name;
  return directory + "/" + file_name;
}

}  // namespace

std::string ProgramDirectory() {
  std::string target(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
  // readlink cuts a long target without an error, so a result that fills the buffer may be
  // incomplete and counts as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(length));
  std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {};
  // For a program directly in the root, such as "/landscape", the text before the slash is empty,
  // which callers would read as unknown.
  return slash == 0 ? "/" : target.substr(0, slash);
}

std::string DataDirectoryFor(const std::string& program_directory,
                             const std::string& data_from_bin) {
  std::string base = program_directory;
  std::string rest = data_from_bin;
  // With "/usr/bin" and "../share/landscape", one pass leaves "/usr" and "share/landscape", joined
  // as "/usr/share/landscape". Going up from "/" stays at "/".
  while (rest == ".." || rest.starts_with("../")) {
    std::size_t slash = base.rfind('/');
    base = slash == std::string::npos || slash == 0 ? "/" : base.substr(0, slash);
    // Removes "../" whole, or just the two dots when nothing follows them.
    rest.erase(0, rest.size() > 2 ? 3 : 2);
  }
  if (rest.empty()) return base;
  return JoinPath(base, rest);
}

std::vector<DriverPlace> DriverPlaces() {
  std::vector<DriverPlace> places = {{"", "the current directory"}};
  std::string program_directory = ProgramDirectory();
  if (!program_directory.empty()) {
    places.push_back({program_directory, QuotedForMessage(program_directory)});
    std::string data = DataDirectoryFor(program_directory, LANDSCAPE_DATA_FROM_BIN);
    if (data != program_directory) places.push_back({data, QuotedForMessage(data)});
  }
  return places;
}

std::optional<std::string> LocateDriverFile(const std::vector<DriverPlace>& places,
                                            const std::string& file_name,
                                            std::vector<std::string>* tried) {
  for (const DriverPlace& place : places) {
    if (tried != nullptr) tried->push_back(place.shown);
    std::string path = JoinPath(place.directory, file_name);
    struct stat status {};
    // stat only asks whether the name exists, so a folder or an unreadable file of that name also
    // ends the search.
    if (stat(path.c_str(), &status) == 0) return path;
  }
  return std::nullopt;
}

FoundDriverFile FindDriverFile(const std::vector<DriverPlace>& places,
                               const std::string& file_name) {
  FoundDriverFile found;
  std::optional<std::string> path = LocateDriverFile(places, file_name, &found.tried);
  if (path) found.description = ReadDriverFile(*path);
  return found;
}

std::string NoUsableDriverMessage(const std::string& file_name,
                                  const std::vector<std::string>& tried) {
  std::string message = "landscape: no usable " + file_name + " in ";
  for (std::size_t i = 0; i < tried.size(); ++i) {
    if (i > 0) message += i + 1 == tried.size() ? " or " : ", ";
    message += tried[i];
  }
  return message;
}
