// Any bytes from a terminal, with the timeout falling anywhere: the parser must never give
// a scan key of code 0, never give more keys and replies than it was fed, nor a reply
// longer than it keeps, and be at rest after Expire.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hosts/terminal/detail/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  KeySequenceParser parser;
  std::vector<KeyStroke> keys;
  std::vector<TerminalReply> replies;
  // Byte 0xFF of the input marks the moments at which the timeout expires.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      parser.Expire(keys);
      if (parser.Pending()) std::abort();
    } else {
      parser.Feed(data[i], keys, replies);
    }
  }
  parser.Expire(keys);
  if (parser.Pending() || keys.size() + replies.size() > size + 1) std::abort();
  std::size_t reply_bytes = 0;
  for (const TerminalReply& reply : replies) {
    if (reply.body.size() > KeySequenceParser::MaxReplyBytes) std::abort();
    // At least its introducer besides the body: one byte in the 8-bit form.
    reply_bytes += reply.body.size() + 1;
  }
  if (reply_bytes > size) std::abort();
  for (const KeyStroke& key : keys) {
    if (key.has_scan_code && key.code == 0) std::abort();
  }
  return 0;
}
