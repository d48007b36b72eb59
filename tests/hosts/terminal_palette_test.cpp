/*
 * Checks how a picture of colour indices reaches a terminal whose palette can be loaded. A full
 * screen is reduced to one index per half-block pixel, each index in use is given a palette entry,
 * and the canvas writes cells that name entries while the colours are loaded apart from them. The
 * entry table keeps state between calls: changes wait until they are taken, and taking the record
 * of entries set makes the next assignment load them again. The canvas tests draw, redraw with new
 * colours and then leave, counting escape sequences in what was written.
 */
#include "hosts/terminal/detail/terminal_palette.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hosts/terminal/detail/terminal_screen.h"

namespace {

constexpr std::string_view HalfBlock = "\u2580";

// The search resumes one byte after each hit, so overlapping matches would count too; the
// sequences looked for here cannot overlap themselves.
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Red equals the index, so no two entries are alike. The offset moves blue alone, in every entry:
// entry 10 is (10, 245, 70) at offset 0 and (10, 245, 71) at offset 1, which makes a change of
// offset a recolour of the whole palette.
std::array<Rgb, NumDacEntries> Ramp(int offset) {
  std::array<Rgb, NumDacEntries> dac{};
  for (int i = 0; i < NumDacEntries; ++i) {
    dac[static_cast<std::size_t>(i)] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                           static_cast<uint8_t>((i * 7 + offset) % 256)};
  }
  return dac;
}

TEST(MajorityPictureTest, EachPixelIsTheIndexCoveringMostOfItsBlockSmallerOnATie) {
  std::vector<uint8_t> screen(ScreenWidth * ScreenHeight, 9);
  // 2 x 2 half-block pixels: blocks of 320 x 240 screen pixels.
  const PictureSize size{2, 2};
  auto fill = [&](int left, int top, int right, int bottom, uint8_t index) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x)
        screen[static_cast<std::size_t>(y * ScreenWidth + x)] = index;
    }
  };
  fill(0, 0, 320, 100, 200);    // top left: 100 of 240 rows of 200, the rest 9
  fill(320, 0, 640, 120, 50);   // top right: a tie of 50 and 9
  fill(0, 240, 320, 480, 0);    // bottom left: all 0
  fill(320, 240, 480, 480, 7);  // bottom right: a tie of 7 and 9
  // The two ties are laid out in opposite ways: 9 wins over 50 as the background and 7 wins over 9
  // as the later fill, so only the smaller index can explain both.
  EXPECT_EQ(MajorityPicture(screen.data(), size), (std::vector<uint8_t>{9, 9, 0, 7}));
}

TEST(PaletteEntriesTest, IndicesKeepTheirEntriesWhileThePictureGrowsAndIsRecoloured) {
  PaletteEntries palette(16, 240);
  std::array<Rgb, NumDacEntries> black{};
  palette.Assign({128, 129, 128}, black);
  int sky = palette.EntryOf(128);
  palette.Assign({128, 129, 1, 2, 3, 255}, black);
  EXPECT_EQ(palette.EntryOf(128), sky) << "a new index moves no other";
  std::set<int> entries;
  for (uint8_t index : {128, 129, 1, 2, 3, 255}) entries.insert(palette.EntryOf(index));
  // All six indices are black at this point and still get an entry each, so that a later palette
  // can colour them apart.
  EXPECT_EQ(entries.size(), 6u);
  for (int entry : entries) {
    EXPECT_GE(entry, 16);
    EXPECT_LE(entry, 255);
  }
  // Recoloured: the same entries, and each gets its index's colour.
  palette.TakeChanges();
  // None of the six indices is black in the ramp, so each entry must be reported as changed. The
  // changes pending from the black palette were taken just before and cannot add to the count.
  std::array<Rgb, NumDacEntries> dac = Ramp(0);
  palette.Assign({128, 129, 1, 2, 3, 255}, dac);
  EXPECT_EQ(palette.EntryOf(128), sky);
  std::vector<PaletteEntries::Change> changes = palette.TakeChanges();
  ASSERT_EQ(changes.size(), 6u);
  for (const PaletteEntries::Change& change : changes) {
    bool found = false;
    for (uint8_t index : {128, 129, 1, 2, 3, 255}) {
      // Plain assignment is enough, since the six entries were found distinct above and at most
      // one index can match.
      if (palette.EntryOf(index) == change.entry) found = change.colour == dac[index];
    }
    EXPECT_TRUE(found) << change.entry;
  }
  EXPECT_TRUE(palette.TakeChanges().empty()) << "nothing changed since";
}

