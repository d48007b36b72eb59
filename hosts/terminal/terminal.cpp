#include "hosts/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/detail/kitty_image.h"
#include "hosts/terminal/detail/sixel.h"
#include "hosts/terminal/detail/terminal_images.h"
#include "hosts/terminal/detail/terminal_keys.h"
#include "hosts/terminal/detail/terminal_modes.h"
#include "hosts/terminal/detail/terminal_probe.h"
#include "hosts/terminal/detail/terminal_restore.h"
#include "hosts/terminal/detail/terminal_screen.h"
#include "hosts/terminal/detail/terminal_size.h"
#include "hosts/terminal/detail/terminal_writes.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/picture_history.h"
#include "platform/quoting.h"
#include "platform/run_record.h"
#include "platform/signals.h"

namespace {

// The id of the one kitty image the host shows.
constexpr uint32_t KittyImageId = 1;
// Without a byte for this long after Esc, the Esc was a key of its own.
constexpr int EscapeTimeoutMs = 50;
// A key test that finds nothing sleeps this long (waking at once for a key), so a loop of
// key tests does not keep a processor core busy.
constexpr int IdleSleepMs = 10;
constexpr uint8_t ControlC = 3;
constexpr int InterruptExitCode = SignalExitCode(SIGINT);
constexpr int HangUpExitCode = SignalExitCode(SIGHUP);
constexpr std::initializer_list<int> EndingSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                      SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};
// Stop and continue, and a new size.
constexpr std::initializer_list<int> NotedSignals = {SIGTSTP, SIGCONT, SIGWINCH};
// Cancels an escape sequence that a frame cut short may have left open.
constexpr std::string_view CancelSequence = "\x18";
// A terminal that answers nothing holds the start no longer than this.
constexpr int ProbeDeadlineMs = 300;

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The characters the end line may take without scrolling the picture off: the rows left
// free below it, but the prompt's.
std::size_t EndLineRoom(TerminalSize terminal) {
  int free_rows = std::max(terminal.rows - PictureSpace(terminal).rows - 1, 1);
  return static_cast<std::size_t>(free_rows) *
         static_cast<std::size_t>(std::max(terminal.columns, 1));
}

