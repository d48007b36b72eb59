// The screen's types and sizes, shared by the platform's calls, the rasterizer, the hosts
// and the files: the 640 x 480 picture of palette indices, its 256-entry DAC and the
// 80 x 25 text screen.
#pragma once

#include <array>
#include <cstdint>

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
constexpr int NumDacEntries = 256;

struct PointType {
  int x;
  int y;
};

// One DAC entry: 6-bit components, 0-63.
struct DacColor {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  friend bool operator==(const DacColor&, const DacColor&) = default;
};

// A 6-bit DAC component widened to 8 bits.
constexpr uint8_t WidenComponent(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

constexpr int TextColumns = 80;
constexpr int TextRows = 25;

// The text screen: cells of characters and a cursor, counted from 1.
struct TextScreen {
  std::array<char, TextColumns * TextRows> cells;  // row by row, blanks as ' '
  int cursor_column;                               // 1-80
  int cursor_row;                                  // 1-25
  char At(int column, int row) const { return cells[(row - 1) * TextColumns + (column - 1)]; }
  // The same cells and the same cursor: the screen has not changed.
  friend bool operator==(const TextScreen&, const TextScreen&) = default;
};
