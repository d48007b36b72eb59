// The terminal host: the text screen and the pictures drawn with ANSI codes on the
// terminal of standard output, keys read from standard input in raw mode, the tone as the
// terminal bell. The terminal is restored on every way out: the end of the program,
// Ctrl+C, SIGINT, SIGTERM and SIGHUP (exit codes 130, 130, 143, 129), and an exception
// that nothing catches. The last picture stays on the terminal, the prompt below it, and a
// line on standard error names the landscape-render command that makes it again.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/host.h"
#include "platform/hosts/terminal_keys.h"
#include "platform/hosts/terminal_screen.h"

class TerminalHost : public Host {
 public:
  // Takes over the terminal; nullptr after a one-line error on standard error when
  // standard input and output are not both a terminal.
  static std::unique_ptr<TerminalHost> Open();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void Present() override;
  void Tick() override;
  void PollInput() override;
  void WaitForKey() override;
  void ToneOn(int tone_hz) override;
  void ToneOff() override;
  void Wait(int wait_ms) override;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Shown { Nothing, Text, TooSmall, Picture };

  explicit TerminalHost(ColourDepth depth);
  // Ends the program when a signal came; shows the screen again when the terminal was
  // resized.
  void HandleSignals();
  // Waits up to timeout_ms (-1: without end) for input or a signal, then queues the keys
  // that arrived.
  void TakeInput(int timeout_ms);
  void QueueKeys();

  TerminalCanvas canvas_;
  KeySequenceParser parser_;
  std::vector<TerminalKey> keys_;
  TerminalSize size_{0, 0};
  Shown shown_ = Shown::Nothing;
  Clock::time_point last_present_{};
  Clock::time_point last_byte_{};
  std::string out_;
};
