// Small text files the program reads (the driver file, the user's folder settings): read
// only when they are regular files of bounded size, so that a FIFO, a device or a link to
// /dev/zero in their place neither blocks nor grows the program's memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The contents of `file_name`; nullopt when it is missing, unreadable, not a regular file
// or larger than `max_bytes`. Never waits for a FIFO's writer.
std::optional<std::string> ReadSmallFile(const std::string& file_name, std::size_t max_bytes);
