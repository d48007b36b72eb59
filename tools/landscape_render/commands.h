// External programs run without a shell: each argument goes to the program as it is, as
// one entry of its argv, found on PATH as execvp finds it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CommandResult {
  bool started = false;  // false: not found or not started (see `errors`)
  int exit_code = -1;    // -1 when a signal ended it
  std::string output;    // its standard output
  std::string errors;    // its standard error
  // "exit code 1: <first line of its standard error>", "killed by signal 9", "not found".
  std::string Problem() const;
  bool Succeeded() const { return started && exit_code == 0; }
};

// Runs `arguments` (the program first), writing `input` to its standard input and reading
// its standard output and error to the end; waits for it to end.
CommandResult RunCommand(const std::vector<std::string>& arguments, std::string_view input = {});
