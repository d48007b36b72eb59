// What a picture's PNG file names: the seed, title draws and keys that make the picture
// again, from the text chunks that landscape-render, the window's screenshots and the
// page's saved pictures write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/png_file.h"
#include "platform/key_stroke.h"

struct PictureRecipe {
  uint32_t seed = 0;
  int title_draws = 1;
  // The title's key first; the picture is one of the last key's (a key without a character
  // shows two: one at its 0, one at its scan code).
  std::vector<KeyStroke> keys;
  int picture = 1;    // the file's picture of those the keys show, counted from 1
  std::string error;  // one line naming the file and what is wrong; empty if good
};

// The recipe in the PNG file `file_name`; `max_title_draws` bounds its title draws as the
// command line's are bounded.
PictureRecipe ReadPictureRecipe(const std::string& file_name, int max_title_draws);
// The keys that show the recipe's picture last: its keys, the last one cut to its 0 where
// the picture is the one at the 0.
std::vector<KeyStroke> KeysThroughPicture(const PictureRecipe& recipe);
// The recipe that the text chunks `texts` of the PNG file `file_name` name, with the errors
// of ReadPictureRecipe; a pure function (picture_recipe_texts.cpp, which the page's build
// has too).
PictureRecipe RecipeOfTexts(const std::string& file_name, const PngTexts& texts,
                            int max_title_draws);
