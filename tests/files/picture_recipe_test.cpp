/*
 * Checks that a PNG's text chunks are turned back into the seed, title draws, keys and picture
 * number they name, and that a file which cannot give them yields a one-line reason instead. Each
 * test puts its files in a scratch folder, either through the PNG writer or as raw bytes, and
 * hands their paths to ReadPictureRecipe. An empty error means success, so the tests of good files
 * look at it before they compare other fields. The pictures are black throughout, so their texts
 * and bytes decide the outcome.
 */
#include "files/picture_recipe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "files/png_file.h"
#include "platform/key_script.h"
#include "tests/tools/tool_support.h"

namespace {

// Passed as the upper limit for title draws. The expected messages below spell it out as "from 1
// to 1000", so the two must change together.
constexpr int MaxDraws = 1000;

class PictureRecipeTest : public ::testing::Test {
 protected:
  // A PNG file of a black picture with these text chunks; its bytes.
  std::string Picture(const std::string& name, const PngTexts& texts) {
    std::string path = folder_ / name;
    std::string error;
    // A function that returns a value cannot use ASSERT_TRUE, so a failed write is reported here
    // and the test still goes on with the path.
    EXPECT_TRUE(WritePngFile(path, ScreenPicture{pixels_.data(), &dac_}, texts, error)) << error;
    return path;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Puts the bytes in a file with no PNG writer in between, which lets a test make what the writer
  // would not: cut, damaged, empty or plain text files.
  std::string WithBytes(const std::string& name, const std::string& bytes) {
    std::string path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(ScreenWidth * ScreenHeight, 0);
  std::array<DacColor, NumDacEntries> dac_{};
  ScratchFolder folder_;
};

// 4294967295 is 2^32 - 1, the largest seed accepted. Picture 4 fits the keys because x and c show
// one picture each and F1 shows two: 1 + 2 + 1 = 4. The Software chunk must not disturb the
// reading.
TEST_F(PictureRecipeTest, NamesTheSeedTitleDrawsAndKeysOfItsTextChunks) {
  std::string path = Picture("good.png", {{"Software", "landscape-render"},
                                          {"Seed", "4294967295"},
                                          {"Keys", "x<F1>c"},
                                          {"Title draws", "41"},
                                          {"Picture", "4"}});
  PictureRecipe recipe = ReadPictureRecipe(path, MaxDraws);
  ASSERT_EQ(recipe.error, "");
  EXPECT_EQ(recipe.seed, 4294967295u);
  EXPECT_EQ(recipe.title_draws, 41);
  EXPECT_EQ(SpellKeys(recipe.keys), "x<F1>c");
}

// A key without a character shows two pictures, one at its 0 and one at its scan code; the
// Picture chunk tells which, and the keys through the picture stop at the 0 for the first.
TEST_F(PictureRecipeTest, ThePictureChunkTellsWhichOfAKeysTwoPictures) {
  // In "x<F1>", x shows picture 1, the 0 of F1 picture 2 and its scan code picture 3. Picture 2
  // therefore gives the keys "x<0>", and with no Picture chunk the last one, 3, is meant.
  const struct {
    std::string keys;
    std::string picture;  // empty: no Picture chunk
    int expected;
    std::string keys_through;
  } cases[] = {
      {"xc", "2", 2, "xc"},      {"xc", "", 2, "xc"},       {"x<F1>", "3", 3, "x<F1>"},
      {"x<F1>", "2", 2, "x<0>"}, {"x<F1>", "", 3, "x<F1>"},
  };
  for (const auto& c : cases) {
    PngTexts texts = {{"Seed", "5"}, {"Keys", c.keys}, {"Title draws", "1"}};
    if (!c.picture.empty()) texts.emplace_back("Picture", c.picture);
    PictureRecipe recipe = ReadPictureRecipe(Picture("p.png", texts), MaxDraws);
    ASSERT_EQ(recipe.error, "") << c.keys;
    EXPECT_EQ(recipe.picture, c.expected) << c.keys << " " << c.picture;
    EXPECT_EQ(SpellKeys(KeysThroughPicture(recipe)), c.keys_through) << c.keys << " " << c.picture;
  }
}

TEST_F(PictureRecipeTest, AFileThatNamesNoPictureIsOneLineNamingItAndWhy) {
  const PngTexts good = {{"Seed", "5"}, {"Keys", "x"}, {"Title draws", "1"}};
  std::string bytes = Bytes(Picture("base.png", good));
  // The first tEXt chunk's data begins after the signature, IHDR (25 bytes) and PLTE (780).
  const std::size_t first_text = 8 + 25 + 780 + 8;
  std::string damaged = bytes;
  // The offset comes to 821, past the chunk's own length and type, so this changes the first
  // letter of its keyword, the S of Seed, to R. The stored CRC stays that of the old text and no
  // longer matches.
  damaged[first_text] ^= 1;
  // The files are written while this array is built, before the loop starts, so each needs a name
  // of its own. The numbers lie just outside their ranges: 4294967296 is 2^32, and the title draws
  // are 0 and 1001. For "x<F1>" picture 1 belongs to x and not to the last key, which allows 2 or
  // 3.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {folder_ / "missing.png", "No such file or directory"},
      {WithBytes("text.png", "Seed: 5\n"), "not a PNG file"},
      {WithBytes("empty.png", ""), "not a PNG file"},
      {WithBytes("cut.png", bytes.substr(0, bytes.size() / 2)), "the PNG file is cut short"},
      {WithBytes("crc.png", damaged), "the PNG file is damaged (a text chunk's CRC)"},
      {Picture("no-seed.png", {{"Keys", "x"}, {"Title draws", "1"}}),
       "no Seed, Title draws and Keys text chunks: not a picture of landscape"},
      {Picture("seed.png", {{"Seed", "4294967296"}, {"Keys", "x"}, {"Title draws", "1"}}),
       "its Seed is no number from 0 to 4294967295: '4294967296'"},
      {Picture("seed-sign.png", {{"Seed", "+5"}, {"Keys", "x"}, {"Title draws", "1"}}),
       "its Seed is no number from 0 to 4294967295: '+5'"},
      {Picture("draws.png", {{"Seed", "5"}, {"Keys", "x"}, {"Title draws", "0"}}),
       "its Title draws is no number from 1 to 1000: '0'"},
      {Picture("draws-high.png", {{"Seed", "5"}, {"Keys", "x"}, {"Title draws", "1001"}}),
       "its Title draws is no number from 1 to 1000: '1001'"},
      {Picture("keys.png", {{"Seed", "5"}, {"Keys", "x<Bogus>"}, {"Title draws", "1"}}),
       "its Keys are no keys: " + ParseKeys("x<Bogus>").error},
      {Picture("no-keys.png", {{"Seed", "5"}, {"Keys", ""}, {"Title draws", "1"}}),
       "its Keys are empty"},
      {Picture("picture.png",
               {{"Seed", "5"}, {"Keys", "x<F1>"}, {"Title draws", "1"}, {"Picture", "1"}}),
       "its Picture is not the picture of its Keys (3): '1'"},
      {Picture("picture-high.png",
               {{"Seed", "5"}, {"Keys", "xc"}, {"Title draws", "1"}, {"Picture", "3"}}),
       "its Picture is not the picture of its Keys (2): '3'"},
      {Picture("escape.png", {{"Seed", "\x1b]0;x\a"}, {"Keys", "x"}, {"Title draws", "1"}}),
       "its Seed is no number from 0 to 4294967295: $'\\033]0;x\\a'"},
  };
  for (const auto& c : cases) {
    PictureRecipe recipe = ReadPictureRecipe(c.path, MaxDraws);
    EXPECT_EQ(recipe.error, "'" + c.path + "': " + c.error);
    // One expected message takes its ending from ParseKeys, so the comparison above would let a
    // line break in that ending pass.
    EXPECT_EQ(recipe.error.find('\n'), std::string::npos);
  }
}

}  // namespace
