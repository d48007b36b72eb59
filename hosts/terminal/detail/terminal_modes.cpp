#include "hosts/terminal/detail/terminal_modes.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace {

// What the signal handlers, the terminate handler and the host share; one host at a time.
termios SavedModes{};
volatile std::sig_atomic_t ModesChanged = 0;

}  // namespace

bool KeepModes() {
  return tcgetattr(STDIN_FILENO, &SavedModes) == 0;
}

bool EnterRawMode() {
  termios raw = SavedModes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
  ModesChanged = 1;
  return true;
}

// Output processing is the same in both modes, so nothing written waits for the change:
// no need to drain the output first, which a terminal that stopped reading never allows.
// A program in the background may restore them too (SIGTTOU held back).
void RestoreModes() {
  if (ModesChanged == 0) return;
  sigset_t terminal_output;
  sigemptyset(&terminal_output);
  sigaddset(&terminal_output, SIGTTOU);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &terminal_output, &previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ModesChanged = 0;
}
