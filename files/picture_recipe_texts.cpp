// The recipe in a picture file's text chunks, checked value by value.
#include <algorithm>
#include <charconv>

#include "files/picture_recipe.h"
#include "platform/key_script.h"
#include "platform/quoting.h"

namespace {

// A decimal number without sign or spaces, min ... max.
bool ReadNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Parsing must end at the last character, so "12a" fails, and a number too large for 64 bits
  // fails through `error`. `value` may already hold an out-of-range number when this returns
  // false, so callers use it only after true.
  return !text.empty() && error == std::errc{} && stop == end && value >= min && value <= max;
}

PictureRecipe Refused(const std::string& file_name, const std::string& what) {
  PictureRecipe recipe;
  recipe.error = QuotedForMessage(file_name) + ": " + what;
  return recipe;
}

// The first text of `keyword`, or nullptr when there is none.
const std::string* TextOf(const PngTexts& texts, std::string_view keyword) {
  for (const auto& [name, text] : texts) {
    if (name == keyword) return &text;
  }
  return nullptr;
}

}  // namespace

// Works from the required chunks to the optional one: the keys must be parsed before Picture can
// be checked, because they fix which numbers it may take. The first value that fails ends the work
// with a fresh recipe that holds only the error.
PictureRecipe RecipeOfTexts(const std::string& file_name, const PngTexts& texts,
                            int max_title_draws) {
  const std::string* seed = TextOf(texts, "Seed");
  const std::string* title_draws = TextOf(texts, "Title draws");
  const std::string* keys = TextOf(texts, "Keys");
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
  // The last key is read below with back(), which needs at least one key.
  if (parsed.keys.empty()) return Refused(file_name, "its Keys are empty");
  recipe.keys = std::move(parsed.keys);
  // The picture is the last the keys show unless the file says which of the last key's two.
  auto pictures = static_cast<uint64_t>(CountShownPictures(KeyCodes(recipe.keys)));
  recipe.picture = static_cast<int>(pictures);
  if (const std::string* picture = TextOf(texts, "Picture"); picture != nullptr) {
    // With 5 pictures shown, a last key with a scan code allows 4 or 5, and any other last key
    // allows only 5.
    uint64_t last_key_first = pictures - (recipe.keys.back().has_scan_code ? 1 : 0);
    if (!ReadNumber(*picture, last_key_first, pictures, number)) {
      return Refused(file_name, "its Picture is not the picture of its Keys (" +
                                    std::to_string(pictures) + "): " + QuotedForMessage(*picture));
    }
    recipe.picture = static_cast<int>(number);
  }
  return recipe;
}

std::vector<KeyStroke> KeysThroughPicture(const PictureRecipe& recipe) {
  std::vector<uint8_t> codes = KeyCodes(recipe.keys);
  // Three codes with picture 2 keep the first two. The min stops resize from padding the list with
  // zero codes when the picture's number exceeds the count of codes.
  codes.resize(std::min(codes.size(), static_cast<std::size_t>(recipe.picture)));
  return KeysOfCodes(codes);
}
