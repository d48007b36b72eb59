/*
 * Opens a picture's file and passes its text chunks from ReadPngTexts to RecipeOfTexts; a failure
 * at any step comes back in the recipe's error.
 */
#include "files/picture_recipe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/png_texts.h"
#include "platform/quoting.h"

namespace {

// The unique_ptr calls this only for a pointer that is not null, so a failed fopen never reaches
// fclose.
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
  return RecipeOfTexts(file_name, read.texts, max_title_draws);
}
