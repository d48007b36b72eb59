/*
 * Works out where a screenshot goes, what it is called and which texts go with it, then hands
 * everything to the PNG writer. ScreenshotFolder takes the folder from the user's settings through
 * PicturesFolderFromUserDirs and falls back step by step to the current folder. SaveScreenshot
 * gets its folder from the caller, builds a list of candidate names from one reading of the clock,
 * and takes the run's record at the moment of saving.
 */
#include "hosts/window/detail/screenshot.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/small_file.h"

namespace {

constexpr std::string_view PicturesKey = "XDG_PICTURES_DIR=";
constexpr int MaxAttempts = 100;
// user-dirs.dirs is a few lines; anything larger is not read.
constexpr std::size_t MaxUserDirsBytes = 64 * 1024;

// stat follows links, so a link to a folder counts as one. An empty path fails before stat is
// asked.
bool IsFolder(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An unset variable and an empty one come out alike, so callers need only test for empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The value of a shell-style assignment: quoted, with backslash escapes.
std::string Unquoted(std::string_view value) {
  // Quotes are taken off only as a pair; a lone one stays in the value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The backslash is skipped and the character after it taken as it is, so a\"b gives a"b. A
    // backslash at the very end has nothing to escape and is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

}  // namespace

std::optional<std::string> PicturesFolderFromUserDirs(std::string_view contents,
                                                      std::string_view home) {
  // The last assignment wins: a later line replaces the folder, or clears it when its value is
  // refused below.
  std::optional<std::string> folder;
  std::istringstream lines{std::string(contents)};
  for (std::string line; std::getline(lines, line);) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, PicturesKey.size(), PicturesKey) != 0) {
      continue;
    }
    std::string value = Unquoted(std::string_view(line).substr(start + PicturesKey.size()));
    // Only the five characters of $HOME are replaced: with the home folder /home/u, $HOME/Shots
    // becomes /home/u/Shots.
    if (value.rfind("$HOME", 0) == 0) value = std::string(home) + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    std::string home_folder(home);
    while (home_folder.size() > 1 && home_folder.back() == '/') home_folder.pop_back();
    // Both sides have lost their trailing slashes by now, so $HOME/ still counts as the home
    // folder. A relative path is refused too.
    if (value.empty() || value == home_folder || value.front() != '/') {
      folder.reset();
    } else {
      folder = value;
    }
  }
  return folder;
}

std::string ScreenshotFolder() {
  std::string home = Environment("HOME");
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    std::optional<std::string> contents =
        ReadSmallFile(config + "/user-dirs.dirs", MaxUserDirsBytes);
    auto folder = contents ? PicturesFolderFromUserDirs(*contents, home) : std::nullopt;
    // A folder that is named but does not exist falls through to ~/Pictures.
    if (folder && IsFolder(*folder)) return *folder;
  }
  if (!home.empty() && IsFolder(home + "/Pictures")) return home + "/Pictures";
  return ".";
}

std::string ScreenshotName(const std::tm& local, int attempt) {
  char name[64];
  // std::tm counts years from 1900 and months from 0: 124 and 0 give 2024-01.
  std::snprintf(name, sizeof name, "landscape-%04d-%02d-%02d-%02d-%02d-%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string file_name = name;
  if (attempt > 1) file_name += "-" + std::to_string(attempt);
  return file_name + ".png";
}

PngTexts RecordedPictureTexts(const RunRecord& record) {
  std::string keys;
  for (const KeyStroke& key : KeysOfCodes(record.codes)) keys += SpellKey(key);
  // The title's key started graphics; every code read since shows one more picture.
  return {
      {"Software", "landscape-render"},
      {"Seed", std::to_string(record.seed)},
      {"Keys", keys},
      {"Title draws", std::to_string(record.title_draws)},
      {"Picture", std::to_string(record.codes.size())},
  };
}

bool SaveScreenshot(const ShownScreen& screen, const std::string& folder, std::string& where) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  std::vector<std::string> names;
  // The names share one time and differ only in their suffix: none for the first, then -2 up to
  // -100.
  for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
    names.push_back(folder + "/" + ScreenshotName(local, attempt));
  }
  std::string chosen, error;
  bool saved = WriteNewPngFile(names, ScreenPicture{screen.indices, screen.dac},
                               RecordedPictureTexts(CurrentRunRecord()), chosen, error);
  where = saved ? chosen : error;
  return saved;
}
