// An image of ARGB pixels for the pixel hosts' tests, rows a few pixels longer than the
// screen's width and every pixel set to a mark first, so that writing past a row or leaving
// a pixel unwritten shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

constexpr int Pitch = ScreenWidth + 3;
constexpr uint32_t Untouched = 0x12345678;

struct Image {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(Pitch * ScreenHeight, Untouched);
  uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * Pitch + x)]; }
};
