// Standard input, output and error as every program expects them to be there.
#pragma once

#include <optional>

// Which of descriptors 0, 1 and 2 were closed when the program started.
struct ClosedAtStart {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that a file the
// program opens later never becomes one of them and receives what is meant for standard
// output or error. Call first thing in main. Returns which were closed, for a program that
// must not take /dev/null for an output it was asked to write; nullopt: one was closed and
// could not be opened.
std::optional<ClosedAtStart> OpenStandardDescriptors();
