#include "hosts/terminal/detail/terminal_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "hosts/terminal/detail/terminal_modes.h"
#include "hosts/terminal/detail/terminal_writes.h"
#include "platform/screen.h"

namespace {

// Less than the signals' deadline, so a signal still ends the program with the terminal's
// modes restored here.
constexpr int StalledTerminalMs = 400;
constexpr int EmergencyWriteMs = 50;
// Cancels an escape sequence that a frame cut short may have left open, then colours reset,
// the cursor shown, a new line.
constexpr std::string_view EmergencyLeave = "\x18\x1b[0m\x1b[?25h\r\n";

// What the signal handlers, the terminate handler and the host share.
int RestoreOutput = -1;
std::terminate_handler SavedTerminate = nullptr;
volatile std::sig_atomic_t PaletteLoaded = 0;
char PaletteRestore[1024];
std::size_t PaletteRestoreBytes = 0;

int RestoreDescriptor() {
  return RestoreOutput >= 0 ? RestoreOutput : STDOUT_FILENO;
}

void LeaveInEmergency(int stall_ms) {
  WriteBounded(RestoreDescriptor(), EmergencyLeave, stall_ms);
  if (PaletteLoaded != 0) {
    WriteBounded(RestoreDescriptor(), std::string_view(PaletteRestore, PaletteRestoreBytes),
                 stall_ms);
    PaletteLoaded = 0;
  }
}

// An exception that nothing catches ends the program without unwinding: restore here.
void OnTerminate() {
  LeaveInEmergency(StalledTerminalMs);
  RestoreModes();
  if (SavedTerminate != nullptr) SavedTerminate();
  std::abort();
}

}  // namespace

void OpenRestoreOutput() {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", STDOUT_FILENO);
  RestoreOutput = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void CloseRestoreOutput() {
  if (RestoreOutput >= 0) close(RestoreOutput);
  RestoreOutput = -1;
}

void GuardTermination() {
  SavedTerminate = std::set_terminate(OnTerminate);
}

void ReleaseTermination() {
  std::set_terminate(SavedTerminate);
}

void PreparePaletteRestore(ColourDepth depth) {
  std::string restore = "\x1b]R";
  if (depth == ColourDepth::LoadedPalette) {
    restore = "\x1b]104";
    for (int entry = 16; entry < NumDacEntries; ++entry) restore += ";" + std::to_string(entry);
    restore += "\x1b\\";
  }
  PaletteRestoreBytes = std::min(restore.size(), sizeof PaletteRestore);
  restore.copy(PaletteRestore, PaletteRestoreBytes);
}

void NotePaletteLoaded() {
  PaletteLoaded = 1;
}

void NotePaletteRestored() {
  PaletteLoaded = 0;
}

void WriteBeforeLeaving(std::string_view bytes) {
  WriteBounded(RestoreDescriptor(), bytes, StalledTerminalMs);
}

void RestoreInEmergency() {
  LeaveInEmergency(EmergencyWriteMs);
  RestoreModes();
}
