// Where graphics start looks for the driver file when it is given no folder: the current
// directory first, then the folder of the running program, then the installed data folder
// (relative to the program: `<prefix>/bin` -> `<prefix>/share/landscape`). The first place
// that holds an entry of that name is the one used, usable or not.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/driver_file.h"

struct DriverPlace {
  std::string directory;  // empty: the current directory
  std::string shown;      // how messages name it
};

// The folder of the running program, from /proc/self/exe; empty when unknown.
std::string ProgramDirectory();
// The places in search order; those that cannot be worked out (no /proc) are left out.
std::vector<DriverPlace> DriverPlaces();
// The data folder for a program in `program_directory`, given the installed folders'
// relative path `data_from_bin` (e.g. "../share/landscape"); leading ".." steps drop one
// folder each.
std::string DataDirectoryFor(const std::string& program_directory,
                             const std::string& data_from_bin);

struct FoundDriverFile {
  std::optional<DriverDescription> description;  // nullopt: none found, or not usable
  std::vector<std::string> tried;                // the places looked at, as shown
};

// The path of the first entry named `file_name` in `places`, which graphics start would use;
// each place looked at is added to `tried` when given.
std::optional<std::string> LocateDriverFile(const std::vector<DriverPlace>& places,
                                            const std::string& file_name,
                                            std::vector<std::string>* tried = nullptr);
// Looks for `file_name` in `places` in order and reads the first one found.
FoundDriverFile FindDriverFile(const std::vector<DriverPlace>& places,
                               const std::string& file_name);
// "landscape: no usable NAME in A, B or C"
std::string NoUsableDriverMessage(const std::string& file_name,
                                  const std::vector<std::string>& tried);
