/*
 * Sends one request to sway over a Unix socket and reads back one reply. Each request opens its
 * own connection, writes header and payload together, then reads the fixed-size header, which
 * tells how many payload bytes follow. Every step reports failure by returning false with `error`
 * filled in, and the connection closes when the request returns, whatever the outcome.
 */
#include "tools/landscape_render/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr char Magic[] = "i3-ipc";
constexpr std::size_t MagicBytes = sizeof Magic - 1;
// The magic without its closing zero is 6 bytes, so the length lies at 6, the type at 10 and the
// payload starts at 14.
constexpr std::size_t HeaderBytes = MagicBytes + 8;
// A reply larger than this is no reply of sway's.
constexpr uint32_t MaxReplyBytes = 16 << 20;

using Clock = std::chrono::steady_clock;

class Connection {
 public:
  ~Connection() {
    if (socket_ >= 0) close(socket_);
  }
  bool Open(const std::string& path, std::string& error) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path is refused too, since the zeroed address must keep one byte to
    // end the name.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
      error = "the socket's name is empty or too long";
      return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // The descriptor is stored before connecting, so the destructor closes it even when the
    // connection fails. Open is meant for one call per object, as another would overwrite it.
    socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 ||
        connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  bool Send(const std::string& bytes, std::string& error) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // A send may take only part of the bytes, so the loop goes on from there. With MSG_NOSIGNAL
      // a closed peer is an error to return and not a SIGPIPE.
      ssize_t count = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        error = std::strerror(errno);
        return false;
      }
      sent += static_cast<std::size_t>(count);
    }
    return true;
  }
  // Exactly `count` bytes, by the deadline.
  bool Receive(std::size_t count, std::string& out, Clock::time_point deadline,
               std::string& error) {
    out.resize(count);
    std::size_t received = 0;
    while (received < count) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd readable = {socket_, POLLIN, 0};
      // The time left is worked out anew each round, so interruptions and partial reads don't
      // extend the wait. It is held at 0 because poll takes a negative timeout as no limit.
      int ready = poll(&readable, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        error = "no reply in time";
        return false;
      }
      ssize_t got = ready < 0 ? -1 : recv(socket_, out.data() + received, count - received, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error = got == 0 ? "the connection closed before the reply" : std::strerror(errno);
        return false;
      }
      received += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int socket_ = -1;
};

void AppendWord(std::string& bytes, uint32_t word) {
  char raw[4];
  std::memcpy(raw, &word, 4);
  bytes.append(raw, 4);
}

uint32_t WordAt(const std::string& bytes, std::size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

}  // namespace

std::optional<std::string> SwayRequest(const std::string& socket_path, SwayMessage type,
                                       const std::string& payload, std::string& error,
                                       int timeout_ms) {
  Connection connection;
  if (!connection.Open(socket_path, error)) return std::nullopt;
  std::string message(Magic, MagicBytes);
  AppendWord(message, static_cast<uint32_t>(payload.size()));
  AppendWord(message, static_cast<uint32_t>(type));
  message += payload;
  if (!connection.Send(message, error)) return std::nullopt;
  // The clock starts once the request is sent, and this one deadline covers header and payload
  // together.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string header;
  if (!connection.Receive(HeaderBytes, header, deadline, error)) return std::nullopt;
  uint32_t length = WordAt(header, MagicBytes);
  // The length is checked before Receive sizes a buffer by it. A length of 0 passes and gives an
  // empty reply.
  if (header.compare(0, MagicBytes, Magic) != 0 ||
      WordAt(header, MagicBytes + 4) != static_cast<uint32_t>(type) || length > MaxReplyBytes) {
    error = "the reply is not sway's";
    return std::nullopt;
  }
  std::string reply;
  if (!connection.Receive(length, reply, deadline, error)) return std::nullopt;
  // The payload is returned unread, so whether sway carried out a command is for the caller to
  // find in it.
  return reply;
}