// Alt+Left and Alt+Right are steps through the pictures, no keys of the program.
std::optional<PictureStep> PictureStepOf(const KeyStroke& key) {
  if (key == KeyStroke::Scan(scan::AltLeft)) return PictureStep::Back;
  if (key == KeyStroke::Scan(scan::AltRight)) return PictureStep::Forward;
  return std::nullopt;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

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
  ProbeAnswers AskTerminal(std::string_view questions);
  // Reads what arrived within timeout_ms (-1: without end): keys into keys_, and answers
  // into answers_ while the questions are open. False when the terminal is gone.
  bool ReadInput(int timeout_ms);
  // Ends the program when a signal came; stops it for SIGTSTP; shows the screen again when
  // the terminal was resized or the program continued.
  void HandleSignals(const ShownScreen& screen);
  void Show(const ShownScreen& screen);
  // Images where the terminal takes them (or LANDSCAPE_TERMINAL says so), with its sizes.
  void ChooseImageOutput(std::optional<TerminalImages> forced, const ProbeAnswers& answers);
  // The picture as an image: its escape sequences, nothing when the same image is shown
  // already, or none when no image of it can be made (the cells show it then).
  std::optional<std::string> ComposeImage(const ShownScreen& screen);
  // Puts a composed image in the middle of the picture's space, black around it, the cursor
  // below the space.
  void PutImage(const std::string& image, const ShownScreen& screen);
  // The picture's space black through the cells, where they show anything else.
  void DrawBlackSpace(const ShownScreen& screen);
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
  // The image on the terminal, so an unchanged picture is not sent again; or the one that
  // could not be made, so that it is not tried again at every frame.
  bool image_failed_ = false;
  std::vector<uint8_t> image_indices_;
  std::array<DacColor, NumDacEntries> image_dac_{};
  ImageLayout image_layout_{ImageArea{0, 0}, 0, 0};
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

std::unique_ptr<Host> OpenTerminalHost(PresentClock& clock) {
  return TerminalHost::Open(clock);
}

std::unique_ptr<TerminalHost> TerminalHost::Open(PresentClock& clock) {
  std::string_view term = Environment("TERM");
  ForcedColours forced = ParseForcedColours(Environment("LANDSCAPE_COLOURS"), term);
  if (!forced.valid) {
    std::fprintf(stderr, "landscape: LANDSCAPE_COLOURS must be %s, not %s\n",
                 ForcedColourNames.data(),
                 QuotedForMessage(Environment("LANDSCAPE_COLOURS")).c_str());
    return nullptr;
  }
  ForcedImages forced_images = ParseForcedImages(Environment("LANDSCAPE_TERMINAL"));
  if (!forced_images.valid) {
    std::fprintf(stderr, "landscape: LANDSCAPE_TERMINAL must be %s, not %s\n",
                 ForcedImageNames.data(),
                 QuotedForMessage(Environment("LANDSCAPE_TERMINAL")).c_str());
    return nullptr;
  }
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    std::fprintf(stderr,
                 "landscape: the terminal display needs standard input and output to be a "
                 "terminal\n");
    return nullptr;
  }
  if (!TerminalColourDepth(term, "")) {
    std::fprintf(stderr, "landscape: a terminal of TERM=dumb cannot show the pictures\n");
    return nullptr;
  }
  // The handlers come first, so that no signal finds the terminal raw and unguarded.
  if (!CatchSignals(EndingSignals, NotedSignals, RestoreInEmergency)) {
    std::fprintf(stderr, "landscape: cannot take over the terminal\n");
    return nullptr;
  }
  if (!KeepModes() || !EnterRawMode()) {
    ReleaseSignals();
    std::fprintf(stderr, "landscape: cannot take over the terminal\n");
    return nullptr;
  }
  OpenRestoreOutput();
  GuardTermination();
  auto host = std::unique_ptr<TerminalHost>(new TerminalHost(clock));
  bool in_tmux = !Environment("TMUX").empty();
  std::string_view colorterm = Environment("COLORTERM");
  ProbeAnswers answers;
  if ((!forced.depth || !forced_images.images) && AsksTerminal(term)) {
    answers = host->AskTerminal(
        ProbeQuestions(InMultiplexer(term, in_tmux, !Environment("STY").empty())));
  }
  ColourDepth depth =
      forced.depth ? *forced.depth : *ChooseColourDepth(term, colorterm, in_tmux, answers);
  PreparePaletteRestore(depth);
  FixedColours fixed{FixedColourDepth(term, colorterm, in_tmux, answers), {}};
  // 256 or 16 colours, or those of the picture a palette depth leaves behind, are dithered to
  // the terminal's own entries where it tells them.
  ColourDepth dithered =
      depth == ColourDepth::Palette256 || depth == ColourDepth::Palette16 ? depth : fixed.depth;
  if (answers.palette_query && depth != ColourDepth::TrueColour &&
      (dithered == ColourDepth::Palette256 || dithered == ColourDepth::Palette16)) {
    fixed.palette =
        host->AskTerminal(PaletteQuestions(dithered == ColourDepth::Palette16 ? 16 : 256))
            .palette_entries;
  }
  host->canvas_ = TerminalCanvas(depth, TerminalBlankCells(term, in_tmux), fixed);
  host->ChooseImageOutput(forced_images.images, answers);
  return host;
}

TerminalHost::TerminalHost(PresentClock& clock) : size_(QuerySize()), throttle_(clock) {}

// Images need the cell size, to place them over the picture's cells: without it, cells,
// unless the images are forced, which assumes the common 8 x 16.
void TerminalHost::ChooseImageOutput(std::optional<TerminalImages> forced,
                                     const ProbeAnswers& answers) {
  images_ = forced ? *forced : ChooseImages(!Environment("TMUX").empty(), answers);
  std::optional<ProbeAnswers::Pixels> cell = answers.cell_pixels;
  if (!cell) cell = KernelCellPixels();
  if (!cell && !forced) images_ = TerminalImages::Cells;
  if (cell && cell->width > 0 && cell->height > 0) cell_ = *cell;
  colour_registers_ =
      std::clamp(answers.colour_registers.value_or(NumDacEntries), 1, NumDacEntries);
  largest_image_ = answers.sixel_size;
}

TerminalHost::~TerminalHost() {
  Restore();
  // A terminal cannot save the picture it shows; the line below it tells how to make it
  // again.
  PrintEndLine(EndLineRoom(size_));
  ReleaseTermination();
  ReleaseSignals();
  CloseRestoreOutput();
}

void TerminalHost::Restore() {
  out_.clear();
  if (cut_short_) out_ += CancelSequence;
  canvas_.Leave(out_);
  WriteBeforeLeaving(out_);
  NotePaletteRestored();
  RestoreModes();
}

ProbeAnswers TerminalHost::AskTerminal(std::string_view questions) {
  answers_ = ProbeAnswers{};
  if (!WriteAll(questions)) return answers_;
  asking_ = true;
  auto deadline = Clock::now() + std::chrono::milliseconds(ProbeDeadlineMs);
  // A signal that ends the program is taken at the first key test.
  while (!answers_.complete && EndingSignal() == 0) {
    int left_ms = MillisecondsUntil(deadline);
    if (left_ms == 0) break;
    if (!ReadInput(left_ms)) break;
  }
  asking_ = false;
  return answers_;
}

