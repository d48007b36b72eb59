#include "tools/landscape_render/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "platform/hosts/rgb.h"
#include "tools/landscape_render/output_file.h"

namespace {

// libpng reports errors through this and never returns to its caller.
struct PngFailure {
  std::jmp_buf jump;
  char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Everything between setjmp and a possible longjmp lives in the caller or in libpng, so no
// destructor is skipped.
bool WritePngRows(std::FILE* file, png_structp png, png_infop info, png_color* palette,
                  png_text* texts, int num_texts, png_bytep* rows, PngFailure& failure) {
  if (setjmp(failure.jump)) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, NumDacEntries);
  png_set_text(png, info, texts, num_texts);
  // Palette indices do not predict from their neighbours; unfiltered rows compress best.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

std::string ErrorText(int error_number) {
  return std::strerror(error_number);
}

}  // namespace

bool WritePng(std::FILE* file, const ScreenPicture& picture, const PngTexts& texts,
              std::string& error) {
  std::array<png_color, NumDacEntries> palette;
  std::array<Rgb, NumDacEntries> colours = DacToRgb(*picture.dac);
  for (std::size_t index = 0; index < palette.size(); ++index) {
    palette[index] = {colours[index].red, colours[index].green, colours[index].blue};
  }
  std::vector<png_text> text_chunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    text_chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    text_chunks[i].key = const_cast<char*>(texts[i].first.c_str());
    text_chunks[i].text = const_cast<char*>(texts[i].second.c_str());
    text_chunks[i].text_length = texts[i].second.size();
  }
  // libpng only reads the rows it is given to write.
  std::vector<png_bytep> rows;
  for (const uint8_t* row = picture.pixels; rows.size() < ScreenHeight; row += ScreenWidth) {
    rows.push_back(const_cast<png_bytep>(row));
  }

  PngFailure failure{};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, IgnorePngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  errno = 0;
  bool written = WritePngRows(file, png, info, palette.data(), text_chunks.data(),
                              static_cast<int>(text_chunks.size()), rows.data(), failure);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    error = errno != 0 ? ErrorText(errno) : failure.message;
    return false;
  }
  if (std::fflush(file) != 0 || std::ferror(file)) {
    error = ErrorText(errno);
    return false;
  }
  return true;
}

bool WritePngFile(const std::string& file_name, const ScreenPicture& picture, const PngTexts& texts,
                  std::string& error) {
  std::string problem;
  OutputFile file;
  bool written = file.Open(file_name, false, problem) &&
                 WritePng(file.stream(), picture, texts, problem) && file.Commit(problem);
  if (!written) error = "cannot write " + file_name + ": " + problem;
  return written;
}
