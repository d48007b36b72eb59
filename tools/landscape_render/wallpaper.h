// --wallpaper: which desktop runs, the size of its screen, the folder the pictures go to and
// how each desktop is told. The desktop is found from XDG_CURRENT_DESKTOP, then SWAYSOCK,
// then DISPLAY; it is set by its own tool (gsettings, plasma-apply-wallpaperimage,
// xfconf-query), by sway's IPC, or on a bare X server by the root window's background
// pixmap, which the helper landscape-set-root (linked with Xlib, so that landscape-render
// links no display library) sets as the classic root-setters do.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/png_file.h"
#include "tools/landscape_render/sized_picture.h"

enum class DesktopKind { None, Gnome, Cinnamon, Mate, Plasma, Xfce, Sway, BareX };

struct Desktop {
  DesktopKind kind = DesktopKind::None;
  std::string name;  // as messages name it ("GNOME"); for None, why none was found
  friend bool operator==(const Desktop&, const Desktop&) = default;
};

// An environment variable's value, nullptr when it is not set (getenv, or a test's table).
using EnvironmentLookup = std::function<const char*(const char*)>;

// The desktop whose wallpaper is set: the first entry of XDG_CURRENT_DESKTOP (a list joined
// by ':') that names one it can set; else sway when SWAYSOCK is set; else a bare X server
// when DISPLAY is set and WAYLAND_DISPLAY is not (on Wayland, X's root window is hidden
// behind the compositor's own background).
Desktop DetectDesktop(const EnvironmentLookup& environment);

// The screen's size when nothing else tells it.
constexpr OutputSize DefaultScreenSize{1920, 1080, PictureFit::Cover};

// The size of the desktop's screen: sway's largest active output, or with DISPLAY the X
// screen's largest monitor (the whole root window for a bare X server, whose background
// spans it); DefaultScreenSize when neither answers. `found` says where it came from.
OutputSize ScreenSizeOf(const Desktop& desktop, const EnvironmentLookup& environment,
                        std::string& found);

// Sets `file` (an absolute path), which holds `picture`, as the desktop's wallpaper; empty
// when done, else the one line naming what failed. Only the wallpaper's settings change.
std::string SetWallpaper(const Desktop& desktop, const std::string& file, const PngPicture& picture,
                         const EnvironmentLookup& environment);

// How the file's name goes to each desktop.
// A file: URI of an absolute path, every byte but the unreserved ones and '/' percent-encoded.
std::string FileUri(std::string_view path);
// `text` as a GVariant string for gsettings: in single quotes, with \ and ' escaped.
std::string GVariantString(std::string_view text);
// sway's command that sets the file on every output, filled; nullopt for a path with a byte
// that sway's command parsing or its shell-like expansion of the path could take for syntax
// (quotes, backslash, $, `, and control characters).
std::optional<std::string> SwayBackgroundCommand(std::string_view path);
// The size of the largest active output in sway's GET_OUTPUTS reply (its mode, turned by its
// transform); nullopt when the reply names none.
std::optional<OutputSize> LargestSwayOutput(std::string_view reply);
// The first problem in sway's RUN_COMMAND reply, empty when every command succeeded.
std::string SwayCommandProblem(std::string_view reply);
// The properties of an XFCE backdrop's image among `xfconf-query -c xfce4-desktop -l`'s lines.
std::vector<std::string> XfceImageProperties(std::string_view listing);

// The folder of the wallpapers, $XDG_DATA_HOME/landscape (XDG_DATA_HOME being
// ~/.local/share when it is not set or not absolute), made where it is missing; empty with
// `error` set when it cannot be.
std::string WallpaperFolder(const EnvironmentLookup& environment, std::string& error);
// The names a new wallpaper may take at `now`: wallpaper-YYYY-MM-DD-HH-MM-SS.png, then the
// same with -2 ... -99.
std::vector<std::string> WallpaperNames(const std::string& folder, std::time_t now);
// How many wallpapers the folder keeps.
constexpr int KeptWallpapers = 5;
// Removes the folder's oldest wallpapers (regular files named as WallpaperNames names them,
// by time of last change) beyond the `keep` newest; `written` is always kept.
void PruneWallpapers(const std::string& folder, const std::string& written, int keep);
