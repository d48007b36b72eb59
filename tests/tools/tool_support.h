// Helpers for the tests of what writes PNG files: the files read back with libpng, and a scratch
// folder of their own for the files a test writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int channels = 0;                             // 1 for indices, 3 for RGB
  std::vector<uint8_t> pixels;                  // `channels` bytes per pixel, row by row
  std::vector<std::array<uint8_t, 3>> palette;  // the PLTE entries
  std::map<std::string, std::string> texts;     // the text chunks by keyword
};

// The image, or nullopt when the file is missing, not a PNG, cut short or corrupt, or not
// an image of 8-bit channels without interlacing.
std::optional<PngImage> ReadPng(const std::string& file_name);
// The same for a PNG file held in memory.
std::optional<PngImage> ReadPngData(const std::vector<uint8_t>& data);

// A fresh, empty folder under the temporary directory, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};
