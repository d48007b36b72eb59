#include "files/picture_recipe.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/png_texts.h"
#include "platform/key_script.h"
#include "platform/quoting.h"

namespace {

// A decimal number without sign or spaces, min ... max.
bool ReadNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc{} && stop == end && value >= min && value <= max;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

PictureRecipe Refused(const std::string& file_name, const std::string& what) {
  PictureRecipe recipe;
  recipe.error = QuotedForMessage(file_name) + ": " + what;
  return recipe;
}

}  // namespace

PictureRecipe ReadPictureRecipe(const std::string& file_name, int max_title_draws) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name.c_str(), "rb"));
  if (!file) return Refused(file_name, std::strerror(errno));
  PngTextsRead read = ReadPngTexts(file.get());
  if (!read.error.empty()) return Refused(file_name, read.error);
  const std::string* seed = FindPngText(read.texts, "Seed");
  const std::string* title_draws = FindPngText(read.texts, "Title draws");
  const std::string* keys = FindPngText(read.texts, "Keys");
  if (seed == nullptr || title_draws == nullptr || keys == nullptr) {
    return Refused(file_name,
                   "no Seed, Title draws and Keys text chunks: not a picture of landscape");
  }
  PictureRecipe recipe;
  uint64_t number = 0;
  if (!ReadNumber(*seed, 0, UINT32_MAX, number)) {
    return Refused(file_name,
                   "its Seed is no number from 0 to 4294967295: " + QuotedForMessage(*seed));
  }
  recipe.seed = static_cast<uint32_t>(number);
  if (!ReadNumber(*title_draws, 1, static_cast<uint64_t>(max_title_draws), number)) {
    return Refused(file_name, "its Title draws is no number from 1 to " +
                                  std::to_string(max_title_draws) + ": " +
                                  QuotedForMessage(*title_draws));
  }
  recipe.title_draws = static_cast<int>(number);
  ParsedKeys parsed = ParseKeys(*keys);
  if (!parsed.error.empty()) return Refused(file_name, "its Keys are no keys: " + parsed.error);
  if (parsed.keys.empty()) return Refused(file_name, "its Keys are empty");
  recipe.keys = std::move(parsed.keys);
  return recipe;
}
