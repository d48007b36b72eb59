// The progress line of a seed range on standard error, when that is a terminal: pictures
// done, per second and the time left, drawn after the first second, redrawn in place at most
// ten times a second and erased once at the end. When the listing goes to the same terminal,
// its lines are printed above the line, which is redrawn at once after them.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressLine {
 public:
  static constexpr int RedrawIntervalMs = 100;

  explicit ProgressLine(uint64_t total);

  // Standard output and standard error are the same terminal.
  bool SharesTerminalWithListing() const { return shares_terminal_; }
  bool Visible() const { return visible_; }
  // A redraw is allowed now.
  bool Due() const;
  // Draws the line when it is due, or at once when it was erased for the listing.
  void Update(uint64_t done);
  // Before lines of the listing: erases the line when they would write over it.
  void EraseForListing();
  // Erases the line for good (at the end, or before a message).
  void Erase();

 private:
  using Clock = std::chrono::steady_clock;
  uint64_t total_;
  bool shown_;
  bool shares_terminal_;
  bool visible_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};
