// The files a run of landscape-render writes, compared before anything is written: no
// output may be the driver file, the standard output's or error's file (but where it is
// taken as that stream), or another output of the run. Names are compared as files, by
// device and inode, and names of files that do not exist yet by their folder's device and
// inode and their last component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/landscape_render/options.h"

// Whether `name` is the standard output: "-" or a name of the standard output's own file.
bool NamesStandardOutput(const std::string& name);

// A problem (one line, without the program's name) when an output of the run would
// overwrite the driver file `driver_file`, the standard output's or error's file, or another
// output; empty when there is none.
std::string FindOutputConflict(const RenderOptions& options, const std::string& driver_file);

// The number that `entry`, a last component, stands for in `pattern` (whose conversion lies
// in its last component), when the pattern makes that name of it.
std::optional<int64_t> NumberOfEntry(const OutPattern& pattern, std::string_view entry);
