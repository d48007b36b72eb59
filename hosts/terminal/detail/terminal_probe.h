// The questions the terminal host asks the terminal at start, what their answers say it can
// do, and the colours chosen from that and from the environment. Pure: it composes the
// questions and reads the replies that the key parser sets apart from the keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/detail/terminal_keys.h"
#include "hosts/terminal/detail/terminal_screen.h"

// The questions, in one write: a 24-bit background read back with DECRQSS, an OSC 4 query of
// palette entry 255, the colour registers and the largest sixel image (XTSMGRAPHICS), the
// kitty graphics query, the cell size in pixels, and last the primary device attributes
// (DA1), which every terminal answers, after the answers it gives to the others. Inside a
// terminal multiplexer neither the read-back nor the kitty query: tmux takes the query's APC
// string for the pane's title and GNU screen for its hard status line, screen shows the text
// of the read-back's DCS string, and neither answers them.
std::string_view ProbeQuestions(bool in_multiplexer = false);

// Whether the program runs inside tmux or GNU screen: TMUX or STY set, or a TERM of theirs
// (tmux*, screen*), as over SSH from inside one.
bool InMultiplexer(std::string_view term, bool in_tmux, bool in_screen);

// OSC 4 queries of palette entries 0 to count - 1, one each, DA1 after them.
std::string PaletteQuestions(int count);

// The largest sixel image, DA1 after it: asked again after a resize, since xterm answers no
// more than its window's size.
std::string_view LargestImageQuestions();

// The answers of the terminal so far; what was not answered before the DA1 reply is "no".
struct ProbeAnswers {
  struct Pixels {
    int width;
    int height;
    friend bool operator==(const Pixels&, const Pixels&) = default;
  };
  bool complete = false;                // the DA1 reply came
  std::vector<int> device_attributes;   // the DA1 reply's attributes, 4 for sixel
  bool rgb_read_back = false;           // the background read back with its 24-bit colour
  bool palette_query = false;           // OSC 4 queries are answered
  std::optional<int> colour_registers;  // sixel colour registers
  std::optional<Pixels> sixel_size;     // the largest sixel image
  bool kitty_graphics = false;          // the kitty graphics query answered OK
  std::optional<Pixels> cell_pixels;    // one cell's size in pixels
  PaletteAnswers palette_entries;       // the colours of the entries answered (OSC 4)
  friend bool operator==(const ProbeAnswers&, const ProbeAnswers&) = default;
};

// Reads one reply into `answers`; a reply to no question of ours changes nothing.
void TakeReply(const TerminalReply& reply, ProbeAnswers& answers);

// The value of LANDSCAPE_COLOURS: 24bit, palette, 256 or 16, or empty (none given).
struct ForcedColours {
  bool valid;
  std::optional<ColourDepth> depth;
};
ForcedColours ParseForcedColours(std::string_view value, std::string_view term);
// The names LANDSCAPE_COLOURS takes, for the error line.
constexpr std::string_view ForcedColourNames = "24bit, palette, 256 or 16";

// Whether questions are worth asking: not for TERM=dumb, nor on the Linux console, which
// shows an OSC it does not know as text.
bool AsksTerminal(std::string_view term);

// The best colours that load no palette entry, for the picture a palette depth leaves behind
// on the way out: 24-bit where ChooseColourDepth finds it, else what TERM says (256 or 16
// colours; 16 on the Linux console).
ColourDepth FixedColourDepth(std::string_view term, std::string_view colorterm, bool in_tmux,
                             const ProbeAnswers& answers);

// The colours to draw with, best first: 24-bit (COLORTERM, inside tmux, or the read-back
// kept the colour), the terminal's palette loaded with the picture's colours (OSC 4 is
// answered), else what TERM and COLORTERM say. The Linux console gets its 16 entries
// loaded. None for TERM=dumb.
std::optional<ColourDepth> ChooseColourDepth(std::string_view term, std::string_view colorterm,
                                             bool in_tmux, const ProbeAnswers& answers);
