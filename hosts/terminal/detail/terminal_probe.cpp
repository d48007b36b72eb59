/*
 * Composes the questions that find out what a terminal can do, reads its replies into a
 * ProbeAnswers, and picks a colour depth from those and the environment. TakeReply sorts each
 * reply by its introducer and hands it to a reader, which ignores what does not have the expected
 * form. The device attributes reply sets `complete`, which is why that question closes each set.
 * Nothing is kept here between calls: the caller holds the answers and passes them on to
 * ChooseColourDepth or FixedColourDepth.
 */
#include "hosts/terminal/detail/terminal_probe.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

// The background of the read-back: a colour that no palette lookup gives back unchanged.
constexpr std::string_view Questions =
    "\x1b[48;2;1;2;3m"
    "\x1bP$qm\x1b\\"
    "\x1b[0m"
    "\x1b]4;255;?\x1b\\"
    "\x1b[?1;1;0S"
    "\x1b[?2;1;0S"
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[16t"
    "\x1b[c";
constexpr std::string_view MultiplexerQuestions =
    "\x1b]4;255;?\x1b\\"
    "\x1b[?1;1;0S"
    "\x1b[?2;1;0S"
    "\x1b[16t"
    "\x1b[c";

// Numbers separated by ';' or ':'; an empty field (as in 48:2::1:2:3) is -1, text other than
// digits -2.
std::vector<int> Numbers(std::string_view text) {
  // The result is never empty: "" gives {-1}, and "48:2::1:2:3" gives {48, 2, -1, 1, 2, 3}.
  std::vector<int> numbers;
  while (true) {
    std::size_t end = text.find_first_of(";:");
    std::string_view field = text.substr(0, end);
    int value = -1;
    if (!field.empty()) {
      auto [next, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      // Digits followed by other text, or a number too large for an int, count as no number, so
      // "12x" is not taken for 12.
      if (error != std::errc{} || next != field.data() + field.size()) value = -2;
    }
    numbers.push_back(value);
    if (end == std::string_view::npos) return numbers;
    text.remove_prefix(end + 1);
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// The SGR of the read-back holds 48, 2, then 1, 2, 3, with the colour space's field
// between (empty or a number) in the colon form.
bool KeepsBackground(std::string_view sgr) {
  std::vector<int> n = Numbers(sgr);
  // The bound leaves five fields from i on, enough for 48, 2 and three components.
  for (std::size_t i = 0; i + 4 < n.size(); ++i) {
    if (n[i] != 48 || n[i + 1] != 2) continue;
    std::size_t first = i + 2;
    // Steps over the colour space field only when three fields still follow it. In {48, 2, -1, 1,
    // 2, 3} `first` moves from 2 to 3 and finds 1, 2, 3; in {0, 48, 2, 1, 2, 3} it stays at 3.
    if (n[first] != 1 && first + 3 < n.size()) ++first;
    if (n[first] == 1 && n[first + 1] == 2 && n[first + 2] == 3) return true;
  }
  return false;
}

// XTSMGRAPHICS: item ; status ; values, status 0 for success.
void TakeGraphicsAttribute(std::string_view body, ProbeAnswers& answers) {
  std::vector<int> n = Numbers(body);
  if (n.size() < 3 || n[1] != 0) return;
  // Item 1 is the number of colour registers, item 2 the image size: "1;0;256" gives 256
  // registers, "2;0;1000;800" an image 1000 wide and 800 high.
  if (n[0] == 1 && n[2] > 0) answers.colour_registers = n[2];
  if (n[0] == 2 && n.size() >= 4 && n[2] > 0 && n[3] > 0) {
    answers.sixel_size = ProbeAnswers::Pixels{n[2], n[3]};
  }
}

void TakeControlSequence(std::string_view body, ProbeAnswers& answers) {
  if (body.empty()) return;
  // The parser leaves the final byte in the body; it tells the replies apart and has to go before
  // the numbers are read.
  char final_byte = body.back();
  body.remove_suffix(1);
  if (final_byte == 'c' && StartsWith(body, "?")) {
    answers.complete = true;
    for (int attribute : Numbers(body.substr(1))) {
      // Empty and unreadable fields are negative and are left out; the reply still counts as
      // complete.
      if (attribute >= 0) answers.device_attributes.push_back(attribute);
    }
  } else if (final_byte == 'S' && StartsWith(body, "?")) {
    TakeGraphicsAttribute(body.substr(1), answers);
  } else if (final_byte == 't' && StartsWith(body, "6;")) {
    std::vector<int> n = Numbers(body);
    if (n.size() == 3 && n[1] > 0 && n[2] > 0) {
      // The reply gives the height before the width: "6;16;8" is a cell 8 wide and 16 high.
      answers.cell_pixels = ProbeAnswers::Pixels{n[2], n[1]};
    }
  }
}

// An OSC 4 answer, "4;N;rgb:R/G/B" with one to four hex digits a component.
void TakePaletteEntry(std::string_view body, ProbeAnswers& answers) {
  std::vector<int> n = Numbers(body.substr(0, body.find(";rgb:")));
  // Without ";rgb:" the line above has read the whole body as numbers; the test of `at` below
  // turns such a reply away.
  std::size_t at = body.find(";rgb:");
  if (n.size() != 2 || n[0] != 4 || n[1] < 0 || n[1] >= NumDacEntries || at == body.npos) return;
  std::string_view rgb_components = body.substr(at + 5);
  // Collected apart from the answers, so a reply that breaks off halfway changes no entry.
  uint8_t components[3];
  for (uint8_t& component : components) {
    std::string_view digits = rgb_components.substr(0, rgb_components.find('/'));
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty() ||
        digits.size() > 4) {
      return;
    }
    // Scales by the largest value that many digits can hold, rounding to the nearest: "8" gives (8
    // * 255 + 7) / 15 = 136, and "ffff" gives 255.
    unsigned full = (1U << (4 * digits.size())) - 1;
    component = static_cast<uint8_t>((value * 255 + full / 2) / full);
    // The last component has no slash after it, so the step is held to what is left. A missing
    // component then reads as empty digits and ends the function.
    rgb_components.remove_prefix(std::min(rgb_components.size(), digits.size() + 1));
  }
  answers.palette_entries[static_cast<std::size_t>(n[1])] =
      Rgb{components[0], components[1], components[2]};
}

}  // namespace

std::string_view ProbeQuestions(bool in_multiplexer) {
  return in_multiplexer ? MultiplexerQuestions : Questions;
}

bool InMultiplexer(std::string_view term, bool in_tmux, bool in_screen) {
  return in_tmux || in_screen || StartsWith(term, "tmux") || StartsWith(term, "screen");
}

std::string PaletteQuestions(int count) {
  std::string questions;
  // A count of 0 leaves the device attributes question alone, so there is still a reply to end the
  // wait.
  for (int entry = 0; entry < count; ++entry) {
    questions += "\x1b]4;" + std::to_string(entry) + ";?\x1b\\";
  }
  return questions + "\x1b[c";
}

std::string_view LargestImageQuestions() {
  return "\x1b[?2;1;0S\x1b[c";
}

void TakeReply(const TerminalReply& reply, ProbeAnswers& answers) {
  std::string_view body = reply.body;
  switch (reply.introducer) {
    case '[':
      TakeControlSequence(body, answers);
      break;
    case 'P':
      // DECRQSS: 1 $ r and the setting for a valid request.
      if (StartsWith(body, "1$r") && body.back() == 'm') {
        // Without its final 'm' the last field reads as a number; "3m" would come out as -2 and
        // never match.
        body.remove_suffix(1);
        // Once a read-back has kept the colour, a later reply cannot undo it.
        answers.rgb_read_back = answers.rgb_read_back || KeepsBackground(body.substr(3));
      }
      break;
    case ']':
      // Entry 255 is the one the probe asks for; its colour is stored as well, like that of the
      // other entries.
      if (StartsWith(body, "4;255;rgb:")) answers.palette_query = true;
      TakePaletteEntry(body, answers);
      break;
    case '_':
      // 31 is the id sent with the query. The text after it must be exactly OK; an error message
      // there sets the answer to false.
      if (StartsWith(body, "Gi=31;")) answers.kitty_graphics = body.substr(6) == "OK";
      break;
    default:
      break;
  }
}

ForcedColours ParseForcedColours(std::string_view value, std::string_view term) {
  // An empty value is valid but names no depth, unlike an unknown name, which is invalid.
  if (value.empty()) return {true, std::nullopt};
  if (value == "24bit") return {true, ColourDepth::TrueColour};
  if (value == "palette") return {true, ColourDepth::LoadedPalette};
  if (value == "256") return {true, ColourDepth::Palette256};
  if (value == "16")
    return {true, term == "linux" ? ColourDepth::ConsolePalette : ColourDepth::Palette16};
  return {false, std::nullopt};
}

bool AsksTerminal(std::string_view term) {
  return term != "dumb" && term != "linux";
}

ColourDepth FixedColourDepth(std::string_view term, std::string_view colorterm, bool in_tmux,
                             const ProbeAnswers& answers) {
  // With the palette answer struck from a copy, ChooseColourDepth passes over its loaded palette
  // branch and falls back on what TERM says.
  ProbeAnswers no_palette = answers;
  no_palette.palette_query = false;
  std::optional<ColourDepth> depth = ChooseColourDepth(term, colorterm, in_tmux, no_palette);
  // ConsolePalette loads entries too, so it gives way to plain 16 colours, as does a terminal with
  // no depth at all.
  if (!depth || *depth == ColourDepth::ConsolePalette) return ColourDepth::Palette16;
  return *depth;
}

std::optional<ColourDepth> ChooseColourDepth(std::string_view term, std::string_view colorterm,
                                             bool in_tmux, const ProbeAnswers& answers) {
  std::optional<ColourDepth> depth = TerminalColourDepth(term, colorterm);
  // No colours at all, or 24-bit already, is final: the answers are not consulted.
  if (!depth || *depth == ColourDepth::TrueColour) return depth;
  // tmux answers neither question, but keeps 24-bit colours for an outer terminal that shows
  // them and maps them itself for one that does not.
  if (in_tmux || answers.rgb_read_back) return ColourDepth::TrueColour;
  if (answers.palette_query) return ColourDepth::LoadedPalette;
  if (term == "linux" && *depth == ColourDepth::Palette16) return ColourDepth::ConsolePalette;
  return depth;
}
