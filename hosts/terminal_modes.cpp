#include "hosts/terminal_modes.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace {

// What the signal handlers, the terminate handler and the host share; one host at a time.
termios saved_modes{};
volatile std::sig_atomic_t modes_changed = 0;

}  // namespace

bool KeepModes() {
  return tcgetattr(STDIN_FILENO, &saved_modes) == 0;
}

bool EnterRawMode() {
  termios raw = saved_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
  modes_changed = 1;
  return true;
}

// Output processing is the same in both modes, so nothing written waits for the change:
// no need to drain the output first, which a terminal that stopped reading never allows.
// A program in the background may restore them too (SIGTTOU held back).
void RestoreModes() {
  if (modes_changed == 0) return;
  sigset_t terminal_output;
  sigemptyset(&terminal_output);
  sigaddset(&terminal_output, SIGTTOU);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &terminal_output, &previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  modes_changed = 0;
}
