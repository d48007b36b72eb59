/*
 * Settles whether a note or the picture's name holds the title. No timer runs here: a note stays
 * until RestoreWhenDue is called after its time, and NamePicture changes nothing until then.
 */
#include "hosts/window/detail/window_title.h"

#include "platform/run_record.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int TitleNoteMs = 4000;

}  // namespace

void WindowTitleBar::Note(const std::string& note) {
  Set(std::string(WindowTitle) + " - " + note);
  note_shown_ = true;
  note_until_ = Clock::now() + std::chrono::milliseconds(TitleNoteMs);
}

void WindowTitleBar::NamePicture() {
  if (note_shown_) return;
  std::string name = PictureName(RecordOnScreen());
  Set(name.empty() ? std::string(WindowTitle) : std::string(WindowTitle) + " - " + name);
}

void WindowTitleBar::RestoreWhenDue() {
  if (!note_shown_ || Clock::now() < note_until_) return;
  // Cleared first, since NamePicture returns at once while a note holds the title.
  note_shown_ = false;
  NamePicture();
}

std::optional<double> WindowTitleBar::MsUntilNoteEnds(Clock::time_point now) const {
  if (!note_shown_) return std::nullopt;
  // Negative when the time has passed but RestoreWhenDue has not yet run.
  return Milliseconds(note_until_ - now).count();
}

void WindowTitleBar::Set(const std::string& title) {
  if (title == shown_title_) return;
  SDL_SetWindowTitle(window_, title.c_str());
  shown_title_ = title;
}
