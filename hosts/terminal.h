// The terminal host: the text screen and the pictures drawn with ANSI codes on the
// terminal of standard output, keys read from standard input in raw mode, the tone as the
// terminal bell. At start it asks the terminal what it can do (one round trip, at most
// 0.3 s) unless LANDSCAPE_COLOURS decides the colours. The terminal, its palette included,
// is restored on every way out: the end of the program,
// Ctrl+C (exit code 130), SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2 and
// SIGALRM (128 + the signal's number), and an exception that nothing catches; also while
// the program is stopped (SIGTSTP), and redrawn whole when it is continued. The last
// picture stays on the terminal, the prompt below it, and a line on standard error names
// the landscape-render command that makes it again.
//
// Limits: a terminal that takes no output for 0.4 s on the way out gets no more of it (its
// modes are restored all the same). Signals ignored at start-up stay ignored.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/pacing.h"
#include "hosts/terminal_images.h"
#include "hosts/terminal_keys.h"
#include "hosts/terminal_probe.h"
#include "hosts/terminal_screen.h"
#include "platform/host.h"

class TerminalHost : public Host {
 public:
  // Takes over the terminal; nullptr after a one-line error on standard error when
  // standard input and output are not both a terminal, TERM is dumb, or LANDSCAPE_COLOURS
  // names no colours. The clock paces the showing while the program draws.
  static std::unique_ptr<TerminalHost> Open(PresentClock& clock = SteadyClock());
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void Present(const ShownScreen& screen, KeySink& keys) override;
  void Tick(const ShownScreen& screen, KeySink& keys) override;
  // Waits up to 10 ms for input, waking at once for a key or a signal.
  void PollInput(const ShownScreen& screen, KeySink& keys) override;
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override;
  void ToneOn(int tone_hz) override;
  void ToneOff() override;
  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Shown { Nothing, Text, TooSmall, Picture, Image };

  explicit TerminalHost(PresentClock& clock);
  // Sends the questions and reads the answers until the DA1 reply or the deadline; keys
  // typed meanwhile are kept for the next key test.
  ProbeAnswers AskTerminal(std::string_view questions = ProbeQuestions());
  // Reads what arrived within timeout_ms (-1: without end): keys into keys_, and answers
  // into answers_ while the questions are open. False when the terminal is gone.
  bool ReadInput(int timeout_ms);
  // Ends the program when a signal came; stops it for SIGTSTP; shows the screen again when
  // the terminal was resized or the program continued.
  void HandleSignals(const ShownScreen& screen);
  void Show(const ShownScreen& screen);
  // Images where the terminal takes them (or LANDSCAPE_TERMINAL says so), with its sizes.
  void ChooseImageOutput(std::optional<TerminalImages> forced, const ProbeAnswers& answers);
  // The picture as an image, unless the same image is shown already.
  void ShowImage(const ShownScreen& screen);
  // The terminal's colours, cursor and modes as they were before the program.
  void Restore();
  void Suspend(const ShownScreen& screen);
  void Resume(const ShownScreen& screen);
  // Waits up to timeout_ms (-1: without end) for input or a signal, then queues the keys
  // that arrived.
  void TakeInput(int timeout_ms, const ShownScreen& screen, KeySink& keys);
  void QueueKeys(KeySink& keys);

  TerminalCanvas canvas_{ColourDepth::Palette256};
  // Images: how the terminal takes them, its cell size, colour registers and largest image.
  TerminalImages images_ = TerminalImages::Cells;
  ProbeAnswers::Pixels cell_{8, 16};
  int colour_registers_ = NumDacEntries;
  std::optional<ProbeAnswers::Pixels> largest_image_;
  // The picture is complete: shown as an image where the terminal takes them. While it is
  // drawn the cells show it with its progress bar, so no whole image goes out per frame.
  bool revealed_ = false;
  // The image on the terminal, so an unchanged picture is not sent again.
  std::vector<uint8_t> image_indices_;
  std::array<DacColor, NumDacEntries> image_dac_{};
  SixelArea image_area_{0, 0, 0};
  KeySequenceParser parser_;
  std::vector<KeyStroke> keys_;
  std::vector<TerminalReply> replies_;
  ProbeAnswers answers_;
  // The questions are open: answers count, and a begun escape sequence waits for its end.
  bool asking_ = false;
  TerminalSize size_{0, 0};
  Shown shown_ = Shown::Nothing;
  // The terminal's size is asked again, and the whole screen drawn, at the next Present.
  bool resized_ = false;
  // A write stopped inside an escape sequence, which the way out cancels first.
  bool cut_short_ = false;
  PresentThrottle throttle_;
  Clock::time_point last_byte_{};
  std::string out_;
};
