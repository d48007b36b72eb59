// Puts the window host's image into its window's SDL surface: scaled to the window, only the
// part that changed since the last time or the whole window, and the full screen's notice
// over its top left corner.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/window_image.h"
#include "hosts/common/window_layout.h"

class WindowSurface {
 public:
  WindowSurface(SDL_Window* window, std::size_t image_pixels);

  // Puts the part of `image` (the screen's size, ARGB) that differs from what the window
  // shows (a cursor blink is one cell), or with `whole` the whole window, bars included;
  // then `notice` over it, unless empty. When SDL could not, the next call puts the whole
  // image.
  void Put(const std::vector<uint32_t>& image, PictureScaling scaling, bool full_screen, bool whole,
           const std::string& notice);
  // Draws the notice over the window's top left corner, cut at its edges. It is the
  // window's alone: the picture and its screenshots never hold it.
  void PutNotice(const std::string& notice);

 private:
  void PutNoticeInto(SDL_Surface* surface, const std::string& notice);
  // False when SDL could not.
  bool Update(SDL_Surface* surface, const std::vector<uint32_t>& image,
              const OutputScaling& scaling, bool whole);
  bool Scale(SDL_Surface* surface, const std::vector<uint32_t>& image, const OutputScaling& scaling,
             const PictureRect& part);

  SDL_Window* window_;
  // What the window shows of the image.
  std::vector<uint32_t> shown_image_;
  // The scaled image before its conversion, for surfaces of another pixel format.
  std::vector<uint32_t> converted_;
  std::vector<uint32_t> notice_pixels_;
};
