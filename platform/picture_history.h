// The pictures of a session, kept as a browser keeps the pages it went through: the run
// record of the newest picture, and which of its pictures is on the screen. A step back or
// forward ends the run; the program then starts a new one at the picture stepped to, made by
// the codes through it. A code read there that the pictures ahead were not made with drops
// them. The history itself is pure: it only follows run records.
#pragma once

#include <cstddef>

#include "platform/machine.h"

enum class PictureStep { Back, Forward };

class PictureHistory {
 public:
  // A code was read (the title's key or a later one): `record` is the run's record with it.
  // While a run catches up with the picture on the screen its record is a part of the newest
  // one; a code past it moves on, and one that differs from the newest record's there
  // makes the record the newest. Esc after the title ends the run and is no picture.
  void Follow(const RunRecord& record);
  // Whether a picture lies that way: none before the first (or on the title), none after the
  // newest.
  bool CanStep(PictureStep step) const;
  // The picture that way is on the screen from now on; only where CanStep.
  void Step(PictureStep step);
  // The record that makes the picture on the screen: the seed, the title's draws and the
  // codes through it (none on the title).
  RunRecord OnScreen() const;
  // The number of the picture on the screen, counted from 1 (0: the title), and of the
  // newest.
  std::size_t Shown() const { return shown_; }
  std::size_t Newest() const { return newest_.codes.size(); }

 private:
  // Whether `record` makes pictures of the newest record's, up to one of them.
  bool OnTheWayTo(const RunRecord& record) const;

  RunRecord newest_;
  // One picture for each code read, the title's key's first.
  std::size_t shown_ = 0;
};

// What StepThroughPictures throws: it unwinds the run as ProgramExit does, but RunProgram lets
// it through to the program that keeps the history, which starts the next run.
struct PictureStepTaken {};

// The session's history, which the run record follows and the hosts' steps move through;
// null (a run of its own, as landscape-render's or the page's): no steps.
void SetPictureHistory(PictureHistory* history);
// For hosts: Alt+Left or Alt+Right, which are no keys of the program. Where the session's
// history has a picture that way, it is on the screen from now on and the run ends
// (PictureStepTaken); else nothing happens.
void StepThroughPictures(PictureStep step);
