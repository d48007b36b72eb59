// The window's text mode font: 8 x 16 glyphs for the 256 character codes, one byte a row,
// the leftmost pixel in the highest bit. The rows are generated at build time from a
// console font file.
#pragma once

#include <array>
#include <cstdint>

constexpr int FontWidth = 8;
constexpr int FontHeight = 16;
constexpr int FontGlyphRows = 256 * FontHeight;

extern const std::array<uint8_t, FontGlyphRows> FontRows;
