// Any run of replies a terminal may send to the start-up questions, well framed (OSC ended by
// ST or BEL, DCS, APC, private control sequences) but of any content, mixed with typed keys:
// the keys must come out exactly, in order, no reply may become a key or an Esc, each reply
// must come out as one, and the answers read from them must be sound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/terminal/detail/terminal_probe.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CheckAnswers(const ProbeAnswers& answers) {
  if (answers.colour_registers && *answers.colour_registers <= 0) Finding("no registers");
  for (const auto& pixels : {answers.sixel_size, answers.cell_pixels}) {
    if (pixels && (pixels->width <= 0 || pixels->height <= 0)) Finding("an empty size");
  }
  for (int attribute : answers.device_attributes) {
    if (attribute < 0) Finding("a negative attribute");
  }
  if (!ChooseColourDepth("xterm-256color", "", false, answers)) Finding("no colours");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string bytes;
  std::vector<KeyStroke> typed;
  std::size_t framed = 0;
  for (std::size_t i = 0; i + 1 < size;) {
    uint8_t kind = data[i] % 6;
    std::size_t wanted = data[i + 1] % 40;
    i += 2;
    std::size_t length = std::min(wanted, size - i);
    std::string body;
    for (std::size_t k = 0; k < length; ++k) body += static_cast<char>(0x20 + data[i + k] % 0x5F);
    i += length;
    switch (kind) {
      case 0:
        typed.push_back({false, static_cast<uint8_t>('a' + length % 26)});
        bytes += static_cast<char>('a' + length % 26);
        continue;
      case 1:
        bytes += "\x1b]" + body + "\x1b\\";
        break;
      case 2:
        bytes += "\x1b]" + body + "\a";
        break;
      case 3:
        bytes += "\x1bP" + body + "\x1b\\";
        break;
      case 4:
        bytes += "\x1b_" + body + "\x1b\\";
        break;
      default: {
        // A private report: parameters, then one final byte.
        std::string parameters;
        for (char c : body) parameters += static_cast<char>('0' + (c - 0x20) % 12);
        bytes += "\x1b[?" + parameters + static_cast<char>(0x40 + length % 0x3F);
        break;
      }
    }
    ++framed;
  }
  KeySequenceParser parser;
  std::vector<KeyStroke> keys;
  std::vector<TerminalReply> replies;
  ProbeAnswers answers;
  for (char byte : bytes) {
    parser.Feed(static_cast<uint8_t>(byte), keys, replies);
    for (const TerminalReply& reply : replies) TakeReply(reply, answers);
    framed -= std::min(framed, replies.size());
    replies.clear();
  }
  if (parser.Pending()) Finding("a reply left the parser waiting");
  if (keys != typed) Finding("the keys are not the keys typed");
  if (framed != 0) Finding("a reply did not come out");
  CheckAnswers(answers);
  return 0;
}
