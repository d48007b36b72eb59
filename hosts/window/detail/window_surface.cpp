/*
 * Brings the image to the window through SDL's window surface and remembers in shown_image_ what
 * was put, so that the next call can limit itself to the difference. Put calls Update, which picks
 * the part, has Scale write it into the surface and then shows it. The notice goes on last and is
 * not recorded in shown_image_, so it has to be drawn again after an update that may have covered
 * it.
 */
#include "hosts/window/detail/window_surface.h"

#include <algorithm>
#include <cstddef>

#include "platform/screen.h"

namespace {

// From this window height on, the notice's font is twice its size.
constexpr int LargeNoticeHeight = 2 * ScreenHeight;

}  // namespace

WindowSurface::WindowSurface(SDL_Window* window, std::size_t image_pixels)
    : window_(window), shown_image_(image_pixels) {}

void WindowSurface::Put(const std::vector<uint32_t>& image, PictureScaling scaling,
                        bool full_screen, bool whole, const std::string& notice) {
  // Fetched anew each time, since SDL makes the old surface invalid when the window is resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface != nullptr &&
      Update(surface, image, ScalingOfOutput(scaling, full_screen, surface->w, surface->h),
             whole)) {
    // The image must have no more pixels than the constructor was told, or this copy would run
    // past the end of shown_image_.
    std::copy(image.begin(), image.end(), shown_image_.begin());
    if (!notice.empty()) PutNoticeInto(surface, notice);
  } else {
    // What the window shows is not known: the next update puts the whole image.
    std::fill(shown_image_.begin(), shown_image_.end(), 0);
  }
}

void WindowSurface::PutNotice(const std::string& notice) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface != nullptr) PutNoticeInto(surface, notice);
}

void WindowSurface::PutNoticeInto(SDL_Surface* surface, const std::string& notice) {
  int scale = surface->h >= LargeNoticeHeight ? 2 : 1;
  PictureRect box = NoticeBox(notice, scale);
  notice_pixels_.resize(static_cast<size_t>(box.width) * box.height);
  DrawNotice(notice, scale, notice_pixels_.data(), box.width);
  // Cutting only shortens the rows and drops the lowest ones; the source rows below keep their
  // full step of box.width pixels.
  SDL_Rect shown{0, 0, std::min(box.width, surface->w), std::min(box.height, surface->h)};
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  int failed = SDL_ConvertPixels(shown.w, shown.h, SDL_PIXELFORMAT_ARGB8888, notice_pixels_.data(),
                                 box.width * static_cast<int>(sizeof(uint32_t)),
                                 surface->format->format, surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (failed == 0) SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
}

bool WindowSurface::Update(SDL_Surface* surface, const std::vector<uint32_t>& image,
                           const OutputScaling& scaling, bool whole) {
  // A whole update scales into the fitted area only; the bars around it come from the black fill
  // below.
  PictureRect part =
      whole ? scaling.fit : ScaledPart(scaling, ChangedBox(image.data(), shown_image_.data()));
  // With no pixels to put, nothing is sent to the window, and that counts as success.
  if (part.width <= 0 || part.height <= 0) return true;
  if (whole && SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) {
    return false;
  }
  if (!Scale(surface, image, scaling, part)) return false;
  SDL_Rect shown{part.x, part.y, part.width, part.height};
  // A whole update shows the entire surface, because the bars lie outside the part.
  return (whole ? SDL_UpdateWindowSurface(window_)
                : SDL_UpdateWindowSurfaceRects(window_, &shown, 1)) == 0;
}

// The image's pixels are the surface's when it has 32 bits of 8-bit red, green and blue (the
// usual case); other formats go through a converted copy.
bool WindowSurface::Scale(SDL_Surface* surface, const std::vector<uint32_t>& image,
                          const OutputScaling& scaling, const PictureRect& part) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const SDL_PixelFormat& format = *surface->format;
  // The alpha mask is not compared, so a surface with or without alpha takes the direct way.
  bool same_layout = format.BytesPerPixel == 4 && format.Rmask == 0xFF0000 &&
                     format.Gmask == 0xFF00 && format.Bmask == 0xFF;
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  int failed = 0;
  // SDL's pitch is in bytes and may include padding, while ScaleImage takes the row step in
  // pixels: a pitch of 2560 is 640 pixels.
  if (same_layout) {
    ScaleImage(image.data(), scaling, part, reinterpret_cast<uint32_t*>(pixels),
               surface->pitch / 4);
  } else {
    // The copy has the size of the whole surface, so the part lies at the same place in both.
    converted_.resize(static_cast<size_t>(surface->w) * surface->h);
    ScaleImage(image.data(), scaling, part, converted_.data(), surface->w);
    // Both pointers start at the part's top left corner: for a part at (10, 2) in a surface 800
    // wide, the source begins at pixel 2 * 800 + 10 = 1610.
    failed = SDL_ConvertPixels(
        part.width, part.height, SDL_PIXELFORMAT_ARGB8888,
        converted_.data() + static_cast<size_t>(part.y) * surface->w + part.x,
        surface->w * static_cast<int>(sizeof(uint32_t)), format.format,
        pixels + static_cast<ptrdiff_t>(part.y) * surface->pitch + part.x * format.BytesPerPixel,
        surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return failed == 0;
}