TEST(PaletteEntriesTest, MoreIndicesThanEntriesShareTheEntryOfTheClosestColour) {
  PaletteEntries palette(16, 240);
  std::array<Rgb, NumDacEntries> dac{};
  std::vector<uint8_t> picture;
  // 256 indices: 0-239 are used twice each and spread far apart; 240-255 once each, each a
  // hair from index (i - 240) * 10.
  for (int i = 0; i < NumDacEntries; ++i) {
    int source = i < 240 ? i : (i - 240) * 10;
    int hair = i < 240 ? 0 : 1;
    // The hair goes into blue, which stays below 250 before it is added and so never wraps. Index
    // 255 copies 150: (150, 194, 50) becomes (150, 194, 51).
    dac[static_cast<std::size_t>(i)] =
        Rgb{static_cast<uint8_t>(source), static_cast<uint8_t>(source * 3 % 256),
            static_cast<uint8_t>(source * 7 % 250 + hair)};
    picture.push_back(static_cast<uint8_t>(i));
    // The second use is what ranks 0-239 above the other sixteen, so these 240 fill the 240
    // entries and 240-255 have to share.
    if (i < 240) picture.push_back(static_cast<uint8_t>(i));
  }
  palette.Assign(picture, dac);
  std::set<int> entries;
  for (int i = 0; i < 240; ++i) entries.insert(palette.EntryOf(static_cast<uint8_t>(i)));
  EXPECT_EQ(entries.size(), 240u) << "the most used hold an entry each";
  for (int i = 240; i < NumDacEntries; ++i) {
    EXPECT_EQ(palette.EntryOf(static_cast<uint8_t>(i)),
              palette.EntryOf(static_cast<uint8_t>((i - 240) * 10)))
        << i;
  }
}

TEST(PaletteEntriesTest, EntriesSetAreTakenOnceAndThenSentAgain) {
  PaletteEntries palette(16, 240);
  palette.Assign({5, 6}, Ramp(0));
  EXPECT_EQ(palette.TakeChanges().size(), 2u);
  std::vector<int> set = palette.TakeEntriesSet();
  // The record lists the entries in the order 5, 6, and a second call finds it empty.
  EXPECT_EQ(set, (std::vector<int>{palette.EntryOf(5), palette.EntryOf(6)}));
  EXPECT_TRUE(palette.TakeEntriesSet().empty());
  // Indices and colours are the same as before, yet both are reported again: once the record is
  // taken, the colours loaded earlier no longer count as present.
  palette.Assign({5, 6}, Ramp(0));
  EXPECT_EQ(palette.TakeChanges().size(), 2u) << "the terminal's own colours came back";
}

// The picture drawn as the terminal host draws it while the scene's colours are black, then
// revealed, then recoloured.
TEST(TerminalCanvasPaletteTest, RevealAndRecolourLoadOnlyThePalette) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  std::vector<uint8_t> picture(static_cast<std::size_t>(size.width * size.height));
  // The picture is 61 pixels wide, so the two halves of a cell are 61 apart modulo 200 and never
  // the same index. No cell can be written as a blank, and all 61 * 23 = 1403 need a half block
  // even while every colour is black.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 200);
  TerminalCanvas canvas(ColourDepth::LoadedPalette);
  std::string drawn;
  canvas.DrawIndexedPicture(picture, std::array<Rgb, NumDacEntries>{}, size, terminal, drawn);
  EXPECT_EQ(Count(drawn, HalfBlock), static_cast<std::size_t>(size.width * size.CellRows()));
  EXPECT_EQ(drawn.find(";2;"), std::string::npos) << "palette numbers only";
  // Offset 0 is the reveal from black, offset 1 the recolour; the canvas is kept between them, so
  // both are compared with cells already on the terminal.
  for (int offset : {0, 1}) {
    std::string revealed;
    canvas.DrawIndexedPicture(picture, Ramp(offset), size, terminal, revealed);
    EXPECT_EQ(Count(revealed, HalfBlock), 0u) << "no cell is written again";
    // Each OSC 4 string holds two ESC bytes, one that opens it and one in its terminator; the
    // single one left over hides the cursor. For 200 entries that makes 401.
    EXPECT_EQ(2 * Count(revealed, "\x1b]4;") + 1, Count(revealed, "\x1b"))
        << "nothing but OSC 4, one per entry, and the cursor hidden";
    EXPECT_LE(Count(revealed, "\x1b]4;"), 200u);
    // An entry with a three-digit number takes 22 bytes, as in ESC ]4;255;rgb:00/00/00 ESC \, so
    // 200 of them come to 4400, under the limit of 4800.
    EXPECT_LT(revealed.size(), 200u * 24u);
    EXPECT_NE(revealed.find("rgb:"), std::string::npos);
  }
  std::string leave;
  canvas.Leave(leave);
  std::size_t restore = leave.find("\x1b]104;");
  ASSERT_NE(restore, std::string::npos) << leave;
  // Cut from the start of the restore to its own terminator. Each entry number in it follows one
  // semicolon, so counting semicolons counts entries.
  std::string entries = leave.substr(restore, leave.find("\x1b\\", restore) - restore);
  EXPECT_EQ(Count(entries, ";"), 200u) << "each of the 200 entries set, and only those";
  std::string after_leave;
  // The colours equal the last ones drawn, so they are sent only because leaving gave the entries
  // back.
  canvas.DrawIndexedPicture(picture, Ramp(1), size, terminal, after_leave);
  EXPECT_NE(after_leave.find("rgb:"), std::string::npos) << "set again on a continue";
}

