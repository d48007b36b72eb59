// The thread's bound machine and the text screen a machine starts with.
#include "platform/machine.h"

namespace machine_detail {
constinit thread_local Machine* current = nullptr;
}

TextScreen Machine::BlankTextScreen() {
  TextScreen blank{};
  blank.cells.fill(' ');
  blank.cursor_column = 1;
  blank.cursor_row = 1;
  return blank;
}
