// Turns the signal helper's wake-ups into SDL events, so that the window host's wait for
// events ends when a signal comes.
#pragma once

#include <thread>

// The handlers only write to a pipe (SDL_PushEvent is safe from a thread but not from a
// handler); this thread, with every signal held back, reads it and pushes an SDL_USEREVENT.
class SignalWaker {
 public:
  SignalWaker();
  ~SignalWaker();
  SignalWaker(const SignalWaker&) = delete;
  SignalWaker& operator=(const SignalWaker&) = delete;

 private:
  void Run();

  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};
