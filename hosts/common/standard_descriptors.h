// Standard input, output and error as every program expects them to be there.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that a file the
// program opens later never becomes one of them and receives what is meant for standard
// output or error. Call first thing in main. False: one was closed and could not be opened.
bool OpenStandardDescriptors();
