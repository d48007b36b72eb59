#include "files/output_file.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputFileTest, TemporaryNeedsNoMoreRoomThanItsTarget) {
  const std::string long_name(255, 'p');
  const std::string e_acute = "\xC3\xA9";
  std::string wide;  // 127 two-byte characters and one byte: 255 bytes
  for (int i = 0; i < 127; ++i) wide += e_acute;
  wide += "x";
  struct Case {
    std::string target;
    std::size_t name_max;
    std::string temporary;
  } cases[] = {
      {"p.png", 255, "p.png.XXXXXX"},
      {"out/p.png", 255, "out/p.png.XXXXXX"},
      {"/a/b/p.png", 12, "/a/b/p.png.XXXXXX"},
      {"/a/b/p.png", 11, "/a/b/p.pn.XXXXXX"},
      {"out/" + long_name, 255, "out/" + long_name.substr(0, 248) + ".XXXXXX"},
      {wide, 255, wide.substr(0, 248) + ".XXXXXX"},
      // Cut before a character, never inside one: 247 bytes would end in half of one.
      {wide, 254, wide.substr(0, 246) + ".XXXXXX"},
      {"dir/", 255, "dir/.XXXXXX"},
      {"p.png", 7, ".XXXXXX"},
      {"p.png", 6, ""},
      {std::string(MaxPathBytes - 4, 'd') + "/p.png", 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 40) + " " + std::to_string(c.name_max));
    std::string temporary = TemporaryName(c.target, c.name_max);
    EXPECT_EQ(temporary, c.temporary);
    if (temporary.empty()) continue;
    std::size_t folder = temporary.rfind('/') + 1;
    EXPECT_LE(temporary.size() - folder, c.name_max);
    EXPECT_TRUE(temporary.ends_with("XXXXXX"));
  }
}

}  // namespace
