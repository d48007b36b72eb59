// Any run of replies a terminal may send to the start-up questions, well framed (OSC ended by
// ST or BEL, DCS, APC, control sequences, in their 7-bit or 8-bit forms) but of any content
// and any length up to a megabyte, with cell sizes and largest images of any number up to
// 2^32, mixed with typed keys, ASCII and UTF-8 (whose bytes take the values of the 8-bit
// forms): the keys must come out exactly, in order; each reply must come out as itself,
// or not at all when it is longer than the parser keeps; the answers read from them must
// be sound, and the image and the half-block picture of every answer within their bounds.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/terminal/detail/terminal_images.h"
#include "hosts/terminal/detail/terminal_probe.h"

namespace {

// The most bytes an input makes, so that its long replies stay a few.
constexpr std::size_t MaxInputBytes = 3 << 20;
constexpr std::size_t LongestReply = 1 << 20;
constexpr ProbeAnswers::Pixels UsualCell{8, 16};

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

// The image the terminal host would send on these answers: within the bound and what the
// terminal takes with its margins, inside the space above the two free rows; and the
// half-block picture within its frame.
void CheckImageArea(TerminalSize terminal, const ProbeAnswers& answers) {
  ProbeAnswers::Pixels cell = answers.cell_pixels.value_or(UsualCell);
  ImageLayout layout = PlaceImage(terminal, cell, answers.sixel_size);
  const ImageArea& area = layout.area;
  if (area.width < 1 || area.height < 1) Finding("an empty image");
  if (area.left < 0 || area.top < 0 || area.left >= cell.width || area.top >= cell.height) {
    Finding("a margin outside the image's first cell");
  }
  if (area.left + area.width > LargestImageBound.width ||
      area.top + area.height > LargestImageBound.height) {
    Finding("an image beyond the bound");
  }
  if (answers.sixel_size && (area.left + area.width > answers.sixel_size->width ||
                             area.top + area.height > answers.sixel_size->height)) {
    Finding("an image larger than the terminal takes");
  }
  int64_t right = int64_t{layout.column - 1} * cell.width + area.left + area.width;
  int64_t bottom = int64_t{layout.row - 1} * cell.height + area.top + area.height;
  if (layout.column < 1 || right > int64_t{PictureSpace(terminal).columns} * cell.width) {
    Finding("an image wider than the terminal");
  }
  if (layout.row < 1 || bottom > int64_t{PictureSpace(terminal).rows} * cell.height) {
    Finding("an image over the free rows");
  }
  CellLayout cells = PlaceCells(terminal, cell);
  if (cells.picture.width < 1 || cells.picture.height < 1 ||
      cells.frame.left + cells.picture.width > cells.frame.space.width ||
      cells.frame.top + cells.picture.height > cells.frame.space.height) {
    Finding("a half-block picture outside its frame");
  }
}

// Reads the input from the front; zeros once it runs out.
struct Input {
  const uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool Empty() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }
  // A number of any magnitude up to 2^32 - 1, small ones as often as large ones.
  uint32_t Number() {
    uint32_t value = Word();
    return value >> (Byte() % 32);
  }
};

void AppendUtf8(uint32_t value, std::string& out) {
  if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
  } else {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (value & 0x3F));
}

// A character beyond ASCII of two or three bytes (no surrogate), whose last byte is any
// continuation byte, 0x80-0x9F (the 8-bit forms' values) among them.
uint32_t TypedCharacter(Input& input) {
  uint32_t value = (uint32_t{input.Byte()} << 8 | input.Byte()) % (0x10000 - 0x80) + 0x80;
  if (value >= 0xD800 && value < 0xE000) value -= 0x800;
  return value;
}

struct Reply {
  char introducer;
  std::string body;
};

// What the terminal sends for one reply, in the 7-bit or the 8-bit form.
std::string Framed(const Reply& reply, bool eight_bit_introducer, bool eight_bit_end, bool bell) {
  std::string out;
  if (reply.introducer == '[') {
    out = eight_bit_introducer ? "\x9b" : "\x1b[";
    return out + reply.body;
  }
  const char eight_bit[] = {reply.introducer == ']'   ? '\x9d'
                            : reply.introducer == 'P' ? '\x90'
                                                      : '\x9f'};
  out =
      eight_bit_introducer ? std::string(eight_bit, 1) : "\x1b" + std::string(1, reply.introducer);
  out += reply.body;
  if (bell && reply.introducer == ']') return out + "\a";
  return out + (eight_bit_end ? "\x9c" : "\x1b\\");
}

