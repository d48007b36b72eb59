// The thread's bound machine and the text screen a machine starts with.
#include "platform/machine.h"

namespace machine_detail {
[[gnu::tls_model("local-exec")]] constinit thread_local Machine* Current = nullptr;
}

TextScreen Machine::BlankTextScreen() {
  TextScreen blank{};
  blank.cells.fill(' ');
  blank.cursor_column = 1;
  blank.cursor_row = 1;
  return blank;
}
