// The 80 x 25 text screen: cells of characters and a cursor, counted from 1.
#pragma once

#include <array>
#include <string_view>

constexpr int TextColumns = 80;
constexpr int TextRows = 25;

struct TextScreen {
  std::array<char, TextColumns * TextRows> cells;  // row by row, blanks as ' '
  int cursor_column;                               // 1-80
  int cursor_row;                                  // 1-25
  char At(int column, int row) const { return cells[(row - 1) * TextColumns + (column - 1)]; }
  // The same cells and the same cursor: the screen has not changed.
  friend bool operator==(const TextScreen&, const TextScreen&) = default;
};

// Every cell becomes a blank; the cursor goes to column 1, row 1.
void ClearText();
// Columns and rows outside the screen are brought to its nearest edge.
void PlaceCursor(int column, int row);
// Writes from the cursor rightwards; '\n' is a line end. Text that passes the last column
// continues on the next row, and the screen scrolls up past the last row.
void WriteText(std::string_view text);
const TextScreen& Text();
