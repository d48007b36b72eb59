// sway's IPC, spoken on its socket (SWAYSOCK) without swaymsg: a message is the magic
// "i3-ipc", its payload's length and its type (32 bits each, in the machine's order) and
// the payload; the reply has the same form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class SwayMessage : uint32_t { RunCommand = 0, GetOutputs = 3 };

// Sends one message on a connection of its own and returns the reply's payload; nullopt with
// `error` set when the socket cannot be reached or the reply is not one, or none comes within
// `timeout_ms`.
std::optional<std::string> SwayRequest(const std::string& socket_path, SwayMessage type,
                                       const std::string& payload, std::string& error,
                                       int timeout_ms = 10000);
