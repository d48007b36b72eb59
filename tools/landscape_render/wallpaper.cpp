/*
 * Works out which desktop is running from environment variables, learns its screen size, gives it
 * a picture and looks after the folder where those pictures are kept. DetectDesktop comes first,
 * since the kind it returns chooses the size query in ScreenSizeOf and the setter in SetWallpaper.
 * The setters run a settings tool, send a command over sway's socket or pipe pixels to the root
 * helper, and they share one convention: an empty string is success and other text is the message
 * of the failure. Building arguments and reading replies are separate functions that touch no
 * desktop. No state is kept between calls.
 */
#include "tools/landscape_render/wallpaper.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "landscape_build_info.h"
#include "platform/driver_search.h"
#include "platform/quoting.h"
#include "tools/landscape_render/commands.h"
#include "tools/landscape_render/json.h"
#include "tools/landscape_render/sway_ipc.h"

namespace {

constexpr const char* RootHelperName = "landscape-set-root";
// WallpaperNames writes this prefix and suffix and IsWallpaperName looks for them, so files saved
// under an earlier spelling would no longer be pruned.
constexpr std::string_view WallpaperPrefix = "wallpaper-";
constexpr std::string_view WallpaperSuffix = ".png";
constexpr int MaxNameAlternatives = 99;

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char can
           // hold for bytes above 0x7F.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A variable that is set but empty counts as not set.
bool Set(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

// The desktop that an entry of XDG_CURRENT_DESKTOP names, None when it is none of these.
DesktopKind KindOfName(std::string_view name) {
  struct Named {
    std::string_view name;
    DesktopKind kind;
  };
  // GNOME and the desktops that draw the background GNOME's settings name.
  static constexpr Named Names[] = {
      {"GNOME", DesktopKind::Gnome},
      {"GNOME-Classic", DesktopKind::Gnome},
      {"GNOME-Flashback", DesktopKind::Gnome},
      {"Unity", DesktopKind::Gnome},
      {"Budgie", DesktopKind::Gnome},
      {"Pantheon", DesktopKind::Gnome},
      {"X-Cinnamon", DesktopKind::Cinnamon},
      {"Cinnamon", DesktopKind::Cinnamon},
      {"MATE", DesktopKind::Mate},
      {"KDE", DesktopKind::Plasma},
      {"XFCE", DesktopKind::Xfce},
      {"sway", DesktopKind::Sway},
  };
  // Whole names are compared, so GNOME-Classic needs its own row: the GNOME row does not match it
  // as a prefix.
  for (const Named& named : Names) {
    if (SameLetters(name, named.name)) return named.kind;
  }
  return DesktopKind::None;
}

// There is no default case, so a compiler that checks switches over enums can point out a kind
// added later. None gives an empty name, and DetectDesktop fills in a reason instead.
std::string NameOf(DesktopKind kind) {
  switch (kind) {
    case DesktopKind::Gnome:
      return "GNOME";
    case DesktopKind::Cinnamon:
      return "Cinnamon";
    case DesktopKind::Mate:
      return "MATE";
    case DesktopKind::Plasma:
      return "KDE Plasma";
    case DesktopKind::Xfce:
      return "XFCE";
    case DesktopKind::Sway:
      return "sway";
    case DesktopKind::BareX:
      return "the X server";
    case DesktopKind::None:
      break;
  }
  return "";
}

// landscape-set-root: beside the program (in the build tree), else in the installed helpers'
// folder.
std::string RootHelper() {
  std::string program_directory = ProgramDirectory();
  // Without a known program folder the bare name is run, as gsettings and the other tools are.
  if (program_directory.empty()) return RootHelperName;
  std::string beside = program_directory + "/" + RootHelperName;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return DataDirectoryFor(program_directory, LANDSCAPE_LIBEXEC_FROM_BIN) + "/" + RootHelperName;
}

// "root 3840x1080\nmonitor 1920x1080\n" from landscape-set-root --size: the line of `kind`.
std::optional<OutputSize> SizeInHelperReply(const std::string& reply, std::string_view kind) {
  std::size_t start = 0;
  while (start < reply.size()) {
    std::size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string_view line(reply.data() + start, end - start);
    // The space after the kind must be there, so a longer word that merely begins with it does not
    // match. For "monitor", the line "monitor 1920x1080" hands "1920x1080" to ParseSize.
    if (line.starts_with(kind) && line.size() > kind.size() && line[kind.size()] == ' ') {
      return ParseSize(line.substr(kind.size() + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Callers pass at least three arguments (the verb, the schema and the key), because the failure
// message reads the first three. The value being set is left out of that message.
std::string Gsettings(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"gsettings"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  CommandResult result = RunCommand(command);
  if (result.Succeeded()) return {};
  return "gsettings " + arguments[0] + " " + arguments[1] + " " + arguments[2] + ": " +
         result.Problem();
}

std::string SetGnome(const std::string& file) {
  const std::string schema = "org.gnome.desktop.background";
  std::string uri = GVariantString(FileUri(file));
  if (std::string problem = Gsettings({"set", schema, "picture-uri", uri}); !problem.empty()) {
    return problem;
  }
  // The dark style's picture, where the settings have one (GNOME 42 on).
  CommandResult dark = RunCommand({"gsettings", "writable", schema, "picture-uri-dark"});
  // A key that is missing makes the query fail and one that is locked answers false. Both leave
  // the light picture set and count as success, while a failed write of a writable dark key is
  // reported.
  if (dark.Succeeded() && dark.output.starts_with("true")) {
    return Gsettings({"set", schema, "picture-uri-dark", uri});
  }
  return {};
}

std::string SetXfce(const std::string& file) {
  CommandResult listing = RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-l"});
  if (!listing.Succeeded()) return "xfconf-query -c xfce4-desktop -l: " + listing.Problem();
  std::vector<std::string> properties = XfceImageProperties(listing.output);
  // With no property to write, the loop below would do nothing and report success, so an empty
  // list is a failure.
  if (properties.empty()) return "XFCE lists no backdrop image (xfconf-query -c xfce4-desktop -l)";
  for (const std::string& property : properties) {
    CommandResult set =
        RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", file});
    // The first failure ends the loop, and properties written before it keep the new picture.
    if (!set.Succeeded()) return "xfconf-query -p " + property + ": " + set.Problem();
  }
  return {};
}

std::string SetSway(const std::string& file, const EnvironmentLookup& environment) {
  std::optional<std::string> command = SwayBackgroundCommand(file);
  if (!command) return "sway's command language cannot name the file " + QuotedForMessage(file);
  std::string error;
  // Two failures are told apart here: no reply at all, described by `error`, and a reply in which
  // sway refuses the command, which SwayCommandProblem reads.
  auto reply = SwayRequest(environment("SWAYSOCK"), SwayMessage::RunCommand, *command, error);
  if (!reply) return "sway's IPC (SWAYSOCK): " + error;
  std::string problem = SwayCommandProblem(*reply);
  return problem.empty() ? problem : "sway: " + problem;
}

// The picture as a binary PPM, which the helper reads.
std::string PpmOf(const PngPicture& picture) {
  int width = PictureWidth(picture);
  int height = PictureHeight(picture);
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::size_t header = ppm.size();
  std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  // The whole buffer is sized once and each row is then written in place after the header. A
  // 3840x1080 picture has a header of 17 bytes, rows of 11520 bytes and 12441600 bytes of pixels.
  ppm.resize(header + row_bytes * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    RgbRowOf(
        picture, y,
        reinterpret_cast<uint8_t*>(ppm.data() + header + row_bytes * static_cast<std::size_t>(y)));
  }
  return ppm;
}

// The pixels go to the helper's standard input, so this setter needs no file name.
std::string SetRootWindow(const PngPicture& picture) {
  CommandResult result = RunCommand({RootHelper()}, PpmOf(picture));
  if (result.Succeeded()) return {};
  return std::string(RootHelperName) + ": " + result.Problem();
}

std::string HomeFolder(const EnvironmentLookup& environment) {
  const char* home = environment("HOME");
  // An empty or relative HOME is passed over for the password database's entry. The result is
  // empty when that has none either, which WallpaperFolder reports.
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Makes `path` and the folders above it that are missing, for the user alone.
bool MakeFolders(const std::string& path, std::string& error) {
  // Starting the search at 1 skips the leading slash of an absolute path. "/home/a/.local" is made
  // as "/home", "/home/a" and then the whole path, since the last search finds no slash and
  // substr(0, npos) takes everything.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + QuotedForMessage(part) + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  // EEXIST is also what mkdir gives when a plain file has the name, so the end result is checked.
  // stat follows links, so a link to a folder is accepted.
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = QuotedForMessage(path) + " is not a folder";
    return false;
  }
  return true;
}

bool IsWallpaperName(std::string_view name) {
  // The length test demands at least one character between prefix and suffix, which refuses
  // "wallpaper-.png" (14 characters, just the two parts).
  return name.size() > WallpaperPrefix.size() + WallpaperSuffix.size() &&
         name.starts_with(WallpaperPrefix) && name.ends_with(WallpaperSuffix);
}

}  // namespace

Desktop DetectDesktop(const EnvironmentLookup& environment) {
  if (const char* current = environment("XDG_CURRENT_DESKTOP")) {
    std::string_view names = current;
    // Entries are tried from left to right: in "ubuntu:GNOME", "ubuntu" gives None and the loop
    // goes on to "GNOME". A sway entry without its socket is skipped in the same way, so a later
    // entry can still be chosen.
    while (!names.empty()) {
      std::size_t colon = names.find(':');
      DesktopKind kind = KindOfName(names.substr(0, colon));
      // sway is reached through its socket alone.
      if (kind != DesktopKind::None &&
          (kind != DesktopKind::Sway || Set(environment, "SWAYSOCK"))) {
        return {kind, NameOf(kind)};
      }
      names = colon == std::string_view::npos ? "" : names.substr(colon + 1);
    }
  }
  if (Set(environment, "SWAYSOCK")) return {DesktopKind::Sway, NameOf(DesktopKind::Sway)};
  if (Set(environment, "DISPLAY") && !Set(environment, "WAYLAND_DISPLAY")) {
    // Set has just shown that DISPLAY is not null, which appending it to a string requires.
    return {DesktopKind::BareX, NameOf(DesktopKind::BareX) + " " + environment("DISPLAY")};
  }
  // For None the name carries the reason, which SetWallpaper returns as its failure message.
  std::string why = Set(environment, "WAYLAND_DISPLAY")
                        ? "a Wayland desktop that is not sway and names none it knows"
                        : "no desktop (XDG_CURRENT_DESKTOP, SWAYSOCK and DISPLAY name none)";
  if (const char* current = environment("XDG_CURRENT_DESKTOP"); current != nullptr && *current) {
    why += "; XDG_CURRENT_DESKTOP is " + QuotedForMessage(current);
  }
  return {DesktopKind::None, why};
}

OutputSize ScreenSizeOf(const Desktop& desktop, const EnvironmentLookup& environment,
                        std::string& found) {
  if (desktop.kind == DesktopKind::Sway) {
    std::string error;
    auto reply = SwayRequest(environment("SWAYSOCK"), SwayMessage::GetOutputs, "", error);
    // A failed request or an unusable reply is not reported: `error` is dropped and the default
    // size below is used.
    if (auto size = reply ? LargestSwayOutput(*reply) : std::nullopt) {
      found = "sway's largest output";
      return *size;
    }
  } else if (desktop.kind != DesktopKind::None && Set(environment, "DISPLAY")) {
    CommandResult result = RunCommand({RootHelper(), "--size"});
    bool whole_root = desktop.kind == DesktopKind::BareX;
    if (auto size = result.Succeeded()
                        ? SizeInHelperReply(result.output, whole_root ? "root" : "monitor")
                        : std::nullopt) {
      found = whole_root ? "the X screen's root window" : "the X screen's largest monitor";
      return *size;
    }
  }
  found = "the default";
  return DefaultScreenSize;
}

// Only a bare X server uses `picture`; the other desktops are given the file's name and read it
// themselves, so the file must already be written.
std::string SetWallpaper(const Desktop& desktop, const std::string& file, const PngPicture& picture,
                         const EnvironmentLookup& environment) {
  switch (desktop.kind) {
    case DesktopKind::Gnome:
      return SetGnome(file);
    case DesktopKind::Cinnamon:
      return Gsettings(
          {"set", "org.cinnamon.desktop.background", "picture-uri", GVariantString(FileUri(file))});
    case DesktopKind::Mate:
      // MATE's key takes a plain path, where the GNOME and Cinnamon keys take a URI.
      return Gsettings({"set", "org.mate.background", "picture-filename", GVariantString(file)});
    case DesktopKind::Plasma: {
      CommandResult result = RunCommand({"plasma-apply-wallpaperimage", file});
      return result.Succeeded() ? "" : "plasma-apply-wallpaperimage: " + result.Problem();
    }
    case DesktopKind::Xfce:
      return SetXfce(file);
    case DesktopKind::Sway:
      return SetSway(file, environment);
    case DesktopKind::BareX:
      return SetRootWindow(picture);
    case DesktopKind::None:
      break;
  }
  // For None this is DetectDesktop's reason, so the call fails with an explanation.
  return desktop.name;
}

std::string FileUri(std::string_view path) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    // Bytes are handled unsigned so that the shift below gives an index from 0 to 15. A space
    // becomes %20, and a UTF-8 é (bytes C3 A9) becomes %C3%A9.
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += Hex[byte >> 4];
      uri += Hex[byte & 0xF];
    }
  }
  return uri;
}

std::string GVariantString(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // The backslash has to be escaped as well as the quote, or one at the end of the text would
    // escape the closing quote. The text it's becomes 'it\'s'.
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::optional<std::string> SwayBackgroundCommand(std::string_view path) {
  for (char c : path) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
    // characters without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '$' || c == '`') {
      return std::nullopt;
    }
  }
  // The double quotes keep the path one argument of the command; within them the single
  // quotes keep sway's word expansion of it from reading any of it as syntax.
  return "output * bg \"'" + std::string(path) + "'\" fill";
}

std::optional<OutputSize> LargestSwayOutput(std::string_view reply) {
  std::optional<JsonValue> outputs = ParseJson(reply);
  if (!outputs || outputs->kind != JsonValue::Kind::Array) return std::nullopt;
  std::optional<OutputSize> largest;
  for (const JsonValue& output : outputs->array) {
    const JsonValue* active = output.Member("active");
    const JsonValue* mode = output.Member("current_mode");
    // An output that does not say it is active is treated as inactive, and one without a current
    // mode has no size to offer.
    if (active == nullptr || !active->boolean || mode == nullptr) continue;
    const JsonValue* width = mode->Member("width");
    const JsonValue* height = mode->Member("height");
    // The range is checked before the casts below, since converting a number that int cannot hold
    // is undefined.
    if (width == nullptr || height == nullptr || width->number < 1 || height->number < 1 ||
        width->number > MaxPictureSide || height->number > MaxPictureSide) {
      continue;
    }
    OutputSize size{static_cast<int>(width->number), static_cast<int>(height->number),
                    PictureFit::Cover};
    const JsonValue* transform = output.Member("transform");
    // Searching for the digits also catches the flipped forms such as "flipped-90", while "180"
    // contains neither. A 1920x1080 mode turned by 90 counts as 1080x1920.
    if (transform != nullptr && (transform->string.find("90") != std::string::npos ||
                                 transform->string.find("270") != std::string::npos)) {
      std::swap(size.width, size.height);
    }
    // The areas are compared in 64 bits, and the strict comparison keeps the first of two equally
    // large outputs.
    if (!largest || int64_t{size.width} * size.height > int64_t{largest->width} * largest->height) {
      largest = size;
    }
  }
  return largest;
}

std::string SwayCommandProblem(std::string_view reply) {
  std::optional<JsonValue> results = ParseJson(reply);
  if (!results || results->kind != JsonValue::Kind::Array || results->array.empty()) {
    return "no result in its reply";
  }
  for (const JsonValue& result : results->array) {
    const JsonValue* success = result.Member("success");
    // A result without a success member counts as failed.
    if (success != nullptr && success->boolean) continue;
    const JsonValue* error = result.Member("error");
    return error != nullptr && !error->string.empty() ? QuotedForMessage(error->string)
                                                      : "the command failed";
  }
  return {};
}

std::vector<std::string> XfceImageProperties(std::string_view listing) {
  std::vector<std::string> properties;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    // A line such as "/backdrop/screen0/monitor0/workspace0/last-image" is kept, while one ending
    // in "/image-style" is dropped.
    if (line.starts_with("/backdrop/") && line.ends_with("/last-image")) {
      properties.emplace_back(line);
    }
    start = end + 1;
  }
  return properties;
}

std::string WallpaperFolder(const EnvironmentLookup& environment, std::string& error) {
  const char* data_home = environment("XDG_DATA_HOME");
  std::string base;
  // Testing the first character also rejects an empty value, whose first character is the
  // terminator.
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    std::string home = HomeFolder(environment);
    if (home.empty()) {
      error = "no home folder to keep the wallpapers in (HOME is not set)";
      return {};
    }
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string folder = base + "/landscape";
  if (!MakeFolders(folder, error)) return {};
  return folder;
}

std::vector<std::string> WallpaperNames(const std::string& folder, std::time_t now) {
  std::tm local = {};
  localtime_r(&now, &local);
  char stamp[32];
  // The local time gives a stamp such as 2024-05-01-09-30-00, 19 characters, which fits the buffer
  // with its terminator.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
  std::string base = folder + "/" + std::string(WallpaperPrefix) + stamp;
  std::vector<std::string> names = {base + std::string(WallpaperSuffix)};
  // The name without a number counts as the first, so numbering starts at 2 and the list has 99
  // names. Nothing here looks at the disk; the list only gives the order in which to try them.
  for (int alternative = 2; alternative <= MaxNameAlternatives; ++alternative) {
    names.push_back(base + "-" + std::to_string(alternative) + std::string(WallpaperSuffix));
  }
  return names;
}

void PruneWallpapers(const std::string& folder, const std::string& written, int keep) {
  struct Entry {
    std::string path;
    struct timespec changed;
  };
  std::vector<Entry> entries;
  DIR* directory = opendir(folder.c_str());
  // A folder that cannot be opened is left as it is, without a message.
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    std::string_view name = entry->d_name;
    if (!IsWallpaperName(name)) continue;
    std::string path = folder + "/" + std::string(name);
    struct stat status = {};
    // The path is joined just as WallpaperNames joins it, so comparing text finds `written` when
    // the caller passes the same folder string to both. lstat does not follow links, so a symbolic
    // link is not a regular file here and is never removed.
    if (path == written || lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    // Files are gathered first and removed after closedir, so the folder does not change while it
    // is being read.
    entries.push_back({path, status.st_mtim});
  }
  closedir(directory);
  // Newest first; the written file is one of those kept.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.changed.tv_sec != b.changed.tv_sec) return a.changed.tv_sec > b.changed.tv_sec;
    if (a.changed.tv_nsec != b.changed.tv_nsec) return a.changed.tv_nsec > b.changed.tv_nsec;
    // Files changed at the same instant are ordered by path, so which ones go does not depend on
    // the order readdir gives.
    return a.path > b.path;
  });
  // `written` is not in the list but takes one of the kept places. With keep at 5, removal starts
  // at index 4, leaving the four newest others and `written`; with keep at 1 or less it starts at
  // 0 and only `written` stays.
  for (std::size_t i = static_cast<std::size_t>(std::max(keep - 1, 0)); i < entries.size(); ++i) {
    // A failed removal is ignored, and the file is considered again at the next pruning.
    unlink(entries[i].path.c_str());
  }
}
