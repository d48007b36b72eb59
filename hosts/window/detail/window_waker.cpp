/*
 * Runs a thread that sleeps on two descriptors: a wake-up becomes an SDL event, a byte in the stop
 * pipe ends the thread. The destructor joins the thread before closing the pipe it polls. When the
 * pipe cannot be made, no thread starts.
 */
#include "hosts/window/detail/window_waker.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include "platform/signals.h"

SignalWaker::SignalWaker() {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  // The thread starts with the mask in force here, so that it never runs a handler.
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

SignalWaker::~SignalWaker() {
  if (thread_.joinable()) {
    char byte = 0;
    ssize_t ignored = write(stop_pipe_[1], &byte, 1);
    static_cast<void>(ignored);
    thread_.join();
  }
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void SignalWaker::Run() {
  pollfd watched[2] = {{WakeDescriptor(), POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) continue;
    // Looked at first, so stopping wins over a wake-up that came together with it.
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    DrainWakeUp();
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
  }
}
