// landscape-set-root: the bare X server's wallpaper for landscape-render --wallpaper, which
// links no display library and so hands the picture to this helper. As the classic
// root-setters do, the picture becomes a pixmap that outlives the helper (its client's
// resources are retained), the root window's background, and the value of the root's
// _XROOTPMAP_ID and ESETROOT_PMAP_ID, which terminals and panels read for their see-through
// backgrounds; the pixmap an earlier setter left there is freed.
//   landscape-set-root --size   prints "root WxH" (the root window) and "monitor WxH" (the
//                               largest monitor RandR knows; the root where it knows none)
//   landscape-set-root          reads a binary PPM (P6, 255 levels) on standard input and
//                               makes it the background
// Exit status 0 done, 1 when the display or the picture fails, 2 for a bad command line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* ProgramName = "landscape-set-root";
constexpr int MaxSide = 16384;

// The last X error, set by the error handler, which Xlib calls with no way to pass state.
struct XErrorSeen {
  int code = Success;
  unsigned char request = 0;
};
XErrorSeen LastXError;

int NoteError(Display*, XErrorEvent* error) {
  LastXError.code = error->error_code;
  LastXError.request = error->request_code;
  return 0;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// One number of the PPM header, after white space and comments.
bool HeaderNumber(std::FILE* in, int& number) {
  int c = std::fgetc(in);
  while (c == '#' || std::isspace(c)) {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(in);
    }
    c = std::fgetc(in);
  }
  if (!std::isdigit(c)) return false;
  number = 0;
  while (std::isdigit(c)) {
    number = number * 10 + (c - '0');
    if (number > MaxSide) return false;
    c = std::fgetc(in);
  }
  // The one white space character that ends the header's last number.
  return std::isspace(c) != 0;
}

bool ReadPpm(std::FILE* in, Picture& picture, std::string& error) {
  int levels = 0;
  if (std::fgetc(in) != 'P' || std::fgetc(in) != '6' || !HeaderNumber(in, picture.width) ||
      !HeaderNumber(in, picture.height) || !HeaderNumber(in, levels) || levels != 255 ||
      picture.width < 1 || picture.height < 1) {
    error = "standard input is no binary PPM of 8-bit levels and at most 16384 pixels a side";
    return false;
  }
  picture.rgb.resize(3 * static_cast<std::size_t>(picture.width) * picture.height);
  if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), in) != picture.rgb.size()) {
    error = "the PPM picture on standard input is cut short";
    return false;
  }
  return true;
}

// A component of 8 bits at the place and width of `mask` in a pixel value.
unsigned long Component(uint8_t value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                   : static_cast<unsigned long>(value) >> (8 - bits);
  return scaled << shift & mask;
}

// The picture as a pixmap of the root window's depth; None with `error` set when the
// screen's visual shows no true colour.
Pixmap MakePixmap(Display* display, const Picture& picture, std::string& error) {
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  int depth = DefaultDepth(display, screen);
  if (visual->c_class != TrueColor && visual->c_class != DirectColor) {
    error = "the screen's visual is not true colour";
    return None;
  }
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(picture.width),
                               static_cast<unsigned>(picture.height), 32, 0);
  if (image == nullptr) {
    error = "cannot make the image";
    return None;
  }
  image->data = static_cast<char*>(
      std::malloc(static_cast<std::size_t>(image->bytes_per_line) * picture.height));
  if (image->data == nullptr) {
    XDestroyImage(image);
    error = "out of memory";
    return None;
  }
  const uint8_t* rgb = picture.rgb.data();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x, rgb += 3) {
      XPutPixel(image, x, y,
                Component(rgb[0], visual->red_mask) | Component(rgb[1], visual->green_mask) |
                    Component(rgb[2], visual->blue_mask));
    }
  }
  Window root = RootWindow(display, screen);
  Pixmap pixmap =
      XCreatePixmap(display, root, static_cast<unsigned>(picture.width),
                    static_cast<unsigned>(picture.height), static_cast<unsigned>(depth));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
            static_cast<unsigned>(picture.height));
  XFreeGC(display, gc);
  XDestroyImage(image);
  return pixmap;
}

// The pixmap a property of the root window names, None when it names none.
Pixmap PixmapOf(Display* display, Window root, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Pixmap pixmap = None;
  if (XGetWindowProperty(display, root, property, 0, 1, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) == Success &&
      type == XA_PIXMAP && format == 32 && items == 1 && data != nullptr) {
    pixmap = *reinterpret_cast<Pixmap*>(data);
  }
  if (data != nullptr) XFree(data);
  return pixmap;
}

// Frees the pixmap of the setter before, when both properties still name it: that setter's
// retained resources go with its client.
void FreeEarlierPixmap(Display* display, Window root) {
  Atom root_pixmap = XInternAtom(display, "_XROOTPMAP_ID", True);
  Atom esetroot_pixmap = XInternAtom(display, "ESETROOT_PMAP_ID", True);
  if (root_pixmap == None || esetroot_pixmap == None) return;
  Pixmap earlier = PixmapOf(display, root, root_pixmap);
  if (earlier != None && earlier == PixmapOf(display, root, esetroot_pixmap)) {
    XKillClient(display, earlier);
    // A pixmap whose client is gone already is no error.
    XSync(display, False);
    LastXError.code = Success;
  }
}

int SetBackground(Display* display) {
  Picture picture;
  std::string error;
  if (!ReadPpm(stdin, picture, error)) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    return 1;
  }
  Window root = DefaultRootWindow(display);
  FreeEarlierPixmap(display, root);
  Pixmap pixmap = MakePixmap(display, picture, error);
  if (pixmap == None) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    return 1;
  }
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap), 1);
  }
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XSync(display, False);
  if (LastXError.code != Success) {
    char text[256];
    XGetErrorText(display, LastXError.code, text, sizeof text);
    std::fprintf(stderr, "%s: the X server refused request %d: %s\n", ProgramName,
                 LastXError.request, text);
    return 1;
  }
  // The pixmap stays once this client is gone.
  XSetCloseDownMode(display, RetainPermanent);
  return 0;
}

int PrintSize(Display* display) {
  int screen = DefaultScreen(display);
  int root_width = DisplayWidth(display, screen);
  int root_height = DisplayHeight(display, screen);
  int width = root_width;
  int height = root_height;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base)) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
    long long largest = 0;
    for (int i = 0; i < count; ++i) {
      long long area = static_cast<long long>(monitors[i].width) * monitors[i].height;
      if (area > largest) {
        largest = area;
        width = monitors[i].width;
        height = monitors[i].height;
      }
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
  }
  std::printf("root %dx%d\nmonitor %dx%d\n", root_width, root_height, width, height);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool size = argc == 2 && std::strcmp(argv[1], "--size") == 0;
  if (argc > 2 || (argc == 2 && !size)) {
    std::fprintf(stderr, "usage: %s [--size] (a PPM picture on standard input)\n", ProgramName);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open the display %s\n", ProgramName,
                 name != nullptr ? name : "(DISPLAY is not set)");
    return 1;
  }
  XSetErrorHandler(NoteError);
  int status = size ? PrintSize(display) : SetBackground(display);
  XCloseDisplay(display);
  return status;
}
