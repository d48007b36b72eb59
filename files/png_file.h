// Indexed PNG files of the screen: the 640 x 480 palette indices and all 256 DAC entries,
// with text chunks. A file appears only when it is complete. And RGB images of any size in
// memory, for the screen scaled into colours beyond a palette.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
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
};

// Writes the picture (enlarged by its scale) as an 8-bit indexed PNG with a 256-entry palette
// (components widened from 6 to 8 bits) and the text chunks to `file`, and flushes it. On failure
// returns false and sets `error` to what went wrong.
bool WritePng(std::FILE* file, const ScreenPicture& picture, const PngTexts& texts,
              std::string& error);

// Writes the PNG to a temporary file beside `file_name` and renames it to `file_name` when
// complete, under the rule for existing names of output_file.h. On failure the temporary
// is removed, `file_name` is left as it was, and `error` names the file and the problem.
bool WritePngFile(const std::string& file_name, const ScreenPicture& picture, const PngTexts& texts,
                  std::string& error);

// Writes the PNG under the first of `names` (one or more, in one folder) that does not exist yet,
// never replacing a file; `chosen` is that name. On failure (every name taken included)
// nothing is left and `error` says what went wrong.
bool WriteNewPngFile(const std::vector<std::string>& names, const ScreenPicture& picture,
                     const PngTexts& texts, std::string& chosen, std::string& error);

// An image of `width` x `height` 8-bit RGB pixels as a PNG file in memory, without text
// chunks, into `out`: `row(y, bytes)` puts row y's width * 3 bytes into `bytes`, rows in
// order from the top. False when it cannot be made (no memory for the compressor, or a size
// PNG does not take).
bool EncodeRgbPng(int width, int height, const std::function<void(int, uint8_t*)>& row,
                  std::vector<uint8_t>& out);