// A string's text: printable ASCII, or with `utf8` also characters of two bytes, whose
// continuation may be 0x9C (the 8-bit ST) inside the character.
std::string StringText(Input& input, std::size_t length, bool utf8) {
  std::string text;
  for (std::size_t k = 0; k < length; ++k) {
    uint8_t byte = input.Byte();
    if (utf8 && byte >= 0xC0) {
      AppendUtf8(0x100 + ((byte & 0x3F) * 0x40 + input.Byte() % 0x40) % 0x700, text);
    } else {
      text += static_cast<char>(0x20 + byte % 0x5F);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input input{data, size};
  TerminalSize terminal{std::max<int>(1, input.Byte() << 8 | input.Byte()),
                        std::max<int>(1, input.Byte() << 8 | input.Byte())};
  std::string bytes;
  std::vector<KeyStroke> typed;
  std::vector<Reply> expected;
  while (!input.Empty() && bytes.size() < MaxInputBytes) {
    uint8_t kind = input.Byte();
    bool eight_bit_introducer = (kind & 0x10) != 0;
    bool eight_bit_end = (kind & 0x20) != 0;
    bool bell = (kind & 0x40) != 0;
    std::size_t length = input.Byte() % 40;
    Reply reply{0, {}};
    // The low four bits say what comes, the next three in which form.
    switch ((kind & 0x0F) % 10) {
      case 0: {
        auto letter = static_cast<uint8_t>('a' + length % 26);
        typed.push_back({false, letter});
        bytes += static_cast<char>(letter);
        continue;
      }
      case 1: {
        uint32_t value = TypedCharacter(input);
        typed.push_back({false, value <= 0xFF ? static_cast<uint8_t>(value) : uint8_t{'?'}});
        AppendUtf8(value, bytes);
        continue;
      }
      case 2:
        reply = {']', StringText(input, length, eight_bit_end)};
        break;
      case 3:
        reply = {'P', StringText(input, length, eight_bit_end)};
        break;
      case 4:
        reply = {'_', StringText(input, length, eight_bit_end)};
        break;
      case 5: {
        // A private report: parameters, then one final byte.
        std::string parameters = "?";
        for (std::size_t k = 0; k < length; ++k) {
          parameters += static_cast<char>('0' + input.Byte() % 12);
        }
        reply = {'[', parameters + static_cast<char>(0x40 + length % 0x3F)};
        break;
      }
      case 6:
        reply = {'[', "6;" + std::to_string(input.Number()) + ";" + std::to_string(input.Number()) +
                          "t"};
        break;
      case 7:
        reply = {'[', "?2;0;" + std::to_string(input.Number()) + ";" +
                          std::to_string(input.Number()) + "S"};
        break;
      case 8:
        reply = {'[', "?1;0;" + std::to_string(input.Number()) + "S"};
        break;
      default: {
        // A long string: its text repeated up to a megabyte.
        std::string text = StringText(input, length + 1, eight_bit_end);
        std::size_t repeats = std::size_t{1} << (input.Byte() % 21);
        const char introducers[] = {']', 'P', '_'};
        reply.introducer = introducers[input.Byte() % 3];
        while (reply.body.size() + text.size() <= LongestReply && repeats-- > 0) {
          reply.body += text;
        }
        break;
      }
    }
    bytes += Framed(reply, eight_bit_introducer, eight_bit_end, bell);
    if (reply.body.size() <= KeySequenceParser::MaxReplyBytes) expected.push_back(reply);
  }

  KeySequenceParser parser;
  std::vector<KeyStroke> keys;
  std::vector<TerminalReply> replies;
  std::size_t next = 0;
  ProbeAnswers answers;
  for (char byte : bytes) {
    parser.Feed(static_cast<uint8_t>(byte), keys, replies);
    for (const TerminalReply& reply : replies) {
      if (next == expected.size() || reply.introducer != expected[next].introducer ||
          reply.body != expected[next].body) {
        Finding("a reply is not the reply sent");
      }
      ++next;
      TakeReply(reply, answers);
      CheckImageArea(terminal, answers);
    }
    replies.clear();
  }
  if (parser.Pending()) Finding("a reply left the parser waiting");
  if (keys != typed) Finding("the keys are not the keys typed");
  if (next != expected.size()) Finding("a reply did not come out");
  CheckAnswers(answers);
  return 0;
}