void TerminalHost::HandleSignals(const ShownScreen& screen) {
  if (int number = EndingSignal(); number != 0) EndProgram(SignalExitCode(number));
  if (TakeNotedSignal(SIGTSTP)) Suspend(screen);
  if (TakeNotedSignal(SIGCONT)) Resume(screen);
  if (TakeNotedSignal(SIGWINCH)) resized_ = true;
  if (resized_) Show(screen);
}

// The terminal as it was for the shell while the program is stopped; its own modes and a
// whole new screen once it is continued.
void TerminalHost::Suspend(const ShownScreen& screen) {
  Restore();
  StopAsTerminalStop();
  TakeNotedSignal(SIGCONT);
  Resume(screen);
}

void TerminalHost::Resume(const ShownScreen& screen) {
  EnterRawMode();
  resized_ = true;
  Show(screen);
}

void TerminalHost::Present(const ShownScreen& screen, KeySink&) {
  revealed_ = screen.picture;
  Show(screen);
}

void TerminalHost::Show(const ShownScreen& screen) {
  out_.clear();
  if (resized_) {
    resized_ = false;
    size_ = QuerySize();
    if (images_ == TerminalImages::Sixel && largest_image_) {
      ProbeAnswers answers = AskTerminal(LargestImageQuestions());
      if (answers.complete) largest_image_ = answers.sixel_size;
    }
    canvas_.Clear(out_);
    shown_ = Shown::Nothing;
  }
  Shown wanted = revealed_ && images_ != TerminalImages::Cells ? Shown::Image : Shown::Picture;
  if (!screen.picture) {
    // The title's first row is blank, so 24 rows show all of it.
    wanted =
        size_.columns >= TextColumns && size_.rows >= TextRows - 1 ? Shown::Text : Shown::TooSmall;
  }
  std::optional<std::string> image;
  if (wanted == Shown::Image) {
    image = ComposeImage(screen);
    if (!image) wanted = Shown::Picture;
  }
  // The text screen and the message clear the terminal themselves when they change; an
  // image goes when anything else is shown.
  if (shown_ == Shown::Image && wanted != Shown::Image && images_ == TerminalImages::Kitty) {
    out_ += DeleteKittyImage(KittyImageId);
  }
  if (wanted == Shown::Picture && shown_ != Shown::Picture) canvas_.Clear(out_);
  if (wanted != Shown::Image) shown_ = wanted;
  switch (wanted) {
    case Shown::Image:
      PutImage(*image, screen);
      break;
    case Shown::Text:
      canvas_.DrawText(*screen.text, out_, size_.rows >= TextRows ? 1 : 2);
      break;
    case Shown::TooSmall:
      canvas_.DrawTooSmall(size_, out_);
      break;
    case Shown::Picture:
    case Shown::Nothing: {
      CellLayout cells = PlaceCells(size_, cell_);
      canvas_.SetFrame(cells.frame);
      if (canvas_.LoadsPalette()) {
        canvas_.DrawIndexedPicture(MajorityPicture(screen.indices, cells.picture),
                                   DacToRgb(*screen.dac), cells.picture, size_, out_);
      } else {
        canvas_.DrawPicture(AveragePicture(screen.indices, *screen.dac, cells.picture),
                            cells.picture, size_, out_);
      }
      break;
    }
  }
  // Set before the write, so that a signal during it puts the palette back too.
  if (canvas_.PaletteSet()) NotePaletteLoaded();
  cut_short_ = !WriteAll(out_);
  throttle_.Shown();
}

std::optional<std::string> TerminalHost::ComposeImage(const ShownScreen& screen) {
  ImageLayout layout = PlaceImage(size_, cell_, largest_image_);
  const ImageArea& area = layout.area;
  bool same = (shown_ == Shown::Image || image_failed_) && layout == image_layout_ &&
              *screen.dac == image_dac_ &&
              std::equal(image_indices_.begin(), image_indices_.end(), screen.indices);
  if (same && image_failed_) return std::nullopt;
  if (same) return std::string();
  std::string image = images_ == TerminalImages::Sixel
                          ? EncodeSixelPicture(screen.indices, *screen.dac, area, colour_registers_)
                          : EncodeKittyPicture(screen.indices, *screen.dac, area, KittyImageId);
  image_failed_ = image.empty();
  image_layout_ = layout;
  image_dac_ = *screen.dac;
  image_indices_.assign(screen.indices, screen.indices + ScreenWidth * ScreenHeight);
  if (image_failed_) return std::nullopt;
  return image;
}

