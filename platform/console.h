// The 80 x 25 text screen: cells of characters and a cursor, counted from 1.
#pragma once

#include <string_view>

#include "platform/screen.h"

// Every cell becomes a blank; the cursor goes to column 1, row 1.
void ClearText();
// Columns and rows outside the screen are brought to its nearest edge.
void PlaceCursor(int column, int row);
// Writes from the cursor rightwards; '\n' is a line end. Text that passes the last column
// continues on the next row, and the screen scrolls up past the last row.
void WriteText(std::string_view text);
const TextScreen& Text();