// In a frame the cells around the picture show index 0, always black, through an entry of
// their own: in the terminal's palette and in the Linux console's.
TEST(TerminalCanvasPaletteTest, AFramedPictureIsBlackAroundThroughTheEntryOfIndexZero) {
  const TerminalSize terminal{120, 25};
  const PictureSize size{57, 45};
  const PictureFrame frame{{120, 46}, 31, 1};
  std::array<Rgb, NumDacEntries> dac = Ramp(0);
  // The ramp makes index 0 green, (0, 255, 0), which would not do for the surround.
  dac[0] = Rgb{0, 0, 0};
  // A picture without index 0: the black around it needs an entry all the same.
  std::vector<uint8_t> picture(static_cast<std::size_t>(size.width * size.height), 7);
  for (ColourDepth depth : {ColourDepth::LoadedPalette, ColourDepth::ConsolePalette}) {
    SCOPED_TRACE(static_cast<int>(depth));
    TerminalCanvas canvas(depth, BlankCells::Erased);
    canvas.SetFrame(frame);
    std::string out;
    canvas.DrawIndexedPicture(picture, dac, size, terminal, out);
    bool console = depth == ColourDepth::ConsolePalette;
    EXPECT_EQ(Count(out, console ? "\x1b]P" : "\x1b]4;"), 2u) << "black and index 7's colour";
    EXPECT_NE(out.find(console ? "000000" : "rgb:00/00/00"), std::string::npos) << out;
    // The black on either side of every row erased; half blocks only where the picture's
    // first row meets the black above it, and as each row's last cell.
    EXPECT_GE(Count(out, "X"), 2u * static_cast<std::size_t>(frame.space.CellRows()));
    // The picture starts at an odd top, so its first row of 57 cells is black over index 7; with
    // one last cell in each of the 23 rows that is 80 half blocks. The erases above are a lower
    // bound because runs inside the picture may be erased as well.
    EXPECT_EQ(Count(out, HalfBlock), static_cast<std::size_t>(size.width + frame.space.CellRows()));
  }
}

TEST(TerminalCanvasPaletteTest, LinuxConsoleLoadsItsSixteenEntriesAndResetsThem) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  std::vector<uint8_t> picture(static_cast<std::size_t>(size.width * size.height));
  // Forty indices compete for sixteen entries, so all sixteen must be loaded and the remaining
  // indices share them.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 40);
  TerminalCanvas canvas(ColourDepth::ConsolePalette);
  std::string out;
  canvas.DrawIndexedPicture(picture, Ramp(0), size, terminal, out);
  EXPECT_EQ(Count(out, "\x1b]P"), 16u) << "the 16 entries loaded";
  EXPECT_EQ(out.find("38;5"), std::string::npos) << "the basic colour codes only";
  std::string leave;
  canvas.Leave(leave);
  EXPECT_NE(leave.find("\x1b]R"), std::string::npos);
}

TEST(TerminalCanvasTest, SixteenColoursKeepTheShapesOfADarkPicture) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  // A dark gradient, top to bottom, in dim blue-greens.
  std::vector<Rgb> picture;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // From (0, 10, 20) in the top row to (11, 55, 42) in the bottom row of 46.
      picture.push_back(Rgb{static_cast<uint8_t>(y / 4), static_cast<uint8_t>(10 + y),
                            static_cast<uint8_t>(20 + y / 2)});
    }
  }
  std::set<uint8_t> plain;
  for (const Rgb& colour : picture) plain.insert(NearestBasicColour(colour));
  TerminalCanvas canvas(ColourDepth::Palette16);
  std::string out;
  canvas.DrawPicture(picture, size, terminal, out);
  std::set<std::string> codes;
  // Only sequences ending in m are kept, each as its whole parameter string; cursor moves end in
  // H, and private modes stop the scan at their question mark.
  for (auto at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (out[end] == 'm') codes.insert(out.substr(at + 2, end - at - 2));
  }
  EXPECT_LE(plain.size(), 2u) << "the nearest colours alone lose the gradient";
  EXPECT_GE(codes.size(), 4u) << "spread over the 16 colours' lightness it keeps bands";
}

}  // namespace