void TerminalHost::PutImage(const std::string& image, const ShownScreen& screen) {
  if (image.empty()) return;
  DrawBlackSpace(screen);
  out_ += "\x1b[" + std::to_string(image_layout_.row) + ";" + std::to_string(image_layout_.column) +
          "H";
  out_ += image;
  // Below the space, where the way out and the end line expect the cursor.
  out_ += "\x1b[" + std::to_string(PictureSpace(size_).rows + 1) + ";1H";
  canvas_.LoseCursor();
  shown_ = Shown::Image;
}

// While a picture is drawn the cells show it in black, and black around it: mostly nothing
// is written.
void TerminalHost::DrawBlackSpace(const ShownScreen& screen) {
  CellLayout cells = PlaceCells(size_, cell_);
  canvas_.SetFrame(cells.frame);
  auto count = static_cast<std::size_t>(cells.picture.width) *
               static_cast<std::size_t>(cells.picture.height);
  if (canvas_.LoadsPalette()) {
    // Index 0 is always black.
    canvas_.DrawIndexedPicture(std::vector<uint8_t>(count, 0), DacToRgb(*screen.dac), cells.picture,
                               size_, out_);
  } else {
    canvas_.DrawPicture(std::vector<Rgb>(count, Rgb{0, 0, 0}), cells.picture, size_, out_);
  }
}

void TerminalHost::Tick(const ShownScreen& screen, KeySink& keys) {
  revealed_ = false;
  HandleSignals(screen);
  TakeInput(0, screen, keys);
  if (throttle_.FrameDue()) Show(screen);
}

// Key tests come in a loop while the title waits, with no other call that shows the screen.
void TerminalHost::PollInput(const ShownScreen& screen, KeySink& keys) {
  HandleSignals(screen);
  if (throttle_.FrameDue()) Show(screen);
  TakeInput(IdleSleepMs, screen, keys);
}

bool TerminalHost::WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) {
  std::optional<Clock::time_point> deadline;
  if (timeout_ms >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (keys.Empty()) {
    HandleSignals(screen);
    int wait_ms = WaitWithoutLimit;
    if (parser_.Pending()) {
      wait_ms = MillisecondsUntil(last_byte_ + std::chrono::milliseconds(EscapeTimeoutMs));
    }
    if (deadline) {
      int left_ms = MillisecondsUntil(*deadline);
      if (left_ms == 0) return false;
      wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
    }
    TakeInput(wait_ms, screen, keys);
  }
  return true;
}

void TerminalHost::ToneOn(int) {
  cut_short_ |= !WriteAll("\a");
}

// The bell cannot be stopped.
void TerminalHost::ToneOff() {}

void TerminalHost::Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) {
  Show(screen);
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    HandleSignals(screen);
    int left_ms = MillisecondsUntil(deadline);
    if (left_ms == 0) return;
    TakeInput(left_ms, screen, keys);
  }
}

bool TerminalHost::ReadInput(int timeout_ms) {
  pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
  int ready = poll(descriptors, 2, timeout_ms);
  if (ready > 0 && (descriptors[1].revents & POLLIN) != 0) DrainWakeUp();
  if (ready > 0 && (descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    uint8_t bytes[256];
    ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return false;
    }
    for (ssize_t i = 0; i < count; ++i) parser_.Feed(bytes[i], keys_, replies_);
    if (count > 0) last_byte_ = Clock::now();
  }
  // Answers after the DA1 reply or the deadline (a late one) are consumed and go nowhere.
  for (const TerminalReply& reply : replies_) {
    if (asking_ && !answers_.complete) TakeReply(reply, answers_);
  }
  replies_.clear();
  return true;
}

void TerminalHost::TakeInput(int timeout_ms, const ShownScreen& screen, KeySink& keys) {
  // The terminal is gone: no key can come any more.
  if (!ReadInput(timeout_ms)) EndProgram(HangUpExitCode);
  if (parser_.Pending() &&
      Clock::now() - last_byte_ >= std::chrono::milliseconds(EscapeTimeoutMs)) {
    parser_.Expire(keys_);
  }
  QueueKeys(keys);
  HandleSignals(screen);
}

// One key at a time: a step that ends the run leaves the keys after it for the next one.
void TerminalHost::QueueKeys(KeySink& keys) {
  std::size_t taken = 0;
  while (taken < keys_.size()) {
    KeyStroke key = keys_[taken++];
    // In raw mode Ctrl+C is a byte, not a signal; it still ends the program at once.
    if (!key.has_scan_code && key.code == ControlC) {
      keys_.clear();
      EndProgram(InterruptExitCode);
    }
    if (std::optional<PictureStep> step = PictureStepOf(key)) {
      keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(taken));
      taken = 0;
      StepThroughPictures(*step);
      continue;
    }
    keys.Take(key);
  }
  keys_.clear();
}
