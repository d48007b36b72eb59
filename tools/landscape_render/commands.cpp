/*
 * Runs a program with posix_spawnp and captures what it prints, with three pipes standing in for
 * its standard streams. RunCommand opens the pipes, spawns the child, closes the child's ends,
 * then hands its own ends to Exchange, which moves data until the streams have ended. Only then is
 * the child waited for and its status turned into an exit code. Failures before the child runs
 * leave `started` false and put their reason in `errors`, which Problem later reads.
 */
#include "tools/landscape_render/commands.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  bool Open() {
    // Close-on-exec keeps these descriptors out of the new program, which gets only the copies
    // made by dup2. A child that inherited the write end of its own input would never see that
    // input end.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read = ends[0];
    write = ends[1];
    return true;
  }
  static void Close(int& end) {
    if (end >= 0) close(end);
    end = -1;
  }
  ~Pipe() {
    Close(read);
    Close(write);
  }
};

// Feeds `input` to the child and reads its two outputs until they end; polls so that a
// child that writes much before it reads never waits on us.
void Exchange(int to_child, int from_output, int from_errors, std::string_view input,
              CommandResult& result) {
  std::size_t written = 0;
  if (input.empty()) Pipe::Close(to_child);
  char buffer[65536];
  while (to_child >= 0 || from_output >= 0 || from_errors >= 0) {
    // poll skips negative descriptors and leaves their revents at 0, so closed streams keep their
    // places in the array.
    pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_output, POLLIN, 0}, {from_errors, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (to_child >= 0 && fds[0].revents != 0) {
      ssize_t count = write(to_child, input.data() + written, input.size() - written);
      if (count > 0) written += static_cast<std::size_t>(count);
      // A lasting error such as EPIPE counts the rest as written, so the pipe is closed below
      // while the outputs are still read.
      if (count < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
      if (written == input.size()) Pipe::Close(to_child);
    }
    int* sources[2] = {&from_output, &from_errors};
    std::string* sinks[2] = {&result.output, &result.errors};
    for (int i = 0; i < 2; ++i) {
      if (*sources[i] < 0 || fds[i + 1].revents == 0) continue;
      ssize_t count = read(*sources[i], buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        Pipe::Close(*sources[i]);
      }
    }
  }
  Pipe::Close(to_child);
  Pipe::Close(from_output);
  Pipe::Close(from_errors);
}

}  // namespace

std::string CommandResult::Problem() const {
  if (!started) return errors;
  if (exit_code < 0) return "ended by a signal";
  // Without a newline, find gives npos and substr keeps the whole text. Exit code 2 with "bad
  // option\nusage" gives "exit code 2: bad option".
  std::string first_line = errors.substr(0, errors.find('\n'));
  std::string problem = "exit code " + std::to_string(exit_code);
  return first_line.empty() ? problem : problem + ": " + first_line;
}

CommandResult RunCommand(const std::vector<std::string>& arguments, std::string_view input) {
  CommandResult result;
  Pipe input_pipe;
  Pipe output_pipe;
  Pipe error_pipe;
  if (arguments.empty() || !input_pipe.Open() || !output_pipe.Open() || !error_pipe.Open()) {
    result.errors = std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_pipe.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_pipe.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error_pipe.write, STDERR_FILENO);
  // The child starts with the signals at their defaults and none blocked, whatever this
  // program does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers refer into `arguments`, whose strings must stay unchanged until the spawn
  // returns.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    // posix_spawnp returns its error number instead of setting errno.
    result.errors = spawned == ENOENT ? "not found" : std::strerror(spawned);
    return result;
  }
  result.started = true;
  // While this process held a write end of the outputs, reading them would never reach their end.
  Pipe::Close(input_pipe.read);
  Pipe::Close(output_pipe.write);
  Pipe::Close(error_pipe.write);
  // A child that ends before it reads all of the input must not end this program by SIGPIPE.
  struct sigaction ignore = {};
  struct sigaction old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  Exchange(input_pipe.write, output_pipe.read, error_pipe.read, input, result);
  // Exchange closed these descriptors through its own copies; without the reset, the Pipe
  // destructors would close the same numbers again, perhaps by then in use elsewhere.
  input_pipe.write = output_pipe.read = error_pipe.read = -1;
  sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
