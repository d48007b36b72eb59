// The text chunks of a PNG file, read back: what a picture's file says about how it was
// made (its seed, keys and title draws). Only the chunks are walked; no image is decoded.
#pragma once

#include <cstdio>
#include <string>

#include "files/png_file.h"

// The most bytes a text chunk may hold; a longer one is no picture's recipe.
constexpr uint32_t MaxPngTextBytes = 1 << 20;

struct PngTextsRead {
  PngTexts texts;     // in the file's order
  std::string error;  // empty when the file is a whole PNG file; else what is wrong with it
};

// Reads the tEXt chunks of the PNG file open in `file`, up to its IEND chunk, checking
// each one's CRC; other chunks are skipped unread.
PngTextsRead ReadPngTexts(std::FILE* file);
// The text of `keyword`, or nullptr when the file has none.
const std::string* FindPngText(const PngTexts& texts, std::string_view keyword);
