#include "hosts/terminal_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "hosts/terminal_modes.h"
#include "hosts/terminal_writes.h"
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
int restore_output = -1;
std::terminate_handler saved_terminate = nullptr;
volatile std::sig_atomic_t palette_loaded = 0;
char palette_restore[1024];
std::size_t palette_restore_bytes = 0;

int RestoreDescriptor() {
  return restore_output >= 0 ? restore_output : STDOUT_FILENO;
}

void LeaveInEmergency(int stall_ms) {
  WriteBounded(RestoreDescriptor(), EmergencyLeave, stall_ms);
  if (palette_loaded != 0) {
    WriteBounded(RestoreDescriptor(), std::string_view(palette_restore, palette_restore_bytes),
                 stall_ms);
    palette_loaded = 0;
  }
}

// An exception that nothing catches ends the program without unwinding: restore here.
void OnTerminate() {
  LeaveInEmergency(StalledTerminalMs);
  RestoreModes();
  if (saved_terminate != nullptr) saved_terminate();
  std::abort();
}

}  // namespace

void OpenRestoreOutput() {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", STDOUT_FILENO);
  restore_output = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void CloseRestoreOutput() {
  if (restore_output >= 0) close(restore_output);
  restore_output = -1;
}

void GuardTermination() {
  saved_terminate = std::set_terminate(OnTerminate);
}

void ReleaseTermination() {
  std::set_terminate(saved_terminate);
}

void PreparePaletteRestore(ColourDepth depth) {
  std::string restore = "\x1b]R";
  if (depth == ColourDepth::LoadedPalette) {
    restore = "\x1b]104";
    for (int entry = 16; entry < NumDacEntries; ++entry) restore += ";" + std::to_string(entry);
    restore += "\x1b\\";
  }
  palette_restore_bytes = std::min(restore.size(), sizeof palette_restore);
  restore.copy(palette_restore, palette_restore_bytes);
}

void NotePaletteLoaded() {
  palette_loaded = 1;
}

void NotePaletteRestored() {
  palette_loaded = 0;
}

void WriteBeforeLeaving(std::string_view bytes) {
  WriteBounded(RestoreDescriptor(), bytes, StalledTerminalMs);
}

void RestoreInEmergency() {
  LeaveInEmergency(EmergencyWriteMs);
  RestoreModes();
}
