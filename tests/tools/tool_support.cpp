/*
 * Reads PNG files back through libpng and keeps a temporary folder for a test's files. Both public
 * readers open a stream, from disk or over memory, and pass it to ReadPngFrom, which closes it and
 * frees libpng's structures whether or not the read worked. A libpng error jumps back into
 * ReadInto, which turns it into a false result and so into nullopt for the caller.
 */
#include "tests/tools/tool_support.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>

namespace {

void OnPngError(png_structp png, png_const_charp) {
  // An error handler must not return to libpng. The error pointer is the `jump` that ReadPngFrom
  // gave when it created the reader.
  std::longjmp(*static_cast<std::jmp_buf*>(png_get_error_ptr(png)), 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// No object with a destructor is created in this frame after setjmp.
bool ReadInto(std::FILE* file, png_structp png, png_infop info, std::jmp_buf& jump,
              PngImage& image) {
  // Returns 0 when first called and 1 after a jump from OnPngError. `image` belongs to the caller,
  // so its vectors are still destroyed normally after a jump.
  if (setjmp(jump)) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  image.colour_type = png_get_color_type(png, info);
  image.channels = png_get_channels(png, info);
  // The row size check guarantees that each png_read_row below writes exactly the bytes reserved
  // for it.
  if (image.bit_depth != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
      png_get_rowbytes(png, info) != std::size_t{image.width} * image.channels) {
    return false;
  }
  png_colorp palette = nullptr;
  int num_palette = 0;
  if (png_get_PLTE(png, info, &palette, &num_palette) != 0) {
    for (int i = 0; i < num_palette; ++i) {
      image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    }
  }
  std::size_t row_bytes = std::size_t{image.width} * image.channels;
  image.pixels.resize(row_bytes * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    png_read_row(png, image.pixels.data() + y * row_bytes, nullptr);
  }
  // Reads the chunks after the pixels too, so texts stored there are found and a file cut short
  // after its last row still fails.
  png_read_end(png, info);
  png_textp texts = nullptr;
  int num_texts = png_get_text(png, info, &texts, nullptr);
  // When a keyword occurs twice, the later text replaces the earlier one.
  for (int i = 0; i < num_texts; ++i) image.texts[texts[i].key] = texts[i].text;
  return true;
}

// Reads the image from `file` and closes it.
std::optional<PngImage> ReadPngFrom(std::FILE* file) {
  std::jmp_buf jump;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &jump, OnPngError, IgnorePngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  PngImage image;
  // A failed read can leave `image` half filled, which is why it is dropped below.
  bool read = info != nullptr && ReadInto(file, png, info, jump, image);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!read) return std::nullopt;
  return image;
}

}  // namespace

std::optional<PngImage> ReadPng(const std::string& file_name) {
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  return ReadPngFrom(file);
}

std::optional<PngImage> ReadPngData(const std::vector<uint8_t>& data) {
  if (data.empty()) return std::nullopt;
  // The cast is needed because fmemopen takes a non-const buffer; the "rb" mode only reads from
  // it.
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data.data()), data.size(), "rb");
  if (file == nullptr) return std::nullopt;
  return ReadPngFrom(file);
}

ScratchFolder::ScratchFolder() {
  std::string name = (std::filesystem::temp_directory_path() / "landscape-render-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `name` holds the real folder only after this call.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
  path_ = name;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Gives back rights that a test took away, since a folder without them could not be emptied.
    // An entry is changed before the iterator steps into it.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, and tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}
