/*
 * Keeps one run record and a count of its codes, so each picture is a prefix of them. A followed
 * record that is no such prefix replaces it. Stepping moves only the count, which never exceeds
 * the record's length, then unwinds the run by throwing.
 */
#include "platform/picture_history.h"

#include <algorithm>

#include "platform/keyboard.h"

void PictureHistory::Follow(const RunRecord& record) {
  const std::vector<uint8_t>& codes = record.codes;
  if (codes.size() > 1 && codes.back() == key::Escape) return;
  if (OnTheWayTo(record)) {
    // A rerun must not pull the count back: with 3 of 5 shown, records of 1 to 3 codes leave 3,
    // and the fourth gives 4.
    shown_ = std::max(shown_, codes.size());
    return;
  }
  newest_ = record;
  shown_ = codes.size();
}

bool PictureHistory::CanStep(PictureStep step) const {
  if (step == PictureStep::Back) return shown_ > 1;
  return shown_ > 0 && shown_ < Newest();
}

void PictureHistory::Step(PictureStep step) {
  if (!CanStep(step)) return;
  shown_ = step == PictureStep::Back ? shown_ - 1 : shown_ + 1;
}

RunRecord PictureHistory::OnScreen() const {
  auto through = newest_.codes.begin() + static_cast<std::ptrdiff_t>(shown_);
  return RunRecord{newest_.seed, newest_.title_draws, {newest_.codes.begin(), through}};
}

bool PictureHistory::OnTheWayTo(const RunRecord& record) const {
  // The size test must precede std::equal, which would otherwise read past the newest codes.
  return record.seed == newest_.seed && record.title_draws == newest_.title_draws &&
         record.codes.size() <= newest_.codes.size() &&
         std::equal(record.codes.begin(), record.codes.end(), newest_.codes.begin());
}

void SetPictureHistory(PictureHistory* history) {
  CurrentMachine().history = history;
}

void StepThroughPictures(PictureStep step) {
  PictureHistory* history = CurrentMachine().history;
  if (history == nullptr || !history->CanStep(step)) return;
  history->Step(step);
  throw PictureStepTaken{};
}
