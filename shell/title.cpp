// The title screen. While it waits for a key it keeps drawing from the random source, so
// the first picture depends on how long the user takes.
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "platform/run_record.h"
#include "shell/shell.h"

namespace {

constexpr int NameRow = 10;
constexpr int MottoRow = 12;
constexpr int PromptRow = 25;
// The values drawn while waiting are thrown away; only their number matters.
constexpr int TitleDrawRange = 71;

}  // namespace

void WriteCentered(std::string_view text, int row) {
  int column = Trunc((TextColumns - static_cast<double>(text.size())) / 2);
  PlaceCursor(column, row);
  WriteText(text);
}

void ShowTitle() {
  ClearText();
  WriteCentered(TitleName, NameRow);
  WriteCentered(TitleMotto, MottoRow);
  WriteCentered(TitlePrompt, PromptRow);
  PlaceCursor(1, PromptRow);
  // The draw comes before the test: a key typed ahead still costs one draw.
  do {
    Random(TitleDrawRange);
  } while (!KeyWaiting());
  RecordTitleKey(ReadKey());
  ClearText();
}
