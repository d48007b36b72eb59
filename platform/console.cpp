// The text screen model that the hosts present.
#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/console_internal.h"
#include "platform/machine.h"
#include "platform/trace.h"

namespace {

TextScreen& Screen() {
  return CurrentMachine().text;
}

void ScrollUp() {
  TextScreen& screen = Screen();
  // The source and target rows overlap, so this needs memmove: with 80 x 25 cells, 1920 bytes move
  // up by 80.
  std::memmove(screen.cells.data(), screen.cells.data() + TextColumns,
               (TextRows - 1) * TextColumns);
  std::fill(screen.cells.end() - TextColumns, screen.cells.end(), ' ');
}

void NewLine() {
  TextScreen& screen = Screen();
  screen.cursor_column = 1;
  // On the last row the cursor stays put and the text moves instead, so the row never exceeds
  // TextRows.
  if (screen.cursor_row == TextRows) {
    ScrollUp();
  } else {
    ++screen.cursor_row;
  }
}

}  // namespace

namespace console_detail {

void ClearTextQuietly() {
  TextScreen& screen = Screen();
  screen.cells.fill(' ');
  screen.cursor_column = 1;
  screen.cursor_row = 1;
}

void WriteTextQuietly(std::string_view text) {
  TextScreen& screen = Screen();
  for (char c : text) {
    if (c == '\n') {
      NewLine();
      continue;
    }
    // The wrap waits for the next character. Writing in column 80 leaves the cursor at 81, so a
    // '\n' that follows ends that row once without adding a blank one, and a full last row does
    // not scroll yet.
    if (screen.cursor_column > TextColumns) NewLine();
    screen.cells[(screen.cursor_row - 1) * TextColumns + (screen.cursor_column - 1)] = c;
    ++screen.cursor_column;
  }
}

}  // namespace console_detail

void ClearText() {
  TraceCall("ClearText");
  console_detail::ClearTextQuietly();
}

void PlaceCursor(int column, int row) {
  TraceCall("PlaceCursor", column, row);
  TextScreen& screen = Screen();
  // Clamping keeps the cell index that the next write computes inside the array.
  screen.cursor_column = std::clamp(column, 1, TextColumns);
  screen.cursor_row = std::clamp(row, 1, TextRows);
}

void WriteText(std::string_view text) {
  if (TraceOn()) trace_detail::TextLine("WriteText", text);
  console_detail::WriteTextQuietly(text);
}

const TextScreen& Text() {
  return Screen();
}
