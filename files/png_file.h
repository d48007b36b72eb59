// PNG files of the screen, with text chunks: indexed (the palette indices, enlarged by a whole
// number and cropped where asked, and all 256 DAC entries), or RGB for a picture scaled to a
// size of its own. A file appears only when it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/screen.h"

// PNG text chunks: keyword (1-79 Latin-1 characters) and text.
using PngTexts = std::vector<std::pair<std::string, std::string>>;

// The most times a file may enlarge the screen.
constexpr int MaxPictureScale = 8;

struct ScreenPicture {
  const uint8_t* pixels;  // ScreenWidth * ScreenHeight indices, row by row
  const std::array<DacColor, NumDacEntries>* dac;
  int scale = 1;  // each pixel written as scale x scale pixels, 1 ... MaxPictureScale
  // The part of the enlarged screen written: `width` x `height` pixels from (`left`, `top`),
  // which lie inside it; a width of 0 writes it whole.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The most pixels of a side of a picture file.
constexpr int MaxPictureSide = 16384;

// An RGB image of any size up to MaxPictureSide a side, made row by row as it is encoded.
struct RgbPicture {
  int width;
  int height;
  std::function<void(int y, uint8_t* rgb)> row;  // fills the 3 * width bytes of row y
};

using PngPicture = std::variant<ScreenPicture, RgbPicture>;

// Writes the picture (enlarged by its scale) as an 8-bit indexed PNG with a 256-entry palette
// (components widened from 6 to 8 bits) and the text chunks to `file`, and flushes it. On failure
// returns false and sets `error` to what went wrong.
bool WritePng(std::FILE* file, const ScreenPicture& picture, const PngTexts& texts,
              std::string& error);
// The same for an RGB picture: an 8-bit truecolour PNG.
bool WritePng(std::FILE* file, const RgbPicture& picture, const PngTexts& texts,
              std::string& error);

// Writes the PNG to a temporary file beside `file_name` and renames it to `file_name` when
// complete, under the rule for existing names of output_file.h. On failure the temporary
// is removed, `file_name` is left as it was, and `error` names the file and the problem.
bool WritePngFile(const std::string& file_name, const PngPicture& picture, const PngTexts& texts,
                  std::string& error);

// Writes the PNG under the first of `names` (one or more, in one folder) that does not exist yet,
// never replacing a file; `chosen` is that name. On failure (every name taken included)
// nothing is left and `error` says what went wrong.
bool WriteNewPngFile(const std::vector<std::string>& names, const PngPicture& picture,
                     const PngTexts& texts, std::string& chosen, std::string& error);

// An image of `width` x `height` 8-bit RGB pixels as a PNG file in memory, without text
// chunks, into `out`: `row(y, bytes)` puts row y's width * 3 bytes into `bytes`, rows in
// order from the top; the RGB picture's file without text chunks. False when it cannot be
// made (no memory for the compressor, or a side outside 1 ... MaxPictureSide).
bool EncodeRgbPng(int width, int height, const std::function<void(int, uint8_t*)>& row,
                  std::vector<uint8_t>& out);
