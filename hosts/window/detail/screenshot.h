// The window's screenshots: the picture on the screen saved as an indexed PNG exactly as
// landscape-render writes it, with the run's seed, keys and title draws in its text chunks,
// into the user's pictures folder under a name with the date and time.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "files/png_file.h"
#include "platform/host.h"
#include "platform/run_record.h"

// The pictures folder named by the contents of user-dirs.dirs (XDG_PICTURES_DIR, "$HOME"
// at its start replaced by `home`); none when it is not named, or names the home folder
// itself (which there means "no such folder").
std::optional<std::string> PicturesFolderFromUserDirs(std::string_view contents,
                                                      std::string_view home);
// XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs) when
// it is a folder, else ~/Pictures when it is one, else the current folder.
std::string ScreenshotFolder();
// landscape-YYYY-MM-DD-HH-MM-SS.png, and -2, -3 ... before the extension for `attempt` 2, 3 ...
std::string ScreenshotName(const std::tm& local, int attempt);
// The text chunks landscape-render gives the picture that the record's last key read saw,
// or the one shown now, before the next key is read.
PngTexts RecordedPictureTexts(const RunRecord& record);

// Saves the picture of `screen` into the folder, under the first name of ScreenshotName for
// now that no file, folder or link holds (never replacing one; none free is a failure); on success
// `where` is the file's path, on failure what went wrong. Only for a picture, not the text
// screen.
bool SaveScreenshot(const ShownScreen& screen, const std::string& folder, std::string& where);
