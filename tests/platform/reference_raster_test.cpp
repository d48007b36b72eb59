// The reference rasterizer restricted to a box, as the drawing-call fuzzer uses it for large
// shapes: inside the box the pixels of the whole reference, outside it nothing.
#include "tests/platform/reference_raster.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Screen = std::vector<uint8_t>;
using Draw = std::function<void(uint8_t*, ReferenceBox)>;

// Draws each shape once over the whole screen and then once per box, and compares all pixels of
// the two buffers.
TEST(ReferenceRasterTest, ABoxDecidesItsPixelsAsTheWholeScreenDoesAndNoOthers) {
  // The negative corners lie off the screen, so the star's crossing edges have to be decided
  // correctly after clipping. The sliver's two long edges end one pixel apart, at x = 634 and 635.
  const PointType star[] = {{-900, 100}, {700, -300}, {320, 900}, {0, -50}, {600, 470}};
  const PointType sliver[] = {{5, 5}, {634, 474}, {635, 474}};
  struct Case {
    const char* shape;
    // The polygon cases capture `star` and `sliver` by reference, so the arrays must outlive
    // `cases`.
    Draw draw;
  } cases[] = {
      {"bar", [](uint8_t* p, ReferenceBox b) { ReferenceBar(p, -5, 470, 2000000000, 30, 7, b); }},
      {"crossing polygon",
       [&](uint8_t* p, ReferenceBox b) { ReferenceFillPolygon(p, star, 5, 3, 9, b); }},
      {"sliver", [&](uint8_t* p, ReferenceBox b) { ReferenceFillPolygon(p, sliver, 3, 4, 5, b); }},
      {"interior only",
       [&](uint8_t* p, ReferenceBox b) { ReferencePolygonInterior(p, star, 5, 6, b); }},
      {"ellipse",
       [](uint8_t* p, ReferenceBox b) { ReferenceFillEllipse(p, 300, 200, 400, 150, 1, 2, b); }},
  };
  // Corners are included, so 0 to 31 is 32 columns, and the last box is the single column 13.
  const ReferenceBox boxes[] = {
      {0, 0, 31, 23}, {300, 190, 331, 213}, {608, 456, 639, 479}, {13, 400, 13, 479}};
  for (const Case& c : cases) {
    Screen whole(ScreenWidth * ScreenHeight, 0);
    c.draw(whole.data(), WholeScreen);
    for (const ReferenceBox& box : boxes) {
      // A fresh buffer for each box, so that no pixel of an earlier box can hide a missing one.
      Screen part(whole.size(), 0);
      c.draw(part.data(), box);
      for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
          bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
          std::size_t i = static_cast<std::size_t>(y * ScreenWidth + x);
          // No case draws with colour 0, so a 0 outside the box means that nothing was stored
          // there.
          ASSERT_EQ(part[i], inside ? whole[i] : 0)
              << c.shape << " in the box at " << box.left << ", " << box.top << ": pixel (" << x
              << ", " << y << ")";
        }
      }
    }
  }
}

}  // namespace
