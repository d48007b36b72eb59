// The window's title: the program's name with the picture on the screen (or being drawn), or
// for a while a note, such as where a screenshot went.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>

// The program's name, which every title starts with.
constexpr const char* WindowTitle = "landscape";

class WindowTitleBar {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WindowTitleBar(SDL_Window* window) : window_(window) {}

  // Holds the title for 4 s.
  void Note(const std::string& note);
  // Names the picture unless a note holds the title.
  void NamePicture();
  // The note's time is up: the title names the picture again.
  void RestoreWhenDue();
  // How long until the note's time is up; none while no note holds the title.
  std::optional<double> MsUntilNoteEnds(Clock::time_point now) const;

 private:
  void Set(const std::string& title);

  SDL_Window* window_;
  std::string shown_title_ = WindowTitle;
  bool note_shown_ = false;
  Clock::time_point note_until_{};
};
